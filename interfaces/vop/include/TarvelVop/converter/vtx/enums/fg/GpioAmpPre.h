#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums::fg {

/// GPIO outputs of an FG preamplifier board.
TARVEL_VOP_DEFINE_ENUM(GpioAmpPre, TARVEL_VOP_ENUM_vtx_enums_fg_GpioAmpPre)

} // namespace tarvel::vop::vtx::enums::fg

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::fg::GpioAmpPre, TARVEL_VOP_ENUM_vtx_enums_fg_GpioAmpPre)
