/*
 * Generates an enumeration and its texts from one table macro, so that enumerators and texts stay
 * in step.
 */
#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums {

/// The interlock mode.
TARVEL_VOP_DEFINE_ENUM(InterlockMode, TARVEL_VOP_ENUM_vtx_enums_InterlockMode)

} // namespace tarvel::vop::vtx::enums

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::InterlockMode, TARVEL_VOP_ENUM_vtx_enums_InterlockMode)
