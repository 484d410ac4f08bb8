#pragma once

#include <chrono>

namespace tarvel::system {

/// Paces a loop: each cycle starts `interval` after the previous cycle's
/// start, or at once when the work took longer (lost time is not made up).
/// Used by one thread at a time.
class IntervalTimer
{
public:
    /// The first cycle's start is now (steady clock).
    explicit IntervalTimer(const std::chrono::milliseconds& interval);

    /// Sleeps until `interval` has passed since the last start, then marks
    /// now as the next start.
    void delay();

private:
    std::chrono::milliseconds m_interval;
    std::chrono::steady_clock::time_point m_lastStart;
};

} // namespace tarvel::system
