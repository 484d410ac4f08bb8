#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums {

/// The type of a unit.
TARVEL_VOP_DEFINE_ENUM(TypeUnit, TARVEL_VOP_ENUM_vtx_enums_TypeUnit)

} // namespace tarvel::vop::vtx::enums

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::TypeUnit, TARVEL_VOP_ENUM_vtx_enums_TypeUnit)
