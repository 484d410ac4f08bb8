/*
 * Tells by a deadline on monotonicNow() whether a period has run out; a true answer also starts
 * the next period.
 */
#include "businesslogic/vtx/PeriodElapsed.h"

#include "businesslogic/vtx/MonotonicClock.h"

namespace businesslogic::vtx {

PeriodElapsed::PeriodElapsed(std::chrono::milliseconds period, bool elapsedAtStart)
    : m_period(period), m_deadline(elapsedAtStart ? monotonicNow() : monotonicNow() + period)
{
}

void PeriodElapsed::Set(std::chrono::milliseconds duration)
{
    m_deadline = monotonicNow() + duration;
}

PeriodElapsed::operator bool()
{
    auto const now = monotonicNow();
    if (now < m_deadline) {
        return false;
    }
    // Counts from now, not from the old deadline, so missed periods are not made up.
    m_deadline = now + m_period;
    return true;
}

} // namespace businesslogic::vtx
