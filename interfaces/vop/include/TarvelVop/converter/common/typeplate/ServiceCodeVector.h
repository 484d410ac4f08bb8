#pragma once

#include <vector>

#include "TarvelVop/converter/common/typeplate/ServiceCode.h"

namespace tarvel::vop::common::typeplate {

/// The service codes of a type plate.
using ServiceCodeVector = std::vector<ServiceCode>;

} // namespace tarvel::vop::common::typeplate
