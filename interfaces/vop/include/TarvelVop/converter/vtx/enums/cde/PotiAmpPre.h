#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums::cde {

/// Digital potentiometer of a CDE preamplifier board.
TARVEL_VOP_DEFINE_ENUM(PotiAmpPre, TARVEL_VOP_ENUM_vtx_enums_cde_PotiAmpPre)

} // namespace tarvel::vop::vtx::enums::cde

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::cde::PotiAmpPre, TARVEL_VOP_ENUM_vtx_enums_cde_PotiAmpPre)
