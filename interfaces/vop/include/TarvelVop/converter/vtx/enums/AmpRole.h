#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums {

/// The role of an amplifier module in its RF path.
TARVEL_VOP_DEFINE_ENUM(AmpRole, TARVEL_VOP_ENUM_vtx_enums_AmpRole)

} // namespace tarvel::vop::vtx::enums

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::AmpRole, TARVEL_VOP_ENUM_vtx_enums_AmpRole)
