#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums {

/// The operating state that an amplifier module is commanded to.
TARVEL_VOP_DEFINE_ENUM(OpStateAmpOut, TARVEL_VOP_ENUM_vtx_enums_OpStateAmpOut)

} // namespace tarvel::vop::vtx::enums

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::OpStateAmpOut, TARVEL_VOP_ENUM_vtx_enums_OpStateAmpOut)
