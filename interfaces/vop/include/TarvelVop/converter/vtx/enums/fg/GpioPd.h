#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums::fg {

/// GPIO outputs of an FG power detector.
TARVEL_VOP_DEFINE_ENUM(GpioPd, TARVEL_VOP_ENUM_vtx_enums_fg_GpioPd)

} // namespace tarvel::vop::vtx::enums::fg

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::fg::GpioPd, TARVEL_VOP_ENUM_vtx_enums_fg_GpioPd)
