#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums {

/// The product generation of a unit.
TARVEL_VOP_DEFINE_ENUM(Generation, TARVEL_VOP_ENUM_vtx_enums_Generation)

} // namespace tarvel::vop::vtx::enums

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::Generation, TARVEL_VOP_ENUM_vtx_enums_Generation)
