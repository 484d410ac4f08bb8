#pragma once

#include <chrono>

namespace businesslogic::vtx {

/// A check that turns true once per period, for rate-limiting log lines and
/// periodic checks. Each true answer starts the next period at the moment of
/// that check, so late checks never catch up on missed periods. Time comes
/// from monotonicNow() (MonotonicClock.h), which tests may step.
/// Not synchronised: one thread at a time per object.
class PeriodElapsed
{
public:
    /// With `elapsedAtStart` the first check is true at once, else only once
    /// `period` has passed.
    PeriodElapsed(std::chrono::milliseconds period, bool elapsedAtStart);
    virtual ~PeriodElapsed() = default;

    /// The next check turns true `duration` from now (0: at once); the period
    /// stays as it is.
    void Set(std::chrono::milliseconds duration);

    /// True when the deadline has come; it then moves to now + period.
    explicit operator bool();

private:
    std::chrono::milliseconds m_period;
    std::chrono::steady_clock::time_point m_deadline;
};

} // namespace businesslogic::vtx
