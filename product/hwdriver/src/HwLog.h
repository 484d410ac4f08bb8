#pragma once

// Logging of the driver: the library's tag, booleans as true/false, and the
// once-a-minute limit for messages that a faulty MicroBlaze could repeat at
// its own rate.

#include <chrono>
#include <ios>
#include <mutex>

#include "businesslogic/vtx/PeriodElapsed.h"
#include "tarvel/system/Log.h"

namespace businesslogic::vtx::hw::detail {

inline constexpr const char* logTag = "libKxVTxHwDriver";

/// Lets one message through at once, then at most one a minute (on the
/// product's monotonic clock, so tests can step it). One per place in the
/// code, shared by every thread that passes there.
class MinuteLimiter
{
public:
    bool pass()
    {
        std::lock_guard lock(m_mutex);
        return static_cast<bool>(m_period);
    }

private:
    // PeriodElapsed is not synchronised; one place may be passed by several
    // threads (one per link).
    std::mutex m_mutex;
    PeriodElapsed m_period{std::chrono::minutes(1), true};
};

} // namespace businesslogic::vtx::hw::detail

/// TARVEL_LOG with the driver's tag and textual booleans.
#define KX_HW_LOG(level, stream_expr) \
    TARVEL_LOG(level, ::businesslogic::vtx::hw::detail::logTag, std::boolalpha << stream_expr)

/// KX_HW_LOG at most once a minute from this place in the code, the text
/// prefixed "(1min) ". The limiter starts with its first use.
#define KX_HW_LOG_1MIN(level, stream_expr)                                   \
    do {                                                                     \
        static ::businesslogic::vtx::hw::detail::MinuteLimiter kxLimiter_;   \
        if (::tarvel::system::log::detail::isEnabled(                        \
                ::tarvel::system::log::detail::logLevel::level) &&           \
            kxLimiter_.pass()) {                                             \
            KX_HW_LOG(level, "(1min) " << stream_expr);                      \
        }                                                                    \
    } while (0)
