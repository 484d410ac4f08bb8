#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums {

/// The output mode of the amplifier.
TARVEL_VOP_DEFINE_ENUM(OutputMode, TARVEL_VOP_ENUM_vtx_enums_OutputMode)

} // namespace tarvel::vop::vtx::enums

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::OutputMode, TARVEL_VOP_ENUM_vtx_enums_OutputMode)
