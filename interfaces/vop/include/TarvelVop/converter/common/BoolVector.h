#pragma once

#include <vector>

namespace tarvel::vop::common {

/// A group of flags, such as the GPIO lines of one group.
using BoolVector = std::vector<bool>;

} // namespace tarvel::vop::common
