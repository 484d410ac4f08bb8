// The callback holder and the value texts of the unit layer.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helper/Texts.h"
#include "kit/LogLines.h"
#include "unit/CallbackFunc.h"

namespace businesslogic::vtx::test {
namespace {

// Compares formatted values with literal strings, then drives CallbackFunc in its two ways of
// being called. With a wrapper set, the wrapper decides whether the stored function runs; without
// one the holder calls the function directly. The callback tests record what happened in locals
// captured by reference, which are declared before the function that writes to them is stored.
TEST(UnitValueTexts, FormatMeasuredValuesWithTheirUnits)
{
    struct Row
    {
        std::string text;
        std::string expected;
    };
    // The decimals count for floating types only: the unsigned 100 prints as 100'C despite the 1,
    // the double as 100.0'C.
    std::vector<Row> const rows{
        {voltStr<double, 1>(24), "24.0V"},
        {voltStr<double, 1>(-4.2), "-4.2V"},
        {voltStr<double, 1>(0), "0.0V"},
        {celsiusStr<double, 1>(101.5), "101.5'C"},
        {celsiusStr<double, 1>(100.0), "100.0'C"},
        {celsiusStr<unsigned, 1>(100), "100'C"},
        {milliAmpereStr<unsigned>(2500), "2500mA"},
        {milliAmpereStr<int>(-25), "-25mA"},
        {milliAmpereStr<double>(-2.0), "-2.0mA"},
        {decibelStr<2>(0), "0.00dB"},
        {decibelStr<2>(-15), "-15.00dB"},
        {percentStr<unsigned>(80), "80%"},
    };
    for (Row const& row : rows) {
        EXPECT_EQ(row.text, row.expected);
    }
}

TEST(CallbackFunc, CallsTheWrapperWithACopyOfTheFunctionEvenWhenItIsEmpty)
{
    std::vector<std::string> calls;
    CallbackFunc<double> holder;
    holder.wrapper_ = [&calls](CallbackFunc<double>::Function function, double const& value) {
        calls.push_back("wrapper " + std::to_string(value) + (function ? " with function" : " without function"));
        // An empty function reaches the wrapper too, so it is tested before the call; the true
        // given here is what the first holder call returns.
        return function ? function(value) : true;
    };
    EXPECT_TRUE(holder(1.5));

    holder.func_ = [&calls](double const& value) {
        calls.push_back("func " + std::to_string(value));
        return false;
    };
    EXPECT_FALSE(holder(2.0));
    EXPECT_EQ(calls, (std::vector<std::string>{"wrapper 1.500000 without function", "wrapper 2.000000 with function",
                                               "func 2.000000"}));
}

TEST(CallbackFunc, CallsTheFunctionAloneAndAnswersFalseWhenEmpty)
{
    LogLines logs;
    CallbackFunc<unsigned int> holder;
    EXPECT_FALSE(holder(3u));
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"operator() no callback function"}));

    unsigned received = 0;
    holder.func_ = [&received](unsigned const& value) {
        received = value;
        return true;
    };
    EXPECT_TRUE(holder(7u));
    EXPECT_EQ(received, 7u);
    // Still the one error from the empty call: a call that reaches the function logs none.
    EXPECT_EQ(logs.texts("error").size(), 1u);
}

} // namespace
} // namespace businesslogic::vtx::test
