#pragma once

#include "TarvelVop/converter/vtx/enums/Generation.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::vtx::enums {

/// Generation as its JSON text: "Unknown", "VTA520", "VTx930".
TARVEL_VOP_ENUM_CONVERTER(Generation)

} // namespace tarvel::vop::vtx::enums
