#pragma once

#include "TarvelVop/converter/vtx/enums/TypeProduct.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::vtx::enums {

/// TypeProduct as its JSON text: "VTA930", "VTL930", "VTA410", "VTA520".
TARVEL_VOP_ENUM_CONVERTER(TypeProduct)

} // namespace tarvel::vop::vtx::enums
