#pragma once

// Logging of the business logic: the library's tag, booleans as true/false,
// and the once-a-minute gate for lines that a persisting condition would
// repeat on every check.

#include <ios>

#include "businesslogic/vtx/MinuteLimiter.h"
#include "tarvel/system/Log.h"

namespace businesslogic::vtx::detail {

inline constexpr const char* logTag = "libKxVTxBusiness";

} // namespace businesslogic::vtx::detail

/// TARVEL_LOG with the library's tag and textual booleans.
#define KX_BL_LOG(level, stream_expr) \
    TARVEL_LOG(level, ::businesslogic::vtx::detail::logTag, std::boolalpha << stream_expr)

/// KX_BL_LOG at most once a minute from this place in the code, the text
/// prefixed "(1min) ". The gate is one per site, shared by every thread
/// (MinuteLimiter), and opens with its first use.
#define KX_BL_LOG_1MIN(level, stream_expr)                                                        \
    KX_ONCE_A_MINUTE(                                                                             \
        ::tarvel::system::log::detail::isEnabled(::tarvel::system::log::detail::logLevel::level), \
        KX_BL_LOG(level, "(1min) " << stream_expr))
