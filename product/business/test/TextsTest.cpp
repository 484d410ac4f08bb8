/*
 * Pins the exact wording of the helpers that turn numbers, enumerators, ranges and value changes
 * into text. The cases call free functions and compare whole strings, so they share no state and
 * may run in any order.
 */
#include "helper/Texts.h"

#include <chrono>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "TarvelVop/converter/vtx/enums/OutputMode.h"
#include "TarvelVop/converter/vtx/enums/StateRfOperate.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::OutputMode;
using tarvel::vop::vtx::enums::StateRfOperate;

TEST(Texts, WriteNumbersWithTheirUnits)
{
    // The template argument of decibelStr is the number of decimals. That of percentStr is the
    // value type: unsigned gives no decimals, double gives one.
    EXPECT_EQ(decibelStr<2>(-15), "-15.00dB");
    EXPECT_EQ(decibelStr<2>(0), "0.00dB");
    EXPECT_EQ(decibelStr<1>(3.5), "3.5dB");
    EXPECT_EQ(percentStr<unsigned>(80), "80%");
    EXPECT_EQ(percentStr<double>(80), "80.0%");
    EXPECT_EQ(percentStr<double>(12.5), "12.5%");
}

TEST(Texts, ValueAndNameEWritesTheNumberWithTheEnumeratorsText)
{
    EXPECT_EQ(valueAndNameE(StateRfOperate::on), "4(on)");
    EXPECT_EQ(valueAndNameE(OutputMode::VSWR), "0(VSWR)");
    EXPECT_EQ(valueAndNameE(static_cast<StateRfOperate>(17)), "17()");
}

TEST(Texts, QuoteEnclosesWithoutEscaping)
{
    EXPECT_EQ(quote<std::string>("a\"b"), "\"a\"b\"");
    EXPECT_EQ(quote<std::string>(""), "\"\"");
}

TEST(Texts, OutOfRangeStrOrdersTheBoundsAndFormatsThem)
{
    // The pair may come in either order: {5, 1} and {1, 5} both give 1..5. A function can be
    // passed to format the bounds.
    EXPECT_EQ(outOfRangeStr(std::pair{5, 1}), "out of range(1..5)");
    EXPECT_EQ(outOfRangeStr(std::pair{1u, 5u}), "out of range(1..5)");
    EXPECT_EQ(outOfRangeStr<double>({24.0, 20.0}, [](double v) { return decibelStr<1>(v); }),
              "out of range(20.0dB..24.0dB)");
}

TEST(Texts, ChangedFromToWritesStringsBooleansAndMilliseconds)
{
    EXPECT_EQ(changedFromTo(100ms, 200ms), "changed from 100ms to 200ms");
    EXPECT_EQ(changedFromTo(std::string("AB"), std::string("A")), "changed from AB to A");
    EXPECT_EQ(changedFromTo(true, false), "changed from true to false");
}

} // namespace
} // namespace businesslogic::vtx::test
