// The module and amplifier templates on fake boards and the product clock:
// identity texts, the service entries of the repetition counters, the
// operating state with its logbook codes, and the checks of measured values.

#include "unit/hw/amps/Amp.h"

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/FakeAmpBoards.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kit/RecordingLogbook.h"
#include "lgb/Entry.h"
#include "lgb/code/Codes.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::OpStateAmpOut;

// Runs the amplifier template against a scripted fake board and compares what it leaves behind:
// answers, logbook entries, log lines and calls on the board. The fixture hands the module its
// board and the functions of a recording logbook, so each entry a test expects has passed through
// the template's own formatting. Checks that wait are timed on the manual clock, which the tests
// read before and after to see how long a check took. This constant stands in a range as the
// missing lower limit.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

/// The amplifier template over an FG main board with every step of the
/// final class left empty: what is tested is the template's part.
class TemplateAmp final : public Amp<IAmpMainFg, hw::IMainAmpFg>
{
public:
    using Amp::Amp;
    using Amp::timeoutChecker;

    bool init() override { return true; }
    void reset() override {}
    bool checkTemperatures(ILimitsTempGet const&) override { return true; }
    bool checkVoltages() override { return true; }
    double temperatureAverage() override { return 0.0; }
    double temperatureMax() override { return 0.0; }
    bool checkCurrents(bool, ILimitsCurrentGet const&) override { return true; }
    bool checkGpios() override { return true; }
    bool onStep2SetConstBiasCurrents(BiasCurrents const&) override { return true; }
    bool onStep2CheckVoltages(TimePoint const&) override { return true; }
    bool onStep2CheckBeforeVoltage(TimePoint const&) override { return true; }
    bool onStep2SetProtectionThresholds(BiasCurrents const&) override { return true; }
    bool onStep1SetRfControlGateVoltage() override { return true; }
    bool onStep2SetVoltage() override { return true; }
    void onStep2CheckAfterVoltageMin(TimePoint const&) override {}
    // The one bool step that answers false: it asks whether all checks failed, so false is the
    // undisturbed answer here, while the other bool steps answer true.
    bool onStep2AllChecksAfterVoltageMinFailed() const override { return false; }
    bool onStep2CheckAfterVoltageMax(TimePoint const&) override { return true; }
    void onStep2CheckGateCurrents() override {}
    bool onStep2SetBiasPercent(unsigned) override { return true; }
    bool onStep2SetPower() override { return true; }
    bool offStep2SetOff() override { return true; }
    bool offStep2SetConstBiasCurrents0() override { return true; }
    bool offStep2SetVoltageOff() override { return true; }
    bool offStep2CheckVoltages(TimePoint const&) override { return true; }
    bool offStep3SetRfControlGateVoltageOff() override { return true; }
    std::set<unsigned int> biasCurrentCalibration() override { return {}; }
};

// Renders the recorded entries in the order they were written, so comparing the result checks
// their number, order and text at once. It does not empty the logbook; a test with several rounds
// has to call clear() itself between them.
std::vector<std::string> written(RecordingLogbook const& logbook)
{
    std::vector<std::string> texts;
    for (lgb::Entry const& entry : logbook.entries()) {
        texts.push_back(lgb::entryStr(entry));
    }
    return texts;
}

// Googletest builds a new fixture for each test, so no entry or scripted answer carries over. The
// order of the members matters: the amplifier is built from the board and the logbook and must
// come after both, and it is destroyed before them.
struct AmpTemplate : ::testing::Test
{
    // Declared first, so the manual clock is in place before the board and the amplifier are built
    // and is still there when they are destroyed.
    ManualTime time;
    RecordingLogbook logbook;
    FakeMainAmpFg board{{0, 2}};
    TemplateAmp amp{board, logbook.functions()};
};

// The type is changed after the module was built, so a module that kept its identity text from
// construction would fail the second half.
TEST_F(AmpTemplate, IdentifiesItselfByTheBoardsTypeAndSlot)
{
    FakeMainAmpFg other({1, 3});
    TemplateAmp const module(other, logbook.functions());
    EXPECT_EQ(module.idStr(), "mainAmpFG.1.3");
    EXPECT_EQ(module.type(), AmpType::mainAmpFG);
    // Compares the two addresses in memory rather than bus and slot, so a module answering with an
    // equal copy would fail.
    EXPECT_EQ(&module.addr(), &other.addr()) << "the board's own address";

    other.setType(AmpType::preAmpF);
    EXPECT_EQ(module.idStr(), "preAmpF.1.3") << "asked of the board each time";
    EXPECT_EQ(module.type(), AmpType::preAmpF);
}

