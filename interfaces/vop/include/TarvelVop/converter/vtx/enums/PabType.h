#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums {

/// The kind of a power-supply board (PAB).
TARVEL_VOP_DEFINE_ENUM(PabType, TARVEL_VOP_ENUM_vtx_enums_PabType)

} // namespace tarvel::vop::vtx::enums

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::PabType, TARVEL_VOP_ENUM_vtx_enums_PabType)

namespace tarvel::vop::vtx::enums {

/// Writes the text ("lambda4Hu" ...); nothing for a value outside the enumerators.
inline std::ostream& operator<<(std::ostream& out, PabType value)
{
    return ::tarvel::vop::detail::streamEnumText(out, value);
}

} // namespace tarvel::vop::vtx::enums
