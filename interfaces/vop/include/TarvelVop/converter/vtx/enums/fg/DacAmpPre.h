#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums::fg {

/// DAC channels of an FG preamplifier board.
TARVEL_VOP_DEFINE_ENUM(DacAmpPre, TARVEL_VOP_ENUM_vtx_enums_fg_DacAmpPre)

} // namespace tarvel::vop::vtx::enums::fg

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::fg::DacAmpPre, TARVEL_VOP_ENUM_vtx_enums_fg_DacAmpPre)
