#pragma once

#include "tarvel/system/Log.h"

namespace kxsharedmemory {

/// Tag of every log record of the message layer.
inline constexpr const char* kVTxLogTag = "libKxVTxSharedMemory";

} // namespace kxsharedmemory
