#pragma once

#include "TarvelVop/converter/vtx/enums/InterlockMode.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::vtx::enums {

/// InterlockMode as its JSON text: "interactive", "automatic".
TARVEL_VOP_ENUM_CONVERTER(InterlockMode)

} // namespace tarvel::vop::vtx::enums
