#pragma once

#include "TarvelVop/converter/vtx/enums/OutputMode.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::vtx::enums {

/// OutputMode as its JSON text: "VSWR", "increased1" to "increased9", "Power".
TARVEL_VOP_ENUM_CONVERTER(OutputMode)

} // namespace tarvel::vop::vtx::enums
