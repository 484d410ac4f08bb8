#pragma once

// The monotonic clock behind the product's rate limits (PeriodElapsed and
// the once-a-minute log limiters) and behind every deadline of the business
// logic (its time-out checks and sequences, which wait only through an
// injectable sleeper). It is std::chrono::steady_clock unless a test
// installs another one, so that tests step time instead of sleeping. The
// other libraries' waits with a time-out keep the real clock.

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
};

/// The installed clock's time; the steady clock's when none is installed.
/// Any thread.
std::chrono::steady_clock::time_point monotonicNow();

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

    /// Moves the clock forward; a negative step throws std::invalid_argument.
    void advance(std::chrono::nanoseconds step);

private:
    // Only the count is shared; readers need no other memory ordered by it.
    std::atomic<TimePoint::rep> m_ticks;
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
