#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums::fg {

/// DAC channels of an FG main-amplifier board: six power transistors, driver, pre-driver,
/// drain-current offset, temperature test.
TARVEL_VOP_DEFINE_ENUM(DacAmpMain, TARVEL_VOP_ENUM_vtx_enums_fg_DacAmpMain)

} // namespace tarvel::vop::vtx::enums::fg

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::fg::DacAmpMain, TARVEL_VOP_ENUM_vtx_enums_fg_DacAmpMain)
