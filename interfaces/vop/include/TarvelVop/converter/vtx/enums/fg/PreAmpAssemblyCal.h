#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums::fg {

/// One setting of the FG preamplifier assembly calibration (the fields of
/// structs::fg::PreAmpAssemblyCal after "version").
TARVEL_VOP_DEFINE_ENUM(PreAmpAssemblyCal, TARVEL_VOP_ENUM_vtx_enums_fg_PreAmpAssemblyCal)

} // namespace tarvel::vop::vtx::enums::fg

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::fg::PreAmpAssemblyCal, TARVEL_VOP_ENUM_vtx_enums_fg_PreAmpAssemblyCal)
