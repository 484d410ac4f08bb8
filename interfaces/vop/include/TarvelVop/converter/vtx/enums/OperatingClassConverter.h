#pragma once

#include "TarvelVop/converter/vtx/enums/OperatingClass.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::vtx::enums {

/// OperatingClass as its JSON text: "AB", "step1" to "step8", "A".
TARVEL_VOP_ENUM_CONVERTER(OperatingClass)

} // namespace tarvel::vop::vtx::enums
