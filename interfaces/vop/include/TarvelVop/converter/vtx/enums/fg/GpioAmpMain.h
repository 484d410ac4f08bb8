#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums::fg {

/// GPIO outputs of an FG main-amplifier board.
TARVEL_VOP_DEFINE_ENUM(GpioAmpMain, TARVEL_VOP_ENUM_vtx_enums_fg_GpioAmpMain)

} // namespace tarvel::vop::vtx::enums::fg

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::fg::GpioAmpMain, TARVEL_VOP_ENUM_vtx_enums_fg_GpioAmpMain)
