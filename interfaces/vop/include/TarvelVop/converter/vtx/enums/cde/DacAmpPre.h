#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums::cde {

/// DAC channels of a CDE preamplifier board.
TARVEL_VOP_DEFINE_ENUM(DacAmpPre, TARVEL_VOP_ENUM_vtx_enums_cde_DacAmpPre)

} // namespace tarvel::vop::vtx::enums::cde

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::cde::DacAmpPre, TARVEL_VOP_ENUM_vtx_enums_cde_DacAmpPre)
