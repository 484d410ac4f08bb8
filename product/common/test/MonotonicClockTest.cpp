/*
 * Tests monotonicNow() and monotonicSleep(), which use real time unless another clock is
 * installed, and PeriodElapsed on top of them. The installed clock is shared state, so the tests
 * put one in through ScopedMonotonicClock, whose end takes it out again. A SteppedClock moves only
 * by advance() or by a sleep, which makes exact comparisons possible.
 */
#include "businesslogic/vtx/MonotonicClock.h"

#include <chrono>
#include <stdexcept>

#include <gtest/gtest.h>

#include "businesslogic/vtx/PeriodElapsed.h"

using businesslogic::vtx::IMonotonicClock;
using businesslogic::vtx::monotonicNow;
using businesslogic::vtx::monotonicSleep;
using businesslogic::vtx::PeriodElapsed;
using businesslogic::vtx::ScopedMonotonicClock;
using businesslogic::vtx::setMonotonicClock;
using businesslogic::vtx::SteppedClock;
using namespace std::chrono_literals;

TEST(MonotonicClock, IsTheSteadyClockWhenNoneIsInstalled)
{
    // The null result is taken as the sign that no clock was left installed; the comparison with
    // the steady clock below depends on that.
    ASSERT_EQ(setMonotonicClock(nullptr), nullptr);
    auto const before = std::chrono::steady_clock::now();
    // The reading has to lie between two direct readings of the steady clock.
    auto const now = monotonicNow();
    EXPECT_LE(before, now);
    EXPECT_LE(now, std::chrono::steady_clock::now());
}

TEST(MonotonicClock, AnInstalledSteppedClockStandsStillUntilAdvancedAndIsRemovedWithItsScope)
{
    SteppedClock clock;
    {
        ScopedMonotonicClock scope(clock);
        auto const start = monotonicNow();
        EXPECT_EQ(monotonicNow(), start);
        clock.advance(90s);
        EXPECT_EQ(monotonicNow() - start, 90s);
    }
    // Back on the steady clock, which is far behind the stepped one now.
    EXPECT_LT(monotonicNow(), clock.now());
    EXPECT_EQ(setMonotonicClock(nullptr), nullptr);
}

TEST(MonotonicClock, SteppedClockStartsAtTheProcessClockAndRefusesToGoBack)
{
    auto const before = monotonicNow();
    // Created with no clock installed, so its start must lie between two readings of the process
    // clock.
    SteppedClock clock;
    EXPECT_LE(before, clock.now());
    EXPECT_LE(clock.now(), monotonicNow());
    try {
        clock.advance(-1ms);
        FAIL() << "a negative step was taken";
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "a monotonic clock does not go back");
    }
}

TEST(MonotonicClock, PeriodElapsedFollowsTheInstalledClock)
{
    SteppedClock clock;
    ScopedMonotonicClock scope(clock);
    // Starts elapsed, so the first check is true and sets a deadline 60 s ahead. At 59.999 s the
    // answer is false; at 60 s now equals the deadline, which counts as elapsed. Each true moves
    // the deadline, so the order of the checks matters.
    PeriodElapsed limiter(60'000ms, true);
    EXPECT_TRUE(static_cast<bool>(limiter));
    clock.advance(59'999ms);
    EXPECT_FALSE(static_cast<bool>(limiter));
    clock.advance(1ms);
    EXPECT_TRUE(static_cast<bool>(limiter));
    EXPECT_FALSE(static_cast<bool>(limiter));
    // Ten periods go by but give a single true, because the new deadline is counted from now.
    clock.advance(10min);
    EXPECT_TRUE(static_cast<bool>(limiter));
    EXPECT_FALSE(static_cast<bool>(limiter));
}

TEST(MonotonicClock, SleepIsRealWithoutAClockAndAStepOfAnInstalledSteppedClock)
{
    ASSERT_EQ(setMonotonicClock(nullptr), nullptr);
    auto const realStart = std::chrono::steady_clock::now();
    monotonicSleep(5ms);
    // Only a lower bound is checked, as a real sleep may last longer.
    EXPECT_GE(std::chrono::steady_clock::now() - realStart, 5ms);

    SteppedClock clock;
    ScopedMonotonicClock scope(clock);
    auto const start = monotonicNow();
    monotonicSleep(20ms);
    // Returns without a real wait; the ten minutes are added to the stepped clock.
    monotonicSleep(10min);
    EXPECT_EQ(monotonicNow() - start, 10min + 20ms);
    monotonicSleep(-1ms);
    monotonicSleep(0ms);
    EXPECT_EQ(monotonicNow() - start, 10min + 20ms) << "nothing for a negative or zero duration";
}

TEST(MonotonicClock, SleepGoesToTheInstalledClock)
{
    struct CountingClock : IMonotonicClock
    {
        TimePoint now() const override { return {}; }
        void sleep(std::chrono::nanoseconds duration) const override { slept += duration; }
        // Mutable because sleep() is const in the interface.
        mutable std::chrono::nanoseconds slept{0};
    };
    CountingClock clock;
    ScopedMonotonicClock scope(clock);
    monotonicSleep(3s);
    monotonicSleep(4ms);
    // Both durations must arrive unchanged, 3.004 s in sum.
    EXPECT_EQ(clock.slept, 3s + 4ms);
}
