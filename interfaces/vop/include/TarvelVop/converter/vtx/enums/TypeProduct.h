#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums {

/// The product model.
TARVEL_VOP_DEFINE_ENUM(TypeProduct, TARVEL_VOP_ENUM_vtx_enums_TypeProduct)

} // namespace tarvel::vop::vtx::enums

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::TypeProduct, TARVEL_VOP_ENUM_vtx_enums_TypeProduct)

namespace tarvel::vop::vtx::enums {

/// Writes the text ("VTA930" ...); nothing for a value outside the enumerators.
inline std::ostream& operator<<(std::ostream& out, TypeProduct value)
{
    return ::tarvel::vop::detail::streamEnumText(out, value);
}

} // namespace tarvel::vop::vtx::enums
