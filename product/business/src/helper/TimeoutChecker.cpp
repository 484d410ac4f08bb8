/*
 * Polls a caller's function until it reports success or a deadline passes, trying once before
 * looking at the clock and then alternating pause and retry.
 */
#include "helper/TimeoutChecker.h"

#include <thread>
#include <utility>

#include "businesslogic/vtx/MonotonicClock.h"

namespace businesslogic::vtx::helper {

TimeoutChecker::TimeoutChecker(SleepFunction sleepFunction, std::chrono::milliseconds timeout)
    : m_sleepFunction(std::move(sleepFunction)), m_timeout(timeout)
{
}

void TimeoutChecker::sleep() const
{
    if (m_sleepFunction) {
        m_sleepFunction(SLICE_TIME);
    } else {
        // Real time, also under a test's stepped clock: the checker's users
        // that want the product's clock pass its sleep.
        std::this_thread::sleep_for(SLICE_TIME);
    }
}

bool TimeoutChecker::check(TimePoint start, std::function<bool()> const& fn) const
{
    if (!fn) {
        return true;
    }
    if (fn()) {
        return true;
    }
    auto const deadline = start + m_timeout;
    // The clock is read before each pause, not after it, so a last attempt still follows a pause
    // that crosses the deadline. With a 200 ms time-out, instant calls and exact 20 ms pauses,
    // attempts fall at 0, 20 and so on up to 200 ms, 11 in all.
    while (monotonicNow() < deadline) {
        sleep();
        if (fn()) {
            return true;
        }
    }
    return false;
}

std::string TimeoutChecker::check(TimePoint start, std::function<std::string()> const& fn) const
{
    if (!fn) {
        return {};
    }
    std::string text = fn();
    auto const deadline = start + m_timeout;
    while (!text.empty() && monotonicNow() < deadline) {
        sleep();
        text = fn();
    }
    return text;
}

} // namespace businesslogic::vtx::helper
