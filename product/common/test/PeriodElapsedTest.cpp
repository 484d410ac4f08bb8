#include "businesslogic/vtx/PeriodElapsed.h"

#include <chrono>

#include <gtest/gtest.h>

using businesslogic::vtx::PeriodElapsed;
using namespace std::chrono_literals;

// A minute is far longer than any test step: a check that turns true can only
// have been made true by the constructor or Set, never by time passing.

TEST(PeriodElapsed, ElapsedAtStartIsTrueOnceThenWaitsAFullPeriod)
{
    PeriodElapsed period(60'000ms, true);
    EXPECT_TRUE(static_cast<bool>(period));
    EXPECT_FALSE(static_cast<bool>(period));
    EXPECT_FALSE(static_cast<bool>(period));
}

TEST(PeriodElapsed, NotElapsedAtStartStaysFalseUntilThePeriodHasPassed)
{
    PeriodElapsed period(60'000ms, false);
    EXPECT_FALSE(static_cast<bool>(period));
    EXPECT_FALSE(static_cast<bool>(period));
}

TEST(PeriodElapsed, SetZeroMakesTheNextCheckTrueAndKeepsThePeriod)
{
    PeriodElapsed period(60'000ms, false);
    period.Set(0ms);
    EXPECT_TRUE(static_cast<bool>(period));
    EXPECT_FALSE(static_cast<bool>(period));
    period.Set(60'000ms);
    EXPECT_FALSE(static_cast<bool>(period));
}

TEST(PeriodElapsed, ALateCheckStartsTheNextPeriodFromItselfWithoutCatchingUp)
{
    // The deadline five periods in the past stands for checks that came late:
    // a catching-up check would answer true five times in a row.
    PeriodElapsed period(60'000ms, false);
    period.Set(-300'000ms);
    EXPECT_TRUE(static_cast<bool>(period));
    EXPECT_FALSE(static_cast<bool>(period));
    EXPECT_FALSE(static_cast<bool>(period));
}

TEST(PeriodElapsed, WorksInAConditionAsALogLimiter)
{
    PeriodElapsed logLimit(60'000ms, true);
    int lines = 0;
    for (int i = 0; i < 100; ++i) {
        if (logLimit) {
            ++lines;
        }
    }
    EXPECT_EQ(lines, 1);
}
