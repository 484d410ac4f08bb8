// The output and execution wrappers: texts, levels, what they catch.

#include "helper/Out.h"

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TarvelVop/converter/vtx/enums/StateRfOperate.h"
#include "TarvelVop/converter/vtx/structs/DeviceAndNumber.h"
#include "kit/LogLines.h"
#include "tarvel/system/Exception.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::StateRfOperate;

// Builds the expected entries from level and text pairs and gives each the source name
// libKxVTxBusiness. Comparing the whole vector with logs.business() checks level, text, order and
// number of lines at once, so one extra line fails a test just as a missing one does.
std::vector<LogLine> lines(std::vector<std::pair<std::string, std::string>> const& levelsAndTexts)
{
    std::vector<LogLine> result;
    for (auto const& [level, text] : levelsAndTexts) {
        result.push_back({level, "libKxVTxBusiness", text});
    }
    return result;
}

// An empty function and one that answers false both make Output return false. They are kept apart
// because the logged text differs: the first ends in "-> but not connected!", the second in
// "failed".
enum class SetterKind
{
    empty,
    answersFalse,
    answersTrue,
};

struct OutputCase
{
    char const* title;
    SetterKind setter;
    // Moves the success line from info to debug level, where its text also starts with
    // "src/helper/Out:".
    bool debug;
    bool withFormatter;
    bool result;
    char const* level;
    char const* text;
};

// Setter and formatter append to one shared list, so comparing that list proves both the order and
// that neither ran twice. Each row starts with fresh logs and a fresh list and must leave exactly
// one log line.
TEST(Output, LogsEachOutcomeInItsTextAndLevelAndCallsTheFormatterOnceBeforeTheSetter)
{
    // The value is 5 in each row and the formatter wraps it in angle brackets, hence <5>. With an
    // empty setter the formatter still runs, because the error text shows the value. Without a
    // formatter the text ends right after the name, with no trailing blank.
    OutputCase const cases[] = {
        {"empty setter", SetterKind::empty, false, true, false, "error", "Output dev.0 SetX <5> -> but not connected!"},
        {"setter answers false", SetterKind::answersFalse, false, true, false, "error", "Output dev.0 SetX <5> failed"},
        {"success with debug flag", SetterKind::answersTrue, true, true, true, "debug",
         "src/helper/Out:Output dev.0 SetX <5>"},
        {"success", SetterKind::answersTrue, false, true, true, "info", "Output dev.0 SetX <5>"},
        {"no formatter", SetterKind::answersTrue, false, false, true, "info", "Output dev.0 SetX"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.title);
        LogLines logs;
        std::vector<std::string> calls;
        Setter<unsigned> setter;
        if (c.setter != SetterKind::empty) {
            // The answer is captured as a value computed here, while the call list is captured by
            // reference so that the test sees what the setter appends.
            setter = [&, answer = c.setter == SetterKind::answersTrue](unsigned value) {
                calls.push_back("setter " + std::to_string(value));
                return answer;
            };
        }
        Formatter<unsigned> formatter;
        if (c.withFormatter) {
            formatter = [&](unsigned value) {
                calls.push_back("formatter");
                return "<" + std::to_string(value) + ">";
            };
        }
        EXPECT_EQ(Output<unsigned>("dev.0 SetX", setter, 5u, c.debug, formatter), c.result);
        EXPECT_EQ(logs.business(), lines({{c.level, c.text}}));
        std::vector<std::string> expectedCalls;
        if (c.withFormatter) {
            expectedCalls.push_back("formatter");
        }
        if (c.setter != SetterKind::empty) {
            expectedCalls.push_back("setter 5");
        }
        EXPECT_EQ(calls, expectedCalls);
    }
}

