#include "helper/TimeoutChecker.h"

#include <utility>

#include "businesslogic/vtx/MonotonicClock.h"
#include "helper/Sleeper.h"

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
        Sleeper()(SLICE_TIME);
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
