#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums {

/// The type of the control board (ACB).
TARVEL_VOP_DEFINE_ENUM(AcbType, TARVEL_VOP_ENUM_vtx_enums_AcbType)

} // namespace tarvel::vop::vtx::enums

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::AcbType, TARVEL_VOP_ENUM_vtx_enums_AcbType)
