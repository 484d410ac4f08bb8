#pragma once

// The monotonic clock behind the product's rate limits (PeriodElapsed and
// the once-a-minute log limiters) and behind every deadline of the business
// logic (its time-out checks and sequences, which wait through an
// injectable sleeper or, by default, through this clock's sleep). It is
// std::chrono::steady_clock with a real sleep unless a test installs
// another one, so that tests step time instead of sleeping. The other
// libraries' waits with a time-out keep the real clock.

#include <atomic>
#include <chrono>

namespace businesslogic::vtx {

class IMonotonicClock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~IMonotonicClock() = default;
    /// Never goes back. Called from any thread.
    virtual TimePoint now() const = 0;
    /// Lets `duration` of this clock's time pass; the default blocks the
    /// calling thread for that long. Called from any thread.
    virtual void sleep(std::chrono::nanoseconds duration) const;
};

/// The installed clock's time; the steady clock's when none is installed.
/// Any thread.
std::chrono::steady_clock::time_point monotonicNow();

/// The installed clock's sleep; a real sleep of the calling thread when
/// none is installed. A negative or zero duration returns at once.
void monotonicSleep(std::chrono::nanoseconds duration);

/// Installs `clock` for the whole process (nullptr: the steady clock again)
/// and returns the clock it replaces (nullptr for the steady clock). Not
/// owned: it must outlive every reading, so install it before the code under
/// test runs and replace it after that code has stopped.
IMonotonicClock* setMonotonicClock(IMonotonicClock* clock);

/// A clock that stands still until advanced. It starts where the process's
/// clock stands when it is built, so that deadlines taken before it was
/// installed stay in reach. Any thread.
class SteppedClock : public IMonotonicClock
{
public:
    SteppedClock();

    TimePoint now() const override;
    /// Advances the clock by `duration` instead of blocking (nothing for a
    /// negative one), then yields, so that threads the sleeper waits for
    /// may run as they would during a real sleep.
    void sleep(std::chrono::nanoseconds duration) const override;

    /// Moves the clock forward; a negative step throws std::invalid_argument.
    void advance(std::chrono::nanoseconds step);

private:
    // Only the count is shared; readers need no other memory ordered by it.
    // Mutable: a sleep on a const clock moves it, as time passes for a
    // const steady clock too.
    mutable std::atomic<TimePoint::rep> m_ticks;
};

/// Installs a clock for its own lifetime and puts the previous one back.
class ScopedMonotonicClock
{
public:
    explicit ScopedMonotonicClock(IMonotonicClock& clock) : m_previous(setMonotonicClock(&clock)) {}
    ~ScopedMonotonicClock() { setMonotonicClock(m_previous); }
    ScopedMonotonicClock(const ScopedMonotonicClock&) = delete;
    ScopedMonotonicClock& operator=(const ScopedMonotonicClock&) = delete;

private:
    IMonotonicClock* m_previous;
};

} // namespace businesslogic::vtx
