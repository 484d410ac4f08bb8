/*
 * Paces a loop: delay() sleeps for what is left of the interval since the previous delay()
 * returned, so 30 ms of work in a 100 ms interval sleeps 70 ms.
 */
#include "tarvel/system/Timer.h"

#include "tarvel/system/Thread.h"

namespace tarvel::system {

IntervalTimer::IntervalTimer(const std::chrono::milliseconds& interval)
    : m_interval(interval), m_lastStart(std::chrono::steady_clock::now())
{
}

void IntervalTimer::delay()
{
    const auto elapsed = std::chrono::steady_clock::now() - m_lastStart;
    if (elapsed < m_interval) {
        this_thread::sleep_for(m_interval - elapsed);
    }
    // Taken anew after the sleep, so an overrun is not made up for by shorter later cycles.
    m_lastStart = std::chrono::steady_clock::now();
}

} // namespace tarvel::system
