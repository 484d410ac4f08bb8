#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums {

/// The kind of an amplifier module: stage and frequency range.
TARVEL_VOP_DEFINE_ENUM(AmpType, TARVEL_VOP_ENUM_vtx_enums_AmpType)

} // namespace tarvel::vop::vtx::enums

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::AmpType, TARVEL_VOP_ENUM_vtx_enums_AmpType)

namespace tarvel::vop::vtx::enums {

/// Writes the text ("preAmpCDE" ...); nothing for a value outside the enumerators.
inline std::ostream& operator<<(std::ostream& out, AmpType value)
{
    return ::tarvel::vop::detail::streamEnumText(out, value);
}

} // namespace tarvel::vop::vtx::enums