// Output catches nothing itself; turning exceptions into false is left to Exec, tested below. The
// text is made before the setter is called, so a formatter that throws leaves the setter uncalled
// and the value unwritten.
TEST(Output, PassesExceptionsOfFormatterAndSetter)
{
    Setter<int> const throwingSetter = [](int) -> bool { throw std::runtime_error("setter"); };
    Formatter<int> const throwingFormatter = [](int) -> std::string { throw std::runtime_error("formatter"); };
    bool setterCalled = false;
    // The assignment is also the returned value: it records the call and answers true in one
    // expression.
    Setter<int> const setter = [&](int) { return setterCalled = true; };
    EXPECT_THROW(Output<int>("x", throwingSetter, 1, false, {}), std::runtime_error);
    EXPECT_THROW(Output<int>("x", setter, 1, false, throwingFormatter), std::runtime_error);
    EXPECT_FALSE(setterCalled);
}

// Without a formatter Out picks the text by the value's type: a bool becomes true or false, a
// double gets three decimals (24.5 becomes 24.500), and the enum shows its enumerator's name. A
// formatter passed in replaces that text entirely.
TEST(Out, WritesTheValuesOwnTextOrTheGivenOne)
{
    LogLines logs;
    Setter<bool> const acceptBool = [](bool) { return true; };
    Setter<double> const acceptDouble = [](double) { return true; };
    Setter<StateRfOperate> const acceptState = [](StateRfOperate) { return true; };
    EXPECT_TRUE(Out<bool>("acb.0 AutomaticStandby", acceptBool, true));
    EXPECT_TRUE(Out("pab.1 Voltage", acceptDouble, 24.5));
    EXPECT_TRUE(Out("unit.0 State", acceptState, StateRfOperate::onInProgress));
    // The conversion to int cuts off the fraction, so 24.5 is logged as 24V. The setter still
    // takes a double; the formatter affects the text only.
    EXPECT_TRUE(Out<double>("pab.1 Voltage", acceptDouble, 24.5, [](double v) { return std::to_string(int(v)) + "V"; }));
    EXPECT_EQ(logs.texts("info"), (std::vector<std::string>{"Output acb.0 AutomaticStandby true",
                                                            "Output pab.1 Voltage 24.500",
                                                            "Output unit.0 State onInProgress",
                                                            "Output pab.1 Voltage 24V"}));
}

/// A setter that throws `exception`.
template <typename E>
Setter<unsigned> throwing(E exception)
{
    // The exception is copied into the closure, so the setter stays usable after this function has
    // returned, and it is thrown as type E, which lets a test expect the exact class.
    return [exception](unsigned) -> bool { throw exception; };
}

// Raises the platform's RuntimeError through TARVEL_THROW with the message attached. Exec is
// expected to turn this kind into false, whereas exceptions made by the helper above must pass
// through it.
Setter<unsigned> throwingPlatform(std::string const& message)
{
    return [message](unsigned) -> bool { TARVEL_THROW(tarvel::system::RuntimeError, message); };
}

// Each row must answer false and leave a single error line made of "Exec", the name, the formatted
// value if there is one, a colon and the exception's message. No Output line comes before it,
// since an exception ends the call before an outcome can be logged.
TEST(Exec, TurnsPlatformExceptionsIntoFalseAndAnErrorLine)
{
    Formatter<unsigned> const decimal = [](unsigned v) { return std::to_string(v); };
    struct Case
    {
        char const* title;
        Setter<unsigned> setter;
        Formatter<unsigned> formatter;
        char const* text;
    };
    // The OutOfRange row shows that classes derived from the platform's base are caught too. An
    // exception thrown without a message leaves the text ending in a colon and a blank, and that
    // blank is part of the comparison. When the formatter itself throws, the value is missing from
    // the text, and the result is false although the setter would have answered true.
    Case const cases[] = {
        {"runtime error with formatter", throwingPlatform("link down"), decimal, "Exec dev.0 SetX 7: link down"},
        {"without formatter", throwingPlatform("link down"), {}, "Exec dev.0 SetX: link down"},
        {"derived class", [](unsigned) -> bool { TARVEL_THROW(tarvel::system::OutOfRange, "too big"); }, decimal,
         "Exec dev.0 SetX 7: too big"},
        {"no message attached", [](unsigned) -> bool { throw tarvel::system::TimeoutException(); }, decimal,
         "Exec dev.0 SetX 7: "},
        {"formatter throws", [](unsigned) { return true; },
         [](unsigned) -> std::string { TARVEL_THROW(tarvel::system::LogicError, "no text"); },
         "Exec dev.0 SetX: no text"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.title);
        LogLines logs;
        EXPECT_FALSE(Exec<unsigned>("dev.0 SetX", c.setter, 7u, c.formatter, false));
        EXPECT_EQ(logs.business(), lines({{"error", c.text}}));
    }
}

