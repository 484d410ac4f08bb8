#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums {

/// The operating class of the amplifier.
TARVEL_VOP_DEFINE_ENUM(OperatingClass, TARVEL_VOP_ENUM_vtx_enums_OperatingClass)

} // namespace tarvel::vop::vtx::enums

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::OperatingClass, TARVEL_VOP_ENUM_vtx_enums_OperatingClass)
