#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums {

/// The kind of a power detector.
TARVEL_VOP_DEFINE_ENUM(PdType, TARVEL_VOP_ENUM_vtx_enums_PdType)

} // namespace tarvel::vop::vtx::enums

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::PdType, TARVEL_VOP_ENUM_vtx_enums_PdType)
