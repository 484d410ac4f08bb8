#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums::fg {

/// Digital potentiometers of an FG preamplifier board.
TARVEL_VOP_DEFINE_ENUM(PotiAmpPre, TARVEL_VOP_ENUM_vtx_enums_fg_PotiAmpPre)

} // namespace tarvel::vop::vtx::enums::fg

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::fg::PotiAmpPre, TARVEL_VOP_ENUM_vtx_enums_fg_PotiAmpPre)
