/*
 * Pins down how an output mode, numbered 0 to 10, becomes a display text, a count of tenths, and a
 * value moved from a given value towards a base. The calculation goes through the count of tenths,
 * so a mode above 10 is refused there and the exception reaches the caller of either function.
 */
#include "helper/OutputModeHelper.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::OutputMode;

// The cast also yields numbers beyond the highest accepted mode, such as 11, which the refusal
// test needs.
OutputMode mode(unsigned tenth)
{
    return static_cast<OutputMode>(tenth);
}

TEST(OutputModeHelper, OutputModeStrShowsTheNumberAndTheDisplayText)
{
    EXPECT_EQ(OutputModeHelper::outputModeStr(OutputMode::VSWR), "outpMode=0(\"High VSWR\")");
    EXPECT_EQ(OutputModeHelper::outputModeStr(OutputMode::increased4), "outpMode=4(\"4\")");
    EXPECT_EQ(OutputModeHelper::outputModeStr(OutputMode::Power), "outpMode=10(\"High Power\")");
}

TEST(OutputModeHelper, ValueProportionalToOutputModeMovesATenthOfTheWayPerStep)
{
    struct Case
    {
        unsigned tenth;
        unsigned value;
        unsigned base;
        std::int64_t result;
    };
    // The result is (value - base) * (10 - tenth) / 10 + base: for tenth 5, 800 and 200 it is 600
    // * 5 / 10 + 200 = 500. Tenth 0 keeps the value and tenth 10 gives the base. The last row
    // needs the 64-bit result, as 4'000'000'000 does not fit a signed 32-bit number.
    Case const cases[] = {
        {0, 800, 200, 800}, {10, 800, 200, 200}, {5, 800, 200, 500},
        {3, 5, 0, 4},       // 3.5 rounds up
        {2, 100, 300, 140}, // a value below the base, no unsigned wrap
        {5, 0, 5, 3},       // 2.5 rounds away from zero
        {10, 0, 4'000'000'000u, 4'000'000'000},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.tenth) + " " + std::to_string(c.value) + " " + std::to_string(c.base));
        EXPECT_EQ(OutputModeHelper::valueProportionalToOutputMode(mode(c.tenth), c.value, c.base), c.result);
    }
}

TEST(OutputModeHelper, ValueProportionalToOutputModeLogsItsComputation)
{
    LogLines logs;
    OutputModeHelper::valueProportionalToOutputMode(OutputMode::increased2, 100, 300);
    EXPECT_EQ(logs.texts("info"), (std::vector<std::string>{"valueProportionalToOutputMode outpMode=2(\"2\"): "
                                                            "(100-300) * 8 / 10 + 300 = 140"}));
}

TEST(OutputModeHelper, AModeBeyondHighPowerIsRefused)
{
    EXPECT_EQ(OutputModeHelper::tenthOfOutputMode(OutputMode::Power), 10u);
    // Caught by hand because the message is compared too; FAIL covers the case that nothing is
    // thrown.
    try {
        OutputModeHelper::tenthOfOutputMode(mode(11));
        FAIL() << "mode 11 was taken";
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "tenthOfOutputMode: unknown outpMode=11(\"11\")");
    }
    EXPECT_THROW(OutputModeHelper::valueProportionalToOutputMode(mode(11), 1, 0), std::out_of_range);
}

} // namespace
} // namespace businesslogic::vtx::test
