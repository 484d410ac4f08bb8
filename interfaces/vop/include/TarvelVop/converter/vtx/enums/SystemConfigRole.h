#pragma once

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/EnumerationTable.h"

namespace tarvel::vop::vtx::enums {

/// Whether a system-configuration entry names a unit or a device.
TARVEL_VOP_DEFINE_ENUM(SystemConfigRole, TARVEL_VOP_ENUM_vtx_enums_SystemConfigRole)

} // namespace tarvel::vop::vtx::enums

TARVEL_VOP_DEFINE_ENUM_TEXTS(tarvel::vop::vtx::enums::SystemConfigRole, TARVEL_VOP_ENUM_vtx_enums_SystemConfigRole)