// The text goes in without an identifier and comes out with "mainAmpFG.1.3 " in front, so the
// function itself must add it.
TEST_F(AmpTemplate, TheRepetitionFunctionWritesServiceEntriesStartingWithTheIdentifier)
{
    FakeMainAmpFg other({1, 3});
    TemplateAmp module(other, logbook.functions());
    helper::CheckRepetition counter(2, module.repetition());
    std::string text = "vddMon=25.0V is > max(24.0V)";
    counter.onNextResult(false, text, true);
    // Called directly, without the counter: the entry has no "counter=" part, which shows that
    // this part comes from CheckRepetition and not from the module's function.
    module.repetition()(lgb::code::WService(), "p3v5Mon=3.0V");

    EXPECT_EQ(written(logbook), (std::vector<std::string>{
                                    R"(E "mainAmpFG.1.3 vddMon=25.0V is > max(24.0V) counter=1")",
                                    R"(W "mainAmpFG.1.3 p3v5Mon=3.0V")",
                                }));
}

// An accepted request writes no entry and answers true. A refused one answers the opposite of the
// error flag, and the flag changes the code for standby alone: E12 with it, W12 without. A refused
// biasCurrentCal writes no entry but still logs an error line.
TEST_F(AmpTemplate, OpStateWritesTheCodeOfTheRequestedStateAndAnswersByTheErrorFlag)
{
    struct Row
    {
        OpStateAmpOut state;
        char const* name;
        bool isError;
        bool boardAnswer;
        // Null means that no entry is expected.
        char const* entry;
        bool answer;
    };
    std::vector<Row> const rows{
        {OpStateAmpOut::off, "0(off)", true, false, "E10", false},
        {OpStateAmpOut::off, "0(off)", false, false, "E10", true},
        {OpStateAmpOut::standby, "1(standby)", true, false, "E12", false},
        {OpStateAmpOut::standby, "1(standby)", false, false, "W12", true},
        {OpStateAmpOut::operate, "2(operate)", true, false, "E13", false},
        {OpStateAmpOut::operate, "2(operate)", false, false, "E13", true},
        {OpStateAmpOut::biasCurrentCal, "3(biasCurrentCal)", true, false, nullptr, false},
        {OpStateAmpOut::biasCurrentCal, "3(biasCurrentCal)", false, false, nullptr, true},
        {OpStateAmpOut::operate, "2(operate)", true, true, nullptr, true},
        {OpStateAmpOut::standby, "1(standby)", false, true, nullptr, true},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(std::string(row.name) + (row.isError ? " error" : " no error") +
                     (row.boardAnswer ? " accepted" : " refused"));
        // Created anew for each row, so the lines of earlier rows are not compared again. The
        // logbook and the board's call log are shared by all rows and are cleared for the same
        // reason.
        LogLines logs;
        logbook.clear();
        board.log().clear();
        board.answer("opState", row.boardAnswer);

        EXPECT_EQ(amp.opState(row.state, row.isError), row.answer);
        // The null case needs its own branch, because a std::string must not be built from a null
        // pointer.
        std::vector<std::string> const entries =
            row.entry == nullptr ? std::vector<std::string>{}
                                 : std::vector<std::string>{std::string(row.entry) + R"( {"bus":0,"module":2})"};
        EXPECT_EQ(written(logbook), entries);
        std::string const stateName(row.name);
        // Cuts the enumerator out of the log name: "0(off)" has 6 characters, so 3 are taken from
        // index 2, giving "off". This works for one-digit state numbers only.
        std::string const enumerator = stateName.substr(2, stateName.size() - 3);
        EXPECT_EQ(board.calls(), std::vector<std::string>{"opState(" + enumerator + ")"});
        std::string const line = "Output mainAmpFG.0.2:opState " + stateName;
        if (row.boardAnswer) {
            EXPECT_EQ(logs.texts("info"), std::vector<std::string>{line});
            EXPECT_EQ(board.opState(), row.state);
        } else {
            EXPECT_EQ(logs.texts("error"), std::vector<std::string>{line + " failed"});
        }
    }
}

