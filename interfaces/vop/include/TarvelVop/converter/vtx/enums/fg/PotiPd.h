#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums::fg {

/// Potentiometers of an FG power detector (forward and reflected power).
TARVEL_VOP_DEFINE_ENUM(PotiPd, TARVEL_VOP_ENUM_vtx_enums_fg_PotiPd)

} // namespace tarvel::vop::vtx::enums::fg

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::fg::PotiPd, TARVEL_VOP_ENUM_vtx_enums_fg_PotiPd)
