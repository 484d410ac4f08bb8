#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums::cde {

/// Gate-voltage DAC channels of a CDE main-amplifier board: eight power transistors, two
/// drivers.
TARVEL_VOP_DEFINE_ENUM(DacAmpMain, TARVEL_VOP_ENUM_vtx_enums_cde_DacAmpMain)

} // namespace tarvel::vop::vtx::enums::cde

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::cde::DacAmpMain, TARVEL_VOP_ENUM_vtx_enums_cde_DacAmpMain)
