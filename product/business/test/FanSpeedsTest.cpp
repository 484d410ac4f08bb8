// The fan-speed table: the row each frequency range gets, its ten values
// and the line for a range without a row of its own.

#include "unit/fans/FanSpeeds.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::FreqRange;

// The accessors in the table's column order: calibration or self test,
// fan warning, mode 1 from 65, 45-64 and below 45 'C, mode 2 from 65, the
// upper and the lower band, below 40 'C, open interlock.
std::array<unsigned int, 10> row(IFanSpeeds const& speeds)
{
    return {speeds.BiasCurrentCalibrationOrSystemSelfTest(),
            speeds.FanWarning(),
            speeds.Mode1HigherThan65Degree(),
            speeds.Mode1Between45And64Degree(),
            speeds.Mode1LowerThan45Degree(),
            speeds.Mode2HigherThan65Degree(),
            speeds.Mode2Between60And64Degree(),
            speeds.Mode2Between40And43Degree(),
            speeds.Mode2LowerThan40Degree(),
            speeds.OpenInterlock()};
}

constexpr std::array<unsigned int, 10> kDefaultRow{0, 100, 100, 100, 100, 100, 100, 0, 0, 0};
constexpr std::array<unsigned int, 10> kAbRow{100, 100, 100, 100, 100, 100, 100, 0, 0, 0};
constexpr std::array<unsigned int, 10> kCdeOrFgRow{80, 100, 100, 80, 80, 100, 100, 0, 0, 0};

TEST(FanSpeeds, EveryRangeGetsItsRowAndOnlyThoseWithoutOneLogTheDefault)
{
    struct Case
    {
        FreqRange range;
        std::array<unsigned int, 10> row;
        char const* text; // of the default line, or none
    };
    for (Case const& c : std::vector<Case>{{FreqRange::AB, kAbRow, nullptr},
                                           {FreqRange::CDE, kCdeOrFgRow, nullptr},
                                           {FreqRange::FG, kCdeOrFgRow, nullptr},
                                           {FreqRange::undefined, kDefaultRow, "undefined"},
                                           {FreqRange::A, kDefaultRow, "A"},
                                           {FreqRange::BC, kDefaultRow, "BC"},
                                           {FreqRange::DE, kDefaultRow, "DE"},
                                           {FreqRange::F, kDefaultRow, "F"}}) {
        SCOPED_TRACE(static_cast<int>(c.range));
        LogLines logs;
        FanSpeeds const speeds(c.range);
        EXPECT_EQ(row(speeds), c.row);
        std::vector<std::string> expected;
        if (c.text != nullptr) {
            expected.push_back(std::string("FanSpeeds FanSpeeds fan speeds are not defined for current frequency range (") +
                               c.text + ") - using default values");
        }
        EXPECT_EQ(logs.texts("error"), expected);
        EXPECT_EQ(logs.texts().size(), expected.size()) << logs.output();
    }
}

} // namespace
} // namespace businesslogic::vtx::test
