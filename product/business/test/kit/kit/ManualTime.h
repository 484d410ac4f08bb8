#pragma once

// Time for business tests: one stepped clock for the whole test binary, and
// a sleeper and a sleep function that advance it by the time asked for, so
// that a 10 s deadline passes in microseconds and no test waits for real
// time.
//
// The clock is installed as the product's monotonic clock on first use and
// never removed: the library's minute gates are function-local statics
// whose deadlines lie on it, so it must only ever move forward across the
// tests of one binary (a fresh clock per test would start back at the real
// time, behind those deadlines).

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "businesslogic/vtx/MonotonicClock.h"
#include "helper/Sleeper.h"

namespace businesslogic::vtx::test {

/// The binary's stepped clock, installed on first use. Any thread.
SteppedClock& testClock();

/// While set, a sleep on the binary's clock (monotonicSleep, the default
/// pause of the modules' time-out checkers) calls `sleep` instead of
/// stepping the clock, so that a harness can move its own clocks with it;
/// `sleep` must advance testClock() itself. An empty function: stepping
/// again. Any thread; a sleep already running finishes with the function
/// it started with.
void setTestClockSleep(std::function<void(std::chrono::nanoseconds)> sleep);

/// Handle on the binary's clock with a recording sleeper. The sleeper lives
/// as long as the handle; the sleep functions handed out stay usable after
/// it is gone. Any thread.
class ManualTime
{
public:
    using SleepFunction = std::function<void(std::chrono::milliseconds const&)>;

    ManualTime();

    std::chrono::steady_clock::time_point now() const;
    void advance(std::chrono::nanoseconds step);

    /// Moves the clock past a minute: every minute gate lets its next line
    /// through. Call it before a case that expects a gated line.
    void openMinuteGates();

    /// Advances the clock by each requested duration instead of sleeping.
    helper::ISleeper const& sleeper() const;
    SleepFunction sleepFunction() const;

    /// The durations slept through sleeper() and sleepFunction(), oldest
    /// first.
    std::vector<std::chrono::milliseconds> sleeps() const;

private:
    struct State;
    class RecordingSleeper;

    std::shared_ptr<State> m_state;
    std::shared_ptr<RecordingSleeper> m_sleeper;
};

} // namespace businesslogic::vtx::test
