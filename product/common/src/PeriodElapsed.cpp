#include "businesslogic/vtx/PeriodElapsed.h"

namespace businesslogic::vtx {

using Clock = std::chrono::steady_clock;

PeriodElapsed::PeriodElapsed(std::chrono::milliseconds period, bool elapsedAtStart)
    : m_period(period), m_deadline(elapsedAtStart ? Clock::now() : Clock::now() + period)
{
}

void PeriodElapsed::Set(std::chrono::milliseconds duration)
{
    m_deadline = Clock::now() + duration;
}

PeriodElapsed::operator bool()
{
    auto const now = Clock::now();
    if (now < m_deadline) {
        return false;
    }
    m_deadline = now + m_period;
    return true;
}

} // namespace businesslogic::vtx