TEST(Exec, LetsOtherExceptionsPassAndBehavesAsOutputOtherwise)
{
    Formatter<unsigned> const decimal = [](unsigned v) { return std::to_string(v); };
    EXPECT_THROW(Exec<unsigned>("x", throwing(std::runtime_error("plain")), 1u, decimal, false), std::runtime_error);
    // A bad_function_call coming out of a connected setter must reach the caller. It must not be
    // taken for the empty setter, which is reported by a log line and false.
    EXPECT_THROW(Exec<unsigned>("x", throwing(std::bad_function_call()), 1u, decimal, false),
                 std::bad_function_call);

    // Created after the throwing calls, so the comparison below covers just the two calls that
    // follow.
    LogLines logs;
    EXPECT_TRUE(Exec<unsigned>("x", [](unsigned) { return true; }, 1u, decimal, true));
    // An empty setter is no exception case here: the line is Output's own "not connected" text,
    // without the Exec prefix.
    EXPECT_FALSE(Exec<unsigned>("x", {}, 2u, decimal, false));
    EXPECT_EQ(logs.business(),
              lines({{"debug", "src/helper/Out:Output x 1"}, {"error", "Output x 2 -> but not connected!"}}));
}

// The setter returns nothing, so coming back without an exception counts as true. The values 3, 4
// and 5 tell the three log lines apart. An exception is reported under the prefix "Exec", not
// "VExec".
TEST(VExec, CountsAReturningSetterAsSuccessAndReportsAnEmptyOneAsNotConnected)
{
    Formatter<unsigned> const decimal = [](unsigned v) { return std::to_string(v); };
    LogLines logs;
    unsigned written = 0;
    EXPECT_TRUE(VExec<unsigned>("amp.1 Gain", [&](unsigned v) { written = v; }, 3u, decimal, false));
    EXPECT_EQ(written, 3u);
    EXPECT_FALSE(VExec<unsigned>("amp.1 Gain", {}, 4u, decimal, false));
    EXPECT_FALSE(VExec<unsigned>("amp.1 Gain", [](unsigned) { TARVEL_THROW(tarvel::system::RuntimeError, "gone"); },
                                 5u, decimal, false));
    EXPECT_EQ(logs.business(), lines({{"info", "Output amp.1 Gain 3"},
                                      {"error", "Output amp.1 Gain 4 -> but not connected!"},
                                      {"error", "Exec amp.1 Gain 5: gone"}}));
}

