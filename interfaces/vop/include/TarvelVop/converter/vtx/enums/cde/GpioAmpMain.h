#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums::cde {

/// Switchable GPIO outputs of a CDE main-amplifier board.
TARVEL_VOP_DEFINE_ENUM(GpioAmpMain, TARVEL_VOP_ENUM_vtx_enums_cde_GpioAmpMain)

} // namespace tarvel::vop::vtx::enums::cde

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::cde::GpioAmpMain, TARVEL_VOP_ENUM_vtx_enums_cde_GpioAmpMain)
