#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums::cde {

/// Digital potentiometers of a CDE main-amplifier board.
TARVEL_VOP_DEFINE_ENUM(PotiAmpMain, TARVEL_VOP_ENUM_vtx_enums_cde_PotiAmpMain)

} // namespace tarvel::vop::vtx::enums::cde

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::cde::PotiAmpMain, TARVEL_VOP_ENUM_vtx_enums_cde_PotiAmpMain)
