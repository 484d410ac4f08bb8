#pragma once

// The interfaces the type plate service provides under its component name:
// the generated component with its 21 interfaces (the shared serial number,
// the device software, the four identity type plates with their setters,
// modifications and statistics, the system configuration and the two
// hardware-option lists), their function-node classes and converters.

#include "TarvelVop/component/vtx/TypeplateComponent.h"
#include "TarvelVop/converter/vtx/arrays/ArrayVta520Addresses.h"

namespace tarvel::vop::vtx::functions {

/// The VTA520 addresses: always exactly 32, one per device number.
using Vta520Addrs = arrays::ArrayVta520Addresses;

} // namespace tarvel::vop::vtx::functions
