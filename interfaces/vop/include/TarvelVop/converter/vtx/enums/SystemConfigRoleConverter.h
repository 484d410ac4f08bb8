#pragma once

#include "TarvelVop/converter/vtx/enums/SystemConfigRole.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::vtx::enums {

/// SystemConfigRole as its JSON text: "unit", "device".
TARVEL_VOP_ENUM_CONVERTER(SystemConfigRole)

} // namespace tarvel::vop::vtx::enums
