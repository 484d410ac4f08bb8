#pragma once

#include "tarvel/system/Log.h"

namespace kxmbsim {

/// Log tag of the library.
inline constexpr const char* kLogTag = "libKxMbSim";

} // namespace kxmbsim
