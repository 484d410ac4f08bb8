#pragma once

#include <chrono>
#include <mutex>

#include "businesslogic/vtx/PeriodElapsed.h"

namespace businesslogic::vtx {

/// The once-a-minute gate of one log site: lets the first pass through,
/// then at most one a minute, on the product's monotonic clock
/// (MonotonicClock.h), so tests step it. Meant as a function-local static at
/// the site, so one object serves every thread that reaches that line.
/// Any thread.
class MinuteLimiter
{
public:
    /// True when the line may go out now; the next minute starts then.
    bool pass();

private:
    // PeriodElapsed is not synchronised and a site may be reached by several
    // threads at once (one per link, the checks' pool).
    std::mutex m_mutex;
    PeriodElapsed m_period{std::chrono::minutes(1), true};
};

} // namespace businesslogic::vtx

/// Runs `statement` when `enabled` is true and this place in the code has
/// not run it within the last minute: the gate of a once-a-minute log line,
/// one per site (a function-local MinuteLimiter), shared by every thread
/// that reaches it. A disabled line does not use the gate up.
#define KX_ONCE_A_MINUTE(enabled, statement)                   \
    do {                                                       \
        static ::businesslogic::vtx::MinuteLimiter kxLimiter_; \
        if ((enabled) && kxLimiter_.pass()) {                  \
            statement;                                         \
        }                                                      \
    } while (0)
