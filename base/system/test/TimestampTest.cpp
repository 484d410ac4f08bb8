/*
 * Checks Timestamp twice: with a source moved by hand, where results are exact, and on the steady
 * clock, where only bounds can be tested.
 */
#include "tarvel/time/Timestamp.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace tarvel::time {
namespace {

using namespace std::chrono_literals;

TEST(Timestamp, TellsTheTimeOfItsSourceSinceConstructionAndSinceEachReset)
{
    Timestamp::TimePoint now{10s};
    // Captured by reference, so advancing now moves the stamp's time without sleeping.
    Timestamp stamp([&now] { return now; });
    EXPECT_EQ(stamp.taken(), Timestamp::TimePoint{10s});
    EXPECT_EQ(stamp.elapsed(), 0s);

    now += 150ms;
    EXPECT_EQ(stamp.elapsed(), 150ms);

    stamp.reset();
    EXPECT_EQ(stamp.taken(), Timestamp::TimePoint{10150ms});
    EXPECT_EQ(stamp.elapsed(), 0s);
    now += 1ms;
    EXPECT_EQ(stamp.elapsed(), 1ms);
}

TEST(Timestamp, WithoutASourceRunsOnTheSteadyClock)
{
    auto const before = std::chrono::steady_clock::now();
    Timestamp const stamp;
    // An empty source must act like no source.
    Timestamp const alsoSteady{Timestamp::Source()};
    auto const after = std::chrono::steady_clock::now();
    EXPECT_GE(stamp.taken(), before);
    EXPECT_LE(stamp.taken(), after);
    EXPECT_GE(alsoSteady.taken(), before);

    std::this_thread::sleep_for(2ms);
    EXPECT_GE(stamp.elapsed(), 2ms);
}

} // namespace
} // namespace tarvel::time
