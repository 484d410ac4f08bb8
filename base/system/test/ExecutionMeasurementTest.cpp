/*
 * Exercises a timer object that measures from its construction to the end of its block, hands the
 * elapsed time to a callback and logs a warning when a threshold is exceeded. The tests create the
 * LoggingFixture first, because it must already capture log text when the measured inner block
 * closes. Results are read only after that closing brace, since the callback and the log line both
 * come from the end of the scope.
 */
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tarvel/system/ExecutionMeasurement.h"
#include "tarvel/system/test/LoggingFixture.h"

using namespace std::chrono_literals;
using tarvel::system::test::LoggingFixture;
using tarvel::system::utils::ExecutionMeasurement;

TEST(ExecutionMeasurement, CallsBackWithTheElapsedTimeAndStaysQuietBelowTheThreshold)
{
    LoggingFixture log;
    std::optional<std::chrono::milliseconds> elapsed;
    {
        ExecutionMeasurement<std::chrono::milliseconds> measure(10s, "quick", [&](auto d) { elapsed = d; });
        std::this_thread::sleep_for(20ms); // the measured scope itself
    }
    ASSERT_TRUE(elapsed.has_value());
    EXPECT_GE(elapsed->count(), 20);
    EXPECT_LT(*elapsed, 10s);
    EXPECT_EQ(log.output().find("quick"), std::string::npos);
}

TEST(ExecutionMeasurement, WarnsAboveTheThresholdWithTheUnitOfItsDuration)
{
    LoggingFixture log;
    // No measured time is negative, so without a callback the expected text below would hold -1ms
    // and not be found.
    std::chrono::milliseconds elapsed{-1};
    {
        ExecutionMeasurement<std::chrono::milliseconds> measure(5ms, "slow step", [&](auto d) { elapsed = d; });
        std::this_thread::sleep_for(30ms);
    }
    const std::string expected = "libTarvelSystem: slow step: " + std::to_string(elapsed.count()) + "ms\n";
    EXPECT_NE(log.output().find(expected), std::string::npos) << log.output();
    EXPECT_NE(log.output().find("[warning]"), std::string::npos) << log.output();

    // A negative threshold is exceeded by any scope: one line per unit.
    log.reset();
    { ExecutionMeasurement<std::chrono::nanoseconds> measure(-1ns, "n"); }
    { ExecutionMeasurement<std::chrono::microseconds> measure(-1us, "u"); }
    { ExecutionMeasurement<std::chrono::seconds> measure(-1s, "s"); }
    const std::string output = log.output();
    EXPECT_NE(output.find("libTarvelSystem: n: "), std::string::npos) << output;
    EXPECT_NE(output.find("ns\n"), std::string::npos) << output;
    // The hex escape ends before the s, which is not a hex digit, so the two UTF-8 bytes are
    // followed by a plain s.
    EXPECT_NE(output.find("\xc2\xb5s\n"), std::string::npos) << output; // micro sign
    // Whole seconds drop the fraction: a scope of some microseconds counts as 0, which is still
    // more than -1.
    EXPECT_NE(output.find("libTarvelSystem: s: 0s\n"), std::string::npos) << output;
}

TEST(ExecutionMeasurement, ThresholdMustBeExceededNotMet)
{
    LoggingFixture log;
    // Well below a second elapses: 0 s is not more than 0 s.
    { ExecutionMeasurement<std::chrono::seconds> measure(0s, "equal"); }
    EXPECT_EQ(log.output().find("equal"), std::string::npos);
}

TEST(ExecutionMeasurement, NeverThrowsFromItsEnd)
{
    LoggingFixture log;
    EXPECT_NO_THROW({
        ExecutionMeasurement<std::chrono::milliseconds> measure(-1ms, "throwing callback",
                                                                [](auto) { throw std::runtime_error("boom"); });
    });
    // A null callback is skipped, while the negative threshold still takes the path that logs.
    EXPECT_NO_THROW({ ExecutionMeasurement<std::chrono::milliseconds> measure(-1ms, nullptr); });
}
