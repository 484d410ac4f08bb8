/*
 * Routes time readings and sleeps through one process-wide atomic pointer, where null means the
 * real steady clock. A stepped clock keeps its time as an atomic tick count, which both its sleep
 * and its advance move forward.
 */
#include "businesslogic/vtx/MonotonicClock.h"

#include <stdexcept>
#include <thread>

namespace businesslogic::vtx {

namespace {

// Acquire/release: a reader that sees a newly installed clock also sees the
// clock object as its installer built it.
std::atomic<IMonotonicClock*> g_clock{nullptr};

} // namespace

std::chrono::steady_clock::time_point monotonicNow()
{
    IMonotonicClock const* const clock = g_clock.load(std::memory_order_acquire);
    return clock == nullptr ? std::chrono::steady_clock::now() : clock->now();
}

void IMonotonicClock::sleep(std::chrono::nanoseconds duration) const
{
    std::this_thread::sleep_for(duration);
}

void monotonicSleep(std::chrono::nanoseconds duration)
{
    if (duration <= std::chrono::nanoseconds::zero()) {
        return;
    }
    // Loaded once, so the null check and the call use the same clock even if another thread swaps
    // it meanwhile.
    IMonotonicClock const* const clock = g_clock.load(std::memory_order_acquire);
    if (clock == nullptr) {
        std::this_thread::sleep_for(duration);
    } else {
        clock->sleep(duration);
    }
}

IMonotonicClock* setMonotonicClock(IMonotonicClock* clock)
{
    // Swapping in one atomic step hands each caller exactly the clock it replaced, which scoped
    // installers need to restore it.
    return g_clock.exchange(clock, std::memory_order_acq_rel);
}

SteppedClock::SteppedClock() : m_ticks(monotonicNow().time_since_epoch().count())
{
}

SteppedClock::TimePoint SteppedClock::now() const
{
    return TimePoint(TimePoint::duration(m_ticks.load(std::memory_order_relaxed)));
}

void SteppedClock::sleep(std::chrono::nanoseconds duration) const
{
    if (duration > std::chrono::nanoseconds::zero()) {
        // Sleeps of several threads add up: two of 10 ms at once move the clock by 20 ms.
        m_ticks.fetch_add(std::chrono::duration_cast<TimePoint::duration>(duration).count(),
                          std::memory_order_relaxed);
    }
    std::this_thread::yield();
}

void SteppedClock::advance(std::chrono::nanoseconds step)
{
    // Checked before the count changes, so a refused step leaves the time as it was.
    if (step.count() < 0) {
        throw std::invalid_argument("a monotonic clock does not go back");
    }
    m_ticks.fetch_add(std::chrono::duration_cast<TimePoint::duration>(step).count(), std::memory_order_relaxed);
}

} // namespace businesslogic::vtx
