// The time-out checker on the test binary's stepped clock: the kit's sleep
// function advances it, so no case waits for real time.

#include "helper/TimeoutChecker.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/ManualTime.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using helper::TimeoutChecker;

// The sleep counts expected below rest on this slice: 200ms / 20ms = 10 sleeps and 10s / 20ms =
// 500.
static_assert(TimeoutChecker::SLICE_TIME == 20ms);
static_assert(TimeoutChecker::DEFAULT_ADD_TIME == 200ms);

TEST(TimeoutChecker, RepeatsInSlicesUntilTheCheckPasses)
{
    ManualTime time;
    TimeoutChecker const checker(time.sleepFunction(), TimeoutChecker::DEFAULT_ADD_TIME);
    unsigned calls = 0;
    // The sleeps lie between the attempts and none follows the passing one, so three attempts take
    // two slices.
    EXPECT_TRUE(checker.check(time.now(), [&] { return ++calls == 3; }));
    EXPECT_EQ(calls, 3u);
    EXPECT_EQ(time.sleeps(), (std::vector<std::chrono::milliseconds>{20ms, 20ms}));
}

TEST(TimeoutChecker, MakesTheFirstAttemptEvenWhenTheDeadlineHasPassed)
{
    ManualTime time;
    // Neither row has time left at the first look: one has a limit of 0, the other started 1s ago
    // with a limit of 200ms. No sleep moves the clock, so the start times taken up front hold for
    // both.
    for (auto const& [title, timeout, start] :
         {std::tuple{"time-out 0", 0ms, time.now()}, std::tuple{"start long ago", 200ms, time.now() - 1s}}) {
        SCOPED_TRACE(title);
        TimeoutChecker const checker(time.sleepFunction(), timeout);
        unsigned calls = 0;
        EXPECT_FALSE(checker.check(start, [&] {
            ++calls;
            return false;
        }));
        EXPECT_EQ(calls, 1u);
        // In the text form a non-empty text means failure. calls goes on from 1, so the single
        // attempt returns "fail 2".
        EXPECT_EQ(checker.check(start, [&] { return std::string("fail ") + std::to_string(++calls); }), "fail 2");
        EXPECT_TRUE(checker.check(start, [] { return true; }));
    }
    EXPECT_TRUE(time.sleeps().empty());
}

TEST(TimeoutChecker, TextFormReturnsTheLastAttemptsTextAtTheTimeOut)
{
    ManualTime time;
    TimeoutChecker const checker(time.sleepFunction(), 200ms);
    unsigned calls = 0;
    auto const start = time.now();
    // Attempts run at 0ms, 20ms and so on up to 200ms; the one at the deadline is still made, so
    // ten sleeps give eleven attempts.
    EXPECT_EQ(checker.check(start, [&] { return "not settled " + std::to_string(++calls); }), "not settled 11");
    EXPECT_EQ(time.sleeps().size(), 10u);
    EXPECT_EQ(time.now() - start, 200ms);
}

TEST(TimeoutChecker, TextFormAnswersEmptyOnSuccess)
{
    ManualTime time;
    TimeoutChecker const checker(time.sleepFunction(), 200ms);
    unsigned calls = 0;
    // The first three attempts return "low" and are each followed by a slice; the empty text of
    // the fourth ends the loop.
    EXPECT_EQ(checker.check(time.now(), [&] { return ++calls < 4 ? std::string("low") : std::string(); }), "");
    EXPECT_EQ(calls, 4u);
    EXPECT_EQ(time.sleeps().size(), 3u);
}

TEST(TimeoutChecker, ALongTimeOutPassesOnTheSteppedClock)
{
    ManualTime time;
    TimeoutChecker const checker(time.sleepFunction(), 10s);
    auto const start = time.now();
    EXPECT_FALSE(checker.check(start, [] { return false; }));
    EXPECT_EQ(time.sleeps().size(), 500u);
    EXPECT_EQ(time.now() - start, 10s);
}

TEST(TimeoutChecker, AnEmptyCheckCountsAsPassed)
{
    ManualTime time;
    TimeoutChecker const checker(time.sleepFunction(), 200ms);
    // Calling an empty std::function would throw, so the checker must not call it; it passes
    // without a sleep.
    EXPECT_TRUE(checker.check(time.now(), std::function<bool()>{}));
    EXPECT_EQ(checker.check(time.now(), std::function<std::string()>{}), "");
    EXPECT_TRUE(time.sleeps().empty());
}

TEST(TimeoutChecker, SleepsForRealWithoutASleepFunction)
{
    ManualTime time;
    // With no function given, sleep() waits one slice of real time and the stepped clock stands
    // still.
    TimeoutChecker const checker({}, 200ms);
    auto const steppedBefore = time.now();
    auto const before = std::chrono::steady_clock::now();
    checker.sleep();
    EXPECT_GE(std::chrono::steady_clock::now() - before, TimeoutChecker::SLICE_TIME);
    EXPECT_EQ(time.now(), steppedBefore);
}

TEST(Sleeper, SleepsOnTheProductsClock)
{
    ManualTime time;
    auto const steppedBefore = time.now();
    auto const before = std::chrono::steady_clock::now();
    // A default Sleeper follows the product's clock, so the hour passes there while hardly any
    // real time does.
    helper::Sleeper()(std::chrono::hours(1));
    EXPECT_EQ(time.now() - steppedBefore, std::chrono::hours(1));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::minutes(1)) << "no real hour";
}

TEST(ManualTime, TheSleeperAdvancesTheClockByTheRequestedTime)
{
    ManualTime time;
    auto const start = time.now();
    // Both ways of sleeping advance the same clock and write into the same list.
    time.sleeper()(1500ms);
    time.sleepFunction()(250ms);
    EXPECT_EQ(time.now() - start, 1750ms);
    EXPECT_EQ(time.sleeps(), (std::vector<std::chrono::milliseconds>{1500ms, 250ms}));
}

TEST(ManualTime, TheProductClocksSleepStepsTheClockUnlessAHarnessTookItOver)
{
    ManualTime time;
    auto const start = time.now();
    monotonicSleep(30ms);
    EXPECT_EQ(time.now() - start, 30ms);

    std::vector<std::chrono::nanoseconds> taken;
    // The hook replaces the normal step and advances the clock by twice the time asked for: 30 + 2
    // * 20 + 5 = 75ms. It captures taken by reference, so it is removed before the case ends; the
    // 5ms after that step the clock normally again.
    setTestClockSleep([&taken](std::chrono::nanoseconds duration) {
        taken.push_back(duration);
        testClock().advance(2 * duration);
    });
    monotonicSleep(20ms);
    setTestClockSleep({});
    monotonicSleep(5ms);
    EXPECT_EQ(taken, std::vector<std::chrono::nanoseconds>{20ms});
    EXPECT_EQ(time.now() - start, 75ms);
    EXPECT_TRUE(time.sleeps().empty()) << "not the handle's sleeper";
}

} // namespace
} // namespace businesslogic::vtx::test
