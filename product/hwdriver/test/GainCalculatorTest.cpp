// The split of a gain into the digital attenuator setting and the analog
// gain-control value, with its two log lines.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "LinkFixture.h"
#include "amps/GainCalculator.h"
#include "tarvel/system/test/LoggingFixture.h"

namespace businesslogic::vtx::hw::test {
namespace {

// One row of the table: the two inputs, whose sum is split, and the attenuator setting and analog
// value expected for them.
struct Split
{
    double gain;
    double gain0dB;
    unsigned digital;
    int analog;
};

TEST(GainCalculator, SplitsTheWorkedValues)
{
    // The setting is 63 minus twice the sum, rounded down, and the analog value is 2503 plus 532
    // counts per dB left over. For 10.2 that is 42.6, so 42, which stands for 10.5 dB; the missing
    // -0.3 dB gives 2343. At 32.0 the setting stops at 0, worth 31.5 dB, and the analog part
    // carries the other 0.5 dB as 2769.
    const Split table[] = {
        {10.0, 0.0, 43, 2503},  {10.2, 0.0, 42, 2343}, {3.65, 0.0, 55, 2317}, {0.0, 0.0, 63, 2503},
        {-0.25, 0.0, 63, 2370}, {-1.0, 0.0, 63, 2503}, {31.5, 0.0, 0, 2503},  {32.0, 0.0, 0, 2769},
        {5.0, 1.25, 50, 2370},  {7.5, 0.0, 48, 2503},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << "gain " << row.gain << " gain0dB " << row.gain0dB);
        const GainCalculator calculator(row.gain, row.gain0dB);
        EXPECT_EQ(calculator.digital(), row.digital);
        EXPECT_EQ(calculator.analog(), row.analog);
    }
}

TEST(GainCalculator, FreeFunctionsGiveTheUnlimitedParts)
{
    // Unlike the class, the free function does not limit its result to 0..63: 63 + 2 is 65 and 63
    // - 64 is -1.
    EXPECT_DOUBLE_EQ(calcDigital(-1.0), 65.0);
    EXPECT_DOUBLE_EQ(calcDigital(32.0), -1.0);
    EXPECT_NEAR(calcAnalogDb(10.2, 42), -0.3, 1e-12);
    // ±0.125 dB is ±66.5 counts exactly: 2569.5 and 2436.5 both round up
    // (halves away from zero, not to even).
    EXPECT_EQ(calcAnalog(0.125, 63), 2570);
    EXPECT_EQ(calcAnalog(-0.125, 63), 2437);
}

TEST(GainCalculator, LogsTheUnlimitedSettingBeforeTheWarning)
{
    tarvel::system::test::LoggingFixture logs;
    const GainCalculator calculator(-1.0, 0.0);
    EXPECT_EQ(calculator.digital(), 63u);
    const std::string text = logs.output();
    // The first line shows the setting before limiting, 65, although digital() already returns 63.
    const auto info = text.find("Gain -1, 0dBGain 0, analog value: 2503, digital value: 65");
    const auto warning = text.find("digital attenuator value 65 > max -> use DIGITAL_GAIN_MAX value 63");
    ASSERT_NE(info, std::string::npos) << text;
    ASSERT_NE(warning, std::string::npos) << text;
    EXPECT_LT(info, warning);
}

TEST(GainCalculator, InRangeTotalLogsNoWarning)
{
    tarvel::system::test::LoggingFixture logs;
    const GainCalculator calculator(10.0, 0.0);
    EXPECT_EQ(countOf(logs.output(), "Gain 10, 0dBGain 0, analog value: 2503, digital value: 43"), 1u);
    // The warning names DIGITAL_GAIN_MAX, so its absence shows that nothing was limited.
    EXPECT_EQ(countOf(logs.output(), "DIGITAL_GAIN_MAX"), 0u);
}

} // namespace
} // namespace businesslogic::vtx::hw::test
