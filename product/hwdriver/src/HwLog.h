#pragma once

// Logging of the driver: the library's tag, booleans as true/false, and the
// once-a-minute limit for messages that a faulty MicroBlaze could repeat at
// its own rate.

#include <ios>

#include "businesslogic/vtx/MinuteLimiter.h"
#include "tarvel/system/Log.h"

namespace businesslogic::vtx::hw::detail {

inline constexpr const char* logTag = "libKxVTxHwDriver";

} // namespace businesslogic::vtx::hw::detail

/// TARVEL_LOG with the driver's tag and textual booleans.
#define KX_HW_LOG(level, stream_expr) \
    TARVEL_LOG(level, ::businesslogic::vtx::hw::detail::logTag, std::boolalpha << stream_expr)

/// KX_HW_LOG at most once a minute from this place in the code, the text
/// prefixed "(1min) ". The limiter starts with its first use.
#define KX_HW_LOG_1MIN(level, stream_expr)                                                        \
    KX_ONCE_A_MINUTE(                                                                             \
        ::tarvel::system::log::detail::isEnabled(::tarvel::system::log::detail::logLevel::level), \
        KX_HW_LOG(level, "(1min) " << stream_expr))