TEST_F(AmpTemplate, RepetitionChecksFormatTemperaturesVoltagesAndCurrentsWithTheirUnits)
{
    helper::CheckRepetition counter(0, amp.repetition());
    // Builds a list with one range without a lower limit, so the expected texts name only the
    // maximum of 10.0. The same code fills both code fields, so the entry has that code whichever
    // field is used.
    auto const check = [&](std::string const& name, double value, lgb::code::Code const& code) {
        return std::vector<hw::ToCheckRangeRepetition>{
            {{{{name, nan, 10.0}, code, code}, [value] { return std::optional<double>(value); }}, counter}};
    };
    // The answer follows the code, not just the value: all three values exceed 10.0, yet the check
    // with W287 answers true and those with E1 and E306 answer false.
    EXPECT_FALSE(amp.checkTemps(check("pas[0]", 101.5, lgb::code::E1())));
    // Without the reset the next failure would continue the count, and its text would no longer
    // end in "counter=1".
    counter.reset();
    // 24.04 is written as 24.0V, since the entries round to one decimal.
    EXPECT_TRUE(amp.checkVolts(check("p5FiltMon", 24.04, lgb::code::W287())));
    counter.reset();
    EXPECT_FALSE(amp.checkCurrs(check("d1Hmc998Mon", 2500.0, lgb::code::E306())));

    // Ends inside the open quote of the service text; each expected entry continues it and closes
    // quote and brace.
    std::string const address = R"({"bus":0,"module":2,"service":")";
    EXPECT_EQ(written(logbook), (std::vector<std::string>{
                                    "E1 " + address + R"(pas[0]=101.5'C is > max(10.0'C) counter=1"})",
                                    "W287 " + address + R"(p5FiltMon=24.0V is > max(10.0V) counter=1"})",
                                    "E306 " + address + R"(d1Hmc998Mon=2500.0mA is > max(10.0mA) counter=1"})",
                                }));
}

/// A range that settles to `settled` volts at `settleAt` (from the start on
/// the product clock), and reads `before` until then.
hw::ToCheckRange settlingRange(std::string const& name, double min, double max, lgb::code::Code const& code,
                               double before, double settled, std::chrono::steady_clock::time_point settleAt)
{
    // The reader copies its parameters, as it is called after this function has returned. It asks
    // the clock on each call, and a reading taken exactly at settleAt already gives the settled
    // value.
    return {{{name, min, max}, code, code},
            [=] { return std::optional<double>(monotonicNow() >= settleAt ? settled : before); }};
}

TEST_F(AmpTemplate, VoltagesByTimeWithOneRowSufficingPassWhenOneRowPassesAndWriteEveryOtherRow)
{
    auto const start = time.now();
    auto const deadline = start + 100ms;
    // The first row settles at 250 ms, 150 ms after the deadline, and still passes because the
    // check goes on reading for an added time after the deadline. The other two stay at 0.0 V,
    // below their minimum.
    std::vector<hw::ToCheckRange> const rows{
        settlingRange("vddMon", 20.0, 24.0, lgb::code::E312(), 0.0, 21.0, start + 250ms),
        settlingRange("vddSwMon", 20.0, 24.0, lgb::code::W296(), 0.0, 0.0, start),
        settlingRange("preMon", 14.0, 16.0, lgb::code::E297(), 0.0, 0.0, start),
    };
    LogLines logs;
    // With false as last argument one passing row is enough, so even the failing row with the
    // error code E297 leaves the answer true.
    EXPECT_TRUE(amp.checkVoltagesByTime(deadline, rows, false));

    std::string const address = R"({"bus":0,"module":2,"service":")";
    // The raw strings need the longer delimiter because the text itself contains a bracket
    // followed by a quote, which would end a plain one.
    EXPECT_EQ(written(logbook), (std::vector<std::string>{
                                    "W296 " + address + R"-(vddSwMon=0.0V is < min(20.0V)"})-",
                                    "E297 " + address + R"-(preMon=0.0V is < min(14.0V)"})-",
                                }))
        << "the first row settles in time, the two others are written after their time limits";
    EXPECT_EQ(logs.count("src/unit/hw/amps/Amp:checkVoltagesSingleOk 1"), 1u);
    EXPECT_GE(time.now(), deadline + helper::TimeoutChecker::DEFAULT_ADD_TIME) << "the last rows waited out the limit";
}