// Unlike Output, which writes one line once the outcome is known, OutV writes its info line first.
// A failure therefore shows two lines, info and then error. An empty function is noticed before
// that, so its error line stands alone.
TEST(OutV, LogsBeforeTheCallAndReportsFailureAndAnEmptyFunction)
{
    struct Case
    {
        char const* title;
        std::function<bool()> fn;
        bool result;
        std::vector<std::pair<std::string, std::string>> lines;
    };
    Case const cases[] = {
        {"success", [] { return true; }, true, {{"info", "OutV acb.0 GlobalReset"}}},
        {"failure", [] { return false; }, false,
         {{"info", "OutV acb.0 GlobalReset"}, {"error", "OutV acb.0 GlobalReset failed"}}},
        {"empty", {}, false, {{"error", "OutV acb.0 GlobalReset disconnected"}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.title);
        LogLines logs;
        EXPECT_EQ(OutV("acb.0 GlobalReset", c.fn), c.result);
        EXPECT_EQ(logs.business(), lines(c.lines));
    }
}

// The info line is written before the call and so remains in the log when the function throws; the
// error line with the ExecV prefix follows it. The std::logic_error call comes after the log
// comparison, so nothing it logs can disturb the expected lines.
TEST(ExecV, TurnsPlatformExceptionsIntoFalseAndLetsOthersPass)
{
    LogLines logs;
    EXPECT_FALSE(ExecV("unit.0 Reset", [] () -> bool { TARVEL_THROW(tarvel::system::RuntimeError, "no link"); }));
    EXPECT_EQ(logs.business(), lines({{"info", "OutV unit.0 Reset"}, {"error", "ExecV unit.0 Reset: no link"}}));
    EXPECT_THROW(ExecV("unit.0 Reset", []() -> bool { throw std::logic_error("plain"); }), std::logic_error);
}

// Three calls give four lines: one info for the success, one error for the empty function, and an
// info followed by an error for the function that throws. As with VExec, returning at all counts
// as success.
TEST(VExecV, CountsAReturningFunctionAsSuccessAndReportsAnEmptyOneAsDisconnected)
{
    LogLines logs;
    bool called = false;
    EXPECT_TRUE(VExecV("unit.0 Reset", [&] { called = true; }));
    EXPECT_TRUE(called);
    EXPECT_FALSE(VExecV("unit.0 Reset", {}));
    EXPECT_FALSE(VExecV("unit.0 Reset", [] { TARVEL_THROW(tarvel::system::RuntimeError, "no link"); }));
    EXPECT_EQ(logs.business(), lines({{"info", "OutV unit.0 Reset"},
                                      {"error", "OutV unit.0 Reset disconnected"},
                                      {"info", "OutV unit.0 Reset"},
                                      {"error", "ExecV unit.0 Reset: no link"}}));
}

// The size is an exclusive bound: index 2 of three elements passes and index 3 is refused with
// "3>=3". A refusal writes one error line naming the caller's text, and an accepted index writes
// none. An empty container refuses even index 0.
TEST(CheckIndex, AcceptsIndexesBelowTheSizeOfVectorsAndArraysAlike)
{
    LogLines logs;
    std::vector<int> const three{1, 2, 3};
    std::array<std::uint64_t, 8> const eight{};
    EXPECT_TRUE(checkIndex("ConfigureRfPathHw", 2, three));
    EXPECT_FALSE(checkIndex("ConfigureRfPathHw", 3, three));
    EXPECT_TRUE(checkIndex("amp.1 SetPotis", 7, eight));
    EXPECT_FALSE(checkIndex("amp.1 SetPotis", 8, eight));
    EXPECT_FALSE(checkIndex("empty", 0, std::vector<unsigned>{}));
    // The element type plays no part, only the number of elements: two structs accept index 1 and
    // refuse 2.
    std::vector<tarvel::vop::vtx::structs::DeviceAndNumber> const groups{{0, 0}, {1, 0}};
    EXPECT_TRUE(checkIndex("SelectRfPathGroup", 1, groups));
    EXPECT_FALSE(checkIndex("SelectRfPathGroup", 2, groups));
    EXPECT_EQ(logs.business(), lines({{"error", "checkIndex ConfigureRfPathHw: index 3>=3"},
                                      {"error", "checkIndex amp.1 SetPotis: index 8>=8"},
                                      {"error", "checkIndex empty: index 0>=0"},
                                      {"error", "checkIndex SelectRfPathGroup: index 2>=2"}}));
}

} // namespace
} // namespace businesslogic::vtx::test
