#pragma once

#include <string>

#include "tarvel/system/Log.h"

namespace kxsharedmemory {

inline constexpr const char* kLogTag = "libKxSharedMemory";

/// A std::runtime_error "<message>: <strerror(error)>": every failed system
/// call of the platform becomes one of these.
[[noreturn]] void throwSystemError(const std::string& message, int error);

} // namespace kxsharedmemory