TEST_F(AmpTemplate, VoltagesByTimeWithOneRowSufficingFailWithoutAnyPassingRow)
{
    LogLines logs;
    // No row means no passing row, so the answer is false and not true by default.
    EXPECT_FALSE(amp.checkVoltagesByTime(time.now(), {}, false)) << "an empty list";
    EXPECT_EQ(logs.count("src/unit/hw/amps/Amp:checkVoltagesSingleOk 0"), 1u);

    std::vector<hw::ToCheckRange> const rows{
        settlingRange("vddMon", 20.0, 24.0, lgb::code::W302(), 0.0, 0.0, time.now()),
        settlingRange("vddSwMon", 20.0, 24.0, lgb::code::W296(), 0.0, 0.0, time.now()),
    };
    EXPECT_FALSE(amp.checkVoltagesByTime(time.now(), rows, false)) << "failing warning rows do not pass";
    EXPECT_EQ(written(logbook).size(), 2u);
}

TEST_F(AmpTemplate, VoltagesByTimeWithAllRowsFailOnlyForAnErrorCode)
{
    auto const start = time.now();
    // The first row settles 150 ms after the deadline, within the added time. The second stays at
    // 0.0 V, above its maximum of -4.5 V, and is written, but its warning code does not make the
    // whole check fail.
    std::vector<hw::ToCheckRange> const warningOnly{
        settlingRange("vddMon", 20.0, 24.0, lgb::code::E312(), 0.0, 22.0, start + 150ms),
        settlingRange("m5FiltMon", -5.5, -4.5, lgb::code::W7(), 0.0, 0.0, start),
    };
    EXPECT_TRUE(amp.checkVoltagesByTime(start, warningOnly, true));
    EXPECT_EQ(written(logbook), std::vector<std::string>{
                                    R"-(W7 {"bus":0,"module":2,"service":"m5FiltMon=0.0V is > max(-4.5V)"})-"});

    logbook.clear();
    std::vector<hw::ToCheckRange> const withError{
        settlingRange("preMon", 14.0, 16.0, lgb::code::E297(), 0.0, 0.0, start),
    };
    // The deadline is taken from the clock again, because the check before has moved it on past
    // start.
    EXPECT_FALSE(amp.checkVoltagesByTime(time.now(), withError, true));
    EXPECT_EQ(written(logbook).size(), 1u);
}

TEST_F(AmpTemplate, ReadingsScheduledOnTheBoardSettleAWaitingCheckOnTheProductClock)
{
    using tarvel::vop::vtx::structs::fg::MainAmpVoltage;
    auto const start = time.now();
    board.at(start + 120ms, [this] { board.inputs().volt(MainAmpVoltage{.vddMon = 22.0}); });
    std::vector<hw::ToCheckRange> const rows{
        {{{"vddMon", 20.0, 24.0}, lgb::code::E312(), lgb::code::E312()},
         [this]() -> std::optional<double> {
             // The board has no reading until the scheduled one arrives; the empty optional then
             // keeps the row waiting instead of being judged as a value.
             auto const reading = board.in().volt().value();
             return reading ? std::optional<double>(reading->vddMon) : std::nullopt;
         }},
    };
    auto const realStart = std::chrono::steady_clock::now();
    EXPECT_TRUE(amp.checkVoltagesByTime(start, rows, true));
    EXPECT_TRUE(written(logbook).empty());
    // Exact equality holds because 120 ms is a whole number of slices, so a slice ends just when
    // the reading arrives.
    EXPECT_EQ(time.now() - start, 120ms) << "six slices of 20 ms";
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 2s) << "no real waiting";
}

TEST_F(AmpTemplate, EachModuleHasItsOwnLogbookAndTimeOutChecker)
{
    FakeMainAmpFg otherBoard({1, 0});
    TemplateAmp other(otherBoard, logbook.functions());
    EXPECT_NE(&other.timeoutChecker(), &amp.timeoutChecker());

    // Both boards have to refuse, since an accepted state writes no entry to tell the modules
    // apart by. Both modules write to the same logbook, and bus and module in the entry show which
    // one wrote.
    board.answer("opState", false);
    otherBoard.answer("opState", false);
    amp.opState(OpStateAmpOut::off, true);
    other.opState(OpStateAmpOut::operate, true);
    EXPECT_EQ(written(logbook), (std::vector<std::string>{R"(E10 {"bus":0,"module":2})",
                                                          R"(E13 {"bus":1,"module":0})"}));
}

} // namespace
} // namespace businesslogic::vtx::test
