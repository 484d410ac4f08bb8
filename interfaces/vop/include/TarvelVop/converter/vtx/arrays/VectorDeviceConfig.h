#pragma once

#include <vector>

#include "TarvelVop/converter/vtx/structs/DeviceConfig.h"

namespace tarvel::vop::vtx::arrays {

/// The configurations of the devices of the system, by index.
using VectorDeviceConfig = std::vector<structs::DeviceConfig>;

} // namespace tarvel::vop::vtx::arrays
