#pragma once

#include <vector>

#include "TarvelVop/converter/vtx/structs/UnitConnection.h"

namespace tarvel::vop::vtx::arrays {

/// The connections of the units (or devices) of the system, by index.
using VectorUnitConnection = std::vector<structs::UnitConnection>;

} // namespace tarvel::vop::vtx::arrays
