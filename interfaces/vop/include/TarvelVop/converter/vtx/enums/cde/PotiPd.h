#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums::cde {

/// Offset potentiometers of a CDE power detector (reflected, forward).
TARVEL_VOP_DEFINE_ENUM(PotiPd, TARVEL_VOP_ENUM_vtx_enums_cde_PotiPd)

} // namespace tarvel::vop::vtx::enums::cde

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::cde::PotiPd, TARVEL_VOP_ENUM_vtx_enums_cde_PotiPd)
