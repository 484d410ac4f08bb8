// The FG main amplifier's share of the RF on and off sequences on a fake
// board and the product's test clock: the time-limited supply checks of each
// step (readings scheduled on the clock, so every edge of a time limit is
// exact), the tracking and gate-current tests, the bias currents with the RF
// inhibit lifted around them, the single outputs with their logbook codes,
// and the board calls of a whole switching on and off.

#include "unit/hw/amps/fg/AmpMainFg.h"

#include <array>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helper/TimeoutChecker.h"
#include "kit/FakeAmpBoards.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kit/RecordingLogbook.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::structs::fg::MainAmpDrivers;
using tarvel::vop::vtx::structs::fg::MainAmpTransistors;
using tarvel::vop::vtx::structs::fg::MainAmpVoltage;
using TimePoint = std::chrono::steady_clock::time_point;

// How long a supply check goes on trying after its deadline. The tests put late readings 150 ms
// and 250 ms after a deadline to land on either side of this limit, so both numbers have to be
// looked at again when the constant changes.
constexpr auto timeLimit = helper::TimeoutChecker::DEFAULT_ADD_TIME;
// Stands in for a gate current without a usable value; any ordering comparison with it is false.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

/// A logbook entry of the module at slot 0.2 with its text.
std::string entry(std::string const& code, std::string const& text)
{
    // The raw string supplies the quotes and braces: "E7" with "m5FiltMon not available" becomes
    // E7 {"bus":0,"module":2,"service":"m5FiltMon not available"}. The text goes in unescaped, so
    // a quote inside it would end up in the expected string as it stands.
    return code + R"( {"bus":0,"module":2,"service":")" + text + R"("})";
}

/// The supplies before Vdd is switched on: the filtered ones at their
/// nominal values, Vdd, the pre-supply and the switched supply at 0 V.
MainAmpVoltage vddOff()
{
    // Starting from readings in range keeps the filtered supplies passing, so a test that changes
    // one field sees the entry of that field alone.
    MainAmpVoltage volts = fgMainVoltagesInRange();
    volts.vddMon = 0.0;
    volts.vddSwMon = 0.0;
    volts.preMon = 0.0;
    return volts;
}

// One module on one fake board with its own logbook and clock. Tests set or schedule a reading,
// call a step, then compare the step's answer with the logbook texts, the board's call log and the
// time that has passed.
struct AmpMainFgStepsTest : ::testing::Test
{
    AmpMainFgStepsTest() { time.openMinuteGates(); }

    /// The reading from now on.
    void reading(std::optional<MainAmpVoltage> volts) { board.inputs().volt(std::move(volts)); }

    /// The reading from `when` on.
    void readingAt(TimePoint when, std::optional<MainAmpVoltage> volts)
    {
        // The reading is captured by value because the lambda runs later, when the check under
        // test moves the clock on; by then the caller's variable may hold something else. The step
        // finds the new value at one of its further attempts.
        board.at(when, [this, volts] { board.inputs().volt(volts); });
    }

    // Members are built in this order and destroyed in reverse, so the clock is there before the
    // board and the module and outlives both.
    ManualTime time;
    RecordingLogbook logbook;
    // The address 0.2 is what appears as bus 0 and module 2 in the logbook entries and as
    // mainAmpFG.0.2 in the log lines.
    FakeMainAmpFg board{{0, 2}};
    /// The RF inhibit goes into the board's call log, so its order against
    /// the board's commands shows.
    AmpCallbacks callbacks{logbook.functions(), [this](bool inhibit) {
                               board.log().add(board.addr(), inhibit ? "rfInhibit(true)" : "rfInhibit(false)");
                               return rfInhibitAnswer;
                           }};
    // Declared after the callbacks that use it, which is fine because the lambda reads it through
    // `this` at the moment of the call. A test can therefore change the answer after the module
    // has been built.
    bool rfInhibitAnswer = true;
    // Comes last, so the board and the callbacks exist when the module is built and are still
    // there when it is destroyed.
    AmpMainFg amp{board, callbacks};
};

// ---- the time-limited supply checks

TEST_F(AmpMainFgStepsTest, TheFilteredSuppliesPassAtTheirLimitsAndEachOutsideWritesItsCode)
{
    // The member pointer lets one table drive the minimum, the maximum and the outside value of a
    // supply. For the negative supplies the minimum is the value further from zero: -3.1 V lies
    // above the maximum of -3.2 V.
    struct Row
    {
        char const* name;
        double MainAmpVoltage::*field;
        double min;
        double max;
        double outside;
        char const* code;
        char const* text;
    };
    // The outside values alternate between below the minimum and above the maximum, so both
    // wordings of the entry are covered. The order of the rows is also the order in which the step
    // writes its entries.
    std::vector<Row> const rows{
        {"m5FiltMon", &MainAmpVoltage::m5FiltMon, -5.5, -4.5, -5.6, "E7", "m5FiltMon=-5.6V is < min(-5.5V)"},
        {"m3v5FiltMon", &MainAmpVoltage::m3v5FiltMon, -3.8, -3.2, -3.1, "E294", "m3v5FiltMon=-3.1V is > max(-3.2V)"},
        {"p5FiltMon", &MainAmpVoltage::p5FiltMon, 4.5, 5.5, 4.4, "E287", "p5FiltMon=4.4V is < min(4.5V)"},
        {"p3v5Mon", &MainAmpVoltage::p3v5Mon, 3.2, 3.8, 3.9, "E286", "p3v5Mon=3.9V is > max(3.8V)"},
    };
    // All four supplies are moved to the same end of their windows together, so one passing call
    // shows that the limit itself counts as inside for each of them.
    MainAmpVoltage atMin = vddOff();
    MainAmpVoltage atMax = vddOff();
    for (Row const& row : rows) {
        atMin.*row.field = row.min;
        atMax.*row.field = row.max;
    }
    for (MainAmpVoltage const& volts : {atMin, atMax}) {
        reading(volts);
        auto const start = time.now();
        // The deadline lies 1600 ms ahead, yet the clock must not have moved when the step
        // returns: a pass ends the waiting at once.
        EXPECT_TRUE(amp.onStep2CheckVoltages(start + 1600ms));
        EXPECT_EQ(time.now(), start) << "passed at the first attempt";
    }
    EXPECT_TRUE(logbook.texts().empty());

    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        MainAmpVoltage outside = vddOff();
        outside.*row.field = row.outside;

        // Reaching the window 150 ms after the deadline is in time.
        reading(outside);
        auto deadline = time.now() + 1600ms;
        // The check keeps trying past the deadline until the time limit is used up, so a supply
        // that settles 150 ms late still passes and leaves no entry.
        readingAt(deadline + 150ms, vddOff());
        EXPECT_TRUE(amp.onStep2CheckVoltages(deadline));
        EXPECT_TRUE(logbook.texts().empty());

        // Still outside 250 ms after it: the row's code, after the limit.
        reading(outside);
        deadline = time.now() + 1600ms;
        // The supply recovers here as well, but after the limit. The entry shows the last value
        // seen, not the recovered one.
        readingAt(deadline + 250ms, vddOff());
        EXPECT_FALSE(amp.onStep2CheckVoltages(deadline));
        EXPECT_EQ(logbook.texts(), std::vector<std::string>{entry(row.code, row.text)});
        // A failing check must use its whole time before it writes the code; giving up sooner
        // would report a supply that is merely slow.
        EXPECT_GE(time.now(), deadline + timeLimit);
        logbook.clear();
        // The recovery scheduled for 250 ms after the deadline may still be waiting when the check
        // gives up. Moving the clock on and applying it here keeps it from replacing the reading
        // of the next row.
        time.advance(100ms);
        board.applyDue();
        EXPECT_EQ(board.pending(), 0u);
    }
}

// No reading was ever set. The step goes through its four rows instead of stopping at the first
// failure, so the logbook names each supply that could not be judged.
TEST_F(AmpMainFgStepsTest, WithoutAReadingEachRowIsWrittenAsNotAvailableWithItsCode)
{
    EXPECT_FALSE(amp.onStep2CheckVoltages(time.now() + 1600ms));
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{
                                   entry("E7", "m5FiltMon not available"),
                                   entry("E294", "m3v5FiltMon not available"),
                                   entry("E287", "p5FiltMon not available"),
                                   entry("E286", "p3v5Mon not available"),
                               }));
}

TEST_F(AmpMainFgStepsTest, EveryRowWaitsOnlyUntilTheSameLimitAfterTheDeadline)
{
    // The first row waits out the limit; the second then gets one attempt,
    // which sees a value that arrived 150 ms after the deadline but not one
    // arriving at 250 ms.
    MainAmpVoltage volts = vddOff();
    // 0.0 V is above the maximum of -4.5 V, and no later reading corrects it, so this supply uses
    // up the limit in both rounds.
    volts.m5FiltMon = 0.0;
    volts.p3v5Mon = 0.0;
    reading(volts);
    auto const deadline = time.now() + 1600ms;
    // Corrects p3v5Mon alone. E7 is thus expected both times, and the presence of E286 tells
    // whether the last row's attempt saw 3.5 V, which is inside 3.2 V to 3.8 V.
    MainAmpVoltage later = volts;
    later.p3v5Mon = 3.5;
    readingAt(deadline + 150ms, later);
    EXPECT_FALSE(amp.onStep2CheckVoltages(deadline));
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{entry("E7", "m5FiltMon=0.0V is > max(-4.5V)")});

    logbook.clear();
    reading(volts);
    auto const second = time.now() + 1600ms;
    // At 250 ms the correction comes after the shared limit. If the last row were given a fresh
    // limit of its own, it would still be trying at that time and E286 would be missing.
    readingAt(second + 250ms, later);
    EXPECT_FALSE(amp.onStep2CheckVoltages(second));
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{entry("E7", "m5FiltMon=0.0V is > max(-4.5V)"),
                                                         entry("E286", "p3v5Mon=0.0V is < min(3.2V)")}));
    EXPECT_LT(time.now(), second + timeLimit + 100ms) << "the second row did not wait again";
}

// The two supplies differ in weight here. Vdd above 24.0 V means the step fails, while a switched
// supply above 1.0 V is written as a warning and the step still answers true. Both have a maximum
// and no minimum, since 0 V is what is expected before switching on.
TEST_F(AmpMainFgStepsTest, BeforeVddOnTheSwitchedSupplyIsAWarningAndVddAnError)
{
    MainAmpVoltage volts = vddOff();
    volts.vddSwMon = 1.5;
    reading(volts);
    // The warning takes as long as an error would: the switched supply is tried until the limit
    // after this deadline before W295 is written.
    auto deadline = time.now() + 5s;
    EXPECT_TRUE(amp.onStep2CheckBeforeVoltage(deadline));
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{entry("W295", "vddSwMon=1.5V is > max(1.0V)")});
    EXPECT_GE(time.now(), deadline + timeLimit) << "written after the time limit";

    logbook.clear();
    volts = vddOff();
    volts.vddMon = 25.0;
    reading(volts);
    EXPECT_FALSE(amp.onStep2CheckBeforeVoltage(time.now() + 5s));
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{entry("E202", "vddMon=25.0V is > max(24.0V)")});

    logbook.clear();
    // Exactly 24.0 V and 1.0 V, the two maxima, count as inside.
    volts.vddMon = 24.0;
    volts.vddSwMon = 1.0;
    reading(volts);
    EXPECT_TRUE(amp.onStep2CheckBeforeVoltage(time.now() + 5s));
    EXPECT_TRUE(logbook.texts().empty()) << "both at their maxima";
}

// The minimum check has no return value. It writes a warning for each supply below its minimum and
// leaves the verdict in a flag, which onStep2AllChecksAfterVoltageMinFailed returns; the flag is
// true when none of the three supplies got there.
TEST_F(AmpMainFgStepsTest, AfterVddOnOneSupplyReachingItsMinimumIsEnough)
{
    MainAmpVoltage volts = vddOff();
    // 14.0 V is exactly the minimum of the pre-supply. This one pass is enough to keep the flag
    // false although the other two supplies are at 0 V.
    volts.preMon = 14.0;
    reading(volts);
    amp.onStep2CheckAfterVoltageMin(time.now() + 100ms);
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{entry("W202", "vddMon=0.0V is < min(20.0V)"),
                                                         entry("W296", "vddSwMon=0.0V is < min(20.0V)")}));
    EXPECT_FALSE(amp.onStep2AllChecksAfterVoltageMinFailed());

    logbook.clear();
    reading(vddOff());
    amp.onStep2CheckAfterVoltageMin(time.now() + 100ms);
    EXPECT_EQ(logbook.texts().size(), 3u);
    EXPECT_TRUE(amp.onStep2AllChecksAfterVoltageMinFailed());
    // The module's reset does not touch the flag; it takes another run of the minimum check to
    // replace it, as the last part of this test shows. A caller has to read it after that check
    // and not rely on a reset in between.
    amp.reset();
    EXPECT_TRUE(amp.onStep2AllChecksAfterVoltageMinFailed()) << "reset leaves the flag";

    // One row after the other: the switched supply, arriving 150 ms after
    // the deadline, is seen by its single attempt after the first two rows
    // waited out the limit.
    logbook.clear();
    reading(vddOff());
    auto const deadline = time.now() + 100ms;
    volts = vddOff();
    // 27.0 V is above the minimum of 20.0 V, so W296 is missing and the flag goes back to false.
    volts.vddSwMon = 27.0;
    readingAt(deadline + 150ms, volts);
    amp.onStep2CheckAfterVoltageMin(deadline);
    EXPECT_FALSE(amp.onStep2AllChecksAfterVoltageMinFailed());
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{entry("W202", "vddMon=0.0V is < min(20.0V)"),
                                                         entry("W226", "preMon=0.0V is < min(14.0V)")}));
}

// The maximum check has two parts in a fixed order: first the pre-supply against 16.0 V, then the
// test whether the switched supply follows Vdd. A failure of the first part ends the step with
// false.
TEST_F(AmpMainFgStepsTest, APreSupplyAboveItsMaximumFailsWithoutTheTrackingTest)
{
    LogLines logs;
    MainAmpVoltage volts = fgMainVoltagesInRange();
    volts.preMon = 16.5;
    // With Vdd at 28 V this value would fail the tracking test too, so a missing W298 proves that
    // the test was not run and did not merely pass.
    volts.vddSwMon = 0.0;
    reading(volts);
    EXPECT_FALSE(amp.onStep2CheckAfterVoltageMax(time.now() + 100ms));
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{entry("E297", "preMon=16.5V is > max(16.0V)")});
    for (std::string const& text : logs.texts()) {
        // This is the start of the line the tracking test logs at its attempts, as the next test
        // shows. Its absence confirms that no attempt took place.
        EXPECT_EQ(text.find("AmpMainFg:operator()"), std::string::npos) << text;
    }
}

TEST_F(AmpMainFgStepsTest, ASwitchedSupplyThatDoesNotFollowVddIsOnlyAWarning)
{
    LogLines logs;
    MainAmpVoltage volts = fgMainVoltagesInRange();
    // Vdd reads 28 V and the accepted range is 0.5 V to either side of it, 27.5 V to 28.5 V, so
    // 27.4 V misses it by 0.1 V.
    volts.vddSwMon = 27.4;
    reading(volts);
    auto const deadline = time.now() + 100ms;
    // The answer stays true: a switched supply that lags behind leaves W298 in the logbook but
    // does not stop the switching on.
    EXPECT_TRUE(amp.onStep2CheckAfterVoltageMax(deadline));
    EXPECT_EQ(logbook.texts(),
              std::vector<std::string>{entry("W298", "vddSwMon=27.4V out of range(27.5V..28.5V)")});
    EXPECT_GE(time.now(), deadline + timeLimit);
    // At least one line, not exactly one, because the test is repeated until the limit and may log
    // each attempt.
    EXPECT_GE(logs.count("src/unit/hw/amps/fg/AmpMainFg:operator() vddSwMon=27.4 vddMon=28"), 1u);

    // Following within the limit after the deadline: nothing.
    logbook.clear();
    reading(volts);
    auto const second = time.now() + 100ms;
    // 28.5 V is the upper edge of the range and passes, here 150 ms after the deadline.
    volts.vddSwMon = 28.5;
    readingAt(second + 150ms, volts);
    EXPECT_TRUE(amp.onStep2CheckAfterVoltageMax(second));
    EXPECT_TRUE(logbook.texts().empty());

    // The reading gone after the pre-supply passed.
    volts.vddSwMon = 0.0;
    reading(volts);
    // The pre-supply passes at the first attempt while the reading is still there. The tracking
    // test then fails at 0.0 V and goes on trying, and the reading disappears 20 ms later. The
    // entry follows the last attempt, so it says that the voltages are not available and gives no
    // value.
    readingAt(time.now() + 20ms, std::nullopt);
    EXPECT_TRUE(amp.onStep2CheckAfterVoltageMax(time.now() + 100ms));
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{entry("W298", "voltages not available")});
}

// The weights are the reverse of those before switching on. After switching off, Vdd above 3.0 V
// is a warning with a true answer, while a switched supply above 3.0 V is an error with a false
// one.
TEST_F(AmpMainFgStepsTest, AfterVddOffVddIsAWarningAndTheSwitchedSupplyAnError)
{
    MainAmpVoltage volts = vddOff();
    volts.vddMon = 3.1;
    reading(volts);
    auto const deadline = time.now() + 10s;
    EXPECT_TRUE(amp.offStep2CheckVoltages(deadline));
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{entry("W217", "vddMon=3.1V is > max(3.0V)")});
    EXPECT_GE(time.now(), deadline + timeLimit);

    logbook.clear();
    volts = vddOff();
    volts.vddSwMon = 3.1;
    reading(volts);
    EXPECT_FALSE(amp.offStep2CheckVoltages(time.now() + 10s));
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{entry("E295", "vddSwMon=3.1V is > max(3.0V)")});

    // Settling within the ten seconds.
    logbook.clear();
    // Both supplies start fully on and drop two seconds before the deadline. The step has to wait
    // for them and must not write anything about the high values it saw on the way.
    volts.vddMon = 28.0;
    volts.vddSwMon = 28.0;
    reading(volts);
    auto const settling = time.now() + 10s;
    readingAt(settling - 2s, vddOff());
    EXPECT_TRUE(amp.offStep2CheckVoltages(settling));
    EXPECT_TRUE(logbook.texts().empty());
}

// ---- gate currents

TEST_F(AmpMainFgStepsTest, GateCurrentsOutsideTheirWindowAreOneWarningNamingEach)
{
    // This check takes no deadline and returns nothing. Its outcome can be seen in the logbook
    // alone, so even a missing reading does not hold up the sequence.
    amp.onStep2CheckGateCurrents();
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{entry("W97", "transistors not available")});

    logbook.clear();
    MainAmpTransistors transistors = fgMainTransistorsInRange();
    board.inputs().transistor(transistors);
    amp.onStep2CheckGateCurrents();
    EXPECT_TRUE(logbook.texts().empty()) << "all at 0.0 mA";

    // -2.0 mA and 5.0 mA are the limits themselves and pass. NaN is neither below the one nor
    // above the other, so a test for being outside lets it through.
    transistors.pas[0].gate.current = -2.0;
    transistors.pas[1].gate.current = 5.0;
    transistors.pas[2].gate.current = nan;
    board.inputs().transistor(transistors);
    amp.onStep2CheckGateCurrents();
    EXPECT_TRUE(logbook.texts().empty()) << "both limits inside, NaN passes";

    // The three earlier values stay in the structure and must not be named again. The new ones
    // miss the window on opposite sides, 7.1 mA above 5.0 mA and -2.5 mA below -2.0 mA, and share
    // one W97 entry with the driver after the transistors.
    transistors.pas[3].gate.current = 7.1;
    transistors.drv.gate.current = -2.5;
    board.inputs().transistor(transistors);
    amp.onStep2CheckGateCurrents();
    EXPECT_EQ(logbook.texts(),
              std::vector<std::string>{entry("W97", "pa3(7.1mA) drv(-2.5mA) out of range(-2.0mA..5.0mA)")});
}

// ---- bias currents

TEST_F(AmpMainFgStepsTest, TheBiasPercentOfEachMaximumIsSentThenStandby)
{
    // The expected values are the percentage of each maximum: 40 % of 4000 mA is 1600 mA, and 40 %
    // of the pre-driver's 500 mA is 200 mA.
    struct Row
    {
        unsigned percent;
        char const* transistors;
        char const* drivers;
    };
    std::vector<Row> const rows{
        {100, "{4000, 4000, 4000, 4000, 4000, 4000}", "drv: 4000 - preDrv: 500"},
        {40, "{1600, 1600, 1600, 1600, 1600, 1600}", "drv: 1600 - preDrv: 200"},
        {15, "{600, 600, 600, 600, 600, 600}", "drv: 600 - preDrv: 75"},
        {0, "{0, 0, 0, 0, 0, 0}", "drv: 0 - preDrv: 0"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.percent);
        board.log().clear();
        // The second argument decides how a refused current output is treated: true makes it an
        // error, false a warning.
        EXPECT_TRUE(amp.setBiasPercent(row.percent, true));
        EXPECT_EQ(board.calls(), (std::vector<std::string>{
                                     std::string("setBiasCurrents(") + row.transistors + ")",
                                     std::string("setBiasCurrentsDrvs(") + row.drivers + ")",
                                     "opState(standby)",
                                 }));
    }
    EXPECT_TRUE(logbook.texts().empty());

    // Changed maxima, the quotient truncated.
    LogLines logs;
    // Index 5 is the last of the six transistors. At 50 % its 999 mA give 499.5 and are sent as
    // 499; 3001 mA become 1500 and 333 mA become 166. The other five keep 4000 mA and get 2000.
    amp.setMaxTrans(5, 999);
    amp.setMaxDrv(3001);
    amp.setMaxPreDrv(333);
    board.log().clear();
    EXPECT_TRUE(amp.setBiasPercent(50, true));
    EXPECT_EQ(board.calls(), (std::vector<std::string>{
                                 "setBiasCurrents({2000, 2000, 2000, 2000, 2000, 499})",
                                 "setBiasCurrentsDrvs(drv: 1500 - preDrv: 166)",
                                 "opState(standby)",
                             }));
    EXPECT_EQ(logs.count("setMaxTrans mainAmpFG.0.2 [5] 999mA"), 1u);
    EXPECT_EQ(logs.count("setMaxDrv mainAmpFG.0.2 3001mA"), 1u);
    EXPECT_EQ(logs.count("setMaxPreDrv mainAmpFG.0.2 333mA"), 1u);
    EXPECT_EQ(logs.count("setBiasPercent mainAmpFG.0.2 50%"), 1u);
    EXPECT_EQ(logs.count("Output mainAmpFG.0.2:setBiasCurrents {2000, 2000, 2000, 2000, 2000, 499}"), 1u);
    EXPECT_EQ(logs.count("Output mainAmpFG.0.2:setBiasCurrentsDrvs drv: 1500 - preDrv: 166"), 1u);
}

// Covers the three points at which setting the bias can be refused: the transistor currents, the
// driver currents and the standby that follows them.
TEST_F(AmpMainFgStepsTest, ARefusedBiasOutputIsAWarningOrAnErrorAndStopsTheDrivers)
{
    std::string const transistorsText = "mainAmpFG.0.2:setBiasCurrents {1600, 1600, 1600, 1600, 1600, 1600}";

    // The refusal stays in force until the answer is set again, so it also applies to the second
    // call below.
    board.answer("setBiasCurrents", false);
    // As a warning the refusal skips the driver currents but not the standby, and the call still
    // answers true.
    EXPECT_TRUE(amp.setBiasPercent(40, false));
    EXPECT_EQ(board.calls(), (std::vector<std::string>{"setBiasCurrents({1600, 1600, 1600, 1600, 1600, 1600})",
                                                       "opState(standby)"}))
        << "no driver currents; standby all the same";
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{entry("W44", transistorsText)});

    board.log().clear();
    logbook.clear();
    // As an error the same refusal ends the call at once: neither driver currents nor standby are
    // sent, and the answer is false.
    EXPECT_FALSE(amp.setBiasPercent(40, true));
    EXPECT_EQ(board.calls(), std::vector<std::string>{"setBiasCurrents({1600, 1600, 1600, 1600, 1600, 1600})"});
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{entry("E44", transistorsText)});

    board.answer("setBiasCurrents", true);
    board.answer("setBiasCurrentsDrvs", false);
    board.log().clear();
    logbook.clear();
    // Called directly, the currents go out as given, without any percentage. The transistors are
    // accepted and the drivers refused, so the entry names the driver command.
    EXPECT_FALSE(amp.setBiasCurrents({1, 2, 3, 4, 5, 6}, MainAmpDrivers{7, 8}, true));
    EXPECT_EQ(logbook.texts(),
              std::vector<std::string>{entry("E44", "mainAmpFG.0.2:setBiasCurrentsDrvs drv: 7 - preDrv: 8")});
    // The two current commands and nothing after them: the standby belongs to setBiasPercent, not
    // to this method.
    EXPECT_EQ(board.calls().size(), 2u);

    // The standby that follows accepted currents has its own code.
    board.answer("setBiasCurrentsDrvs", true);
    board.answer("opState", false);
    logbook.clear();
    // A refused standby makes the answer false even though both current commands were accepted.
    // Its entry carries the address without a service text.
    EXPECT_FALSE(amp.setBiasPercent(40, true));
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{R"(E12 {"bus":0,"module":2})"});
}

TEST_F(AmpMainFgStepsTest, TheRfInhibitIsLiftedOnlyWhileTheBiasIsSet)
{
    rfInhibitAnswer = false; // not looked at
    // The callback answers false throughout, yet the step succeeds. The order below is what
    // matters: the inhibit is lifted before the first current and set again after the standby.
    EXPECT_TRUE(amp.onStep2SetBiasPercent(40));
    EXPECT_EQ(board.calls(), (std::vector<std::string>{
                                 "rfInhibit(false)",
                                 "setBiasCurrents({1600, 1600, 1600, 1600, 1600, 1600})",
                                 "setBiasCurrentsDrvs(drv: 1600 - preDrv: 200)",
                                 "opState(standby)",
                                 "rfInhibit(true)",
                             }));

    board.log().clear();
    board.answer("setBiasCurrents", false);
    // The refused currents end the bias setting early, but the inhibit must still be set again. A
    // return placed before that call would leave the RF enabled after a failed step.
    EXPECT_FALSE(amp.onStep2SetBiasPercent(40));
    EXPECT_EQ(board.calls(), (std::vector<std::string>{
                                 "rfInhibit(false)",
                                 "setBiasCurrents({1600, 1600, 1600, 1600, 1600, 1600})",
                                 "rfInhibit(true)",
                             }));
    EXPECT_EQ(logbook.texts(),
              std::vector<std::string>{
                  entry("E44", "mainAmpFG.0.2:setBiasCurrents {1600, 1600, 1600, 1600, 1600, 1600}")});
}

TEST_F(AmpMainFgStepsTest, WithoutAnRfInhibitFunctionTheBiasStepThrowsBeforeTouchingTheBoard)
{
    // The braces give an empty std::function, and calling one throws std::bad_function_call.
    AmpCallbacks const unset{logbook.functions(), {}};
    AmpMainFg module(board, unset);
    // Lifting the inhibit is the first thing the step does, so the exception comes before any
    // current is sent, and the board and the logbook stay untouched.
    EXPECT_THROW(module.onStep2SetBiasPercent(40), std::bad_function_call);
    EXPECT_TRUE(board.calls().empty());
    EXPECT_TRUE(logbook.texts().empty());
}

// ---- single outputs

TEST_F(AmpMainFgStepsTest, EachRefusedOutputWritesItsEntry)
{
    // A row ties an output to the board command it uses, the line it logs and its logbook entry.
    // The call is run twice, first refused and then accepted.
    struct Row
    {
        char const* name;
        std::function<bool(AmpMainFg&)> call;
        char const* command;
        char const* boardCall;
        char const* logLine;
        // Empty for vPreOn, whose refusal is logged but not written to the logbook.
        std::optional<std::string> entry;
    };
    // Wraps the outputs without a return value so that they fit the same table. For those rows the
    // expected false comes from this wrapper and says nothing about the module.
    auto const noResult = [](auto fn) {
        return [fn](AmpMainFg& amp) {
            fn(amp);
            return false;
        };
    };
    // For zeroGate the second argument picks the weight: false writes E293 and true writes W293.
    // The answer is false either way, so a caller that asks for a warning still has to decide
    // whether to carry on.
    std::vector<Row> const rows{
        {"vdd1Off on", [](AmpMainFg& a) { return a.vdd1Off(true); }, "gpioSet", "gpioSet(vdd1Off, true)",
         "Output mainAmpFG.0.2:vdd1Off true failed", entry("E212", "vdd1Off 1")},
        {"vdd1Off off", [](AmpMainFg& a) { return a.vdd1Off(false); }, "gpioSet", "gpioSet(vdd1Off, false)",
         "Output mainAmpFG.0.2:vdd1Off false failed", entry("E212", "vdd1Off 0")},
        {"vPreOn", noResult([](AmpMainFg& a) { a.vPreOn(true); }), "gpioSet", "gpioSet(vPreOn, true)",
         "Output mainAmpFG.0.2:vPreOn true failed", std::nullopt},
        {"zeroGate as error", [](AmpMainFg& a) { return a.zeroGate(true, false); }, "gpioSet",
         "gpioSet(zeroGate, true)", "Output mainAmpFG.0.2:zeroGate true failed", entry("E293", "1")},
        {"zeroGate as warning", [](AmpMainFg& a) { return a.zeroGate(false, true); }, "gpioSet",
         "gpioSet(zeroGate, false)", "Output mainAmpFG.0.2:zeroGate false failed", entry("W293", "0")},
        {"voltGatePre", [](AmpMainFg& a) { return a.voltGatePre(77); }, "dacSet", "dacSet(vGatePreDrv, 77)",
         "Output mainAmpFG.0.2:voltGatePre 77 failed", entry("E292", "voltGatePre 77")},
        {"tempTest", noResult([](AmpMainFg& a) { a.tempTest(7); }), "dacSet", "dacSet(tempTest, 7)",
         "Output mainAmpFG.0.2:tempTest 7 failed", entry("W291", "7")},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        LogLines logs;
        board.log().clear();
        logbook.clear();
        board.answer(row.command, false);
        EXPECT_FALSE(row.call(amp)) << "false in every case, the warning included";
        EXPECT_EQ(board.calls(), std::vector<std::string>{row.boardCall});
        EXPECT_EQ(logs.texts("error"), std::vector<std::string>{row.logLine});
        EXPECT_EQ(logbook.texts(), row.entry ? std::vector<std::string>{*row.entry} : std::vector<std::string>{});

        board.answer(row.command, true);
        logbook.clear();
        logs.clear();
        row.call(amp);
        // The accepted line is the refused one without its ending: " failed" has seven characters,
        // so "Output mainAmpFG.0.2:tempTest 7 failed" becomes "Output mainAmpFG.0.2:tempTest 7".
        std::string const accepted = std::string(row.logLine).substr(0, std::string(row.logLine).size() - 7);
        EXPECT_EQ(logs.texts("info"), std::vector<std::string>{accepted});
        EXPECT_TRUE(logbook.texts().empty());
    }
}

TEST_F(AmpMainFgStepsTest, AnIndexBeyondTheSixTransistorsChangesNoMaximum)
{
    LogLines logs;
    // Valid indices run from 0 to 5, so 6 is the first one to be turned away. It is logged, and
    // the stored maxima stay as they were.
    amp.setMaxTrans(6, 1000);
    EXPECT_EQ(logs.texts("error"), std::vector<std::string>{"checkIndex mainAmpFG.0.2:setMaxTrans: index 6>=6"});
    EXPECT_EQ(amp.transistorBiasMax(), (std::array<unsigned long long, 6>{4000, 4000, 4000, 4000, 4000, 4000}));
    amp.setMaxTrans(0, 1000);
    EXPECT_EQ(amp.transistorBiasMax()[0], 1000u);
}

TEST_F(AmpMainFgStepsTest, TheArrayStepsUseTheFirstAndTheThirdValue)
{
    // The values all differ, so the 5 and the 7 in the board calls can come from nowhere but
    // positions 0 and 2.
    AmpMainFg::BiasCurrents const values{5, 6, 7, 8, 9, 10, 11};
    EXPECT_TRUE(amp.onStep2SetConstBiasCurrents(values));
    EXPECT_TRUE(amp.onStep2SetProtectionThresholds(values));
    EXPECT_EQ(board.calls(), (std::vector<std::string>{"dacSet(vGatePreDrv, 5)", "dacSet(tempTest, 7)"}));

    // Both steps go through dacSet, so this one answer refuses both. They react differently: the
    // gate voltage fails its step with E292, the threshold writes W291 and its step still answers
    // true.
    board.answer("dacSet", false);
    EXPECT_FALSE(amp.onStep2SetConstBiasCurrents(values));
    EXPECT_TRUE(amp.onStep2SetProtectionThresholds(values)) << "a refused threshold is only a warning";
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{entry("E292", "voltGatePre 5"), entry("W291", "7")}));
}

TEST_F(AmpMainFgStepsTest, TheSwitchingStepsAnswerTheirOutputAndTheStateStepsAreErrors)
{
    struct Row
    {
        char const* name;
        std::function<bool(AmpMainFg&)> step;
        char const* command;
        std::string entry;
    };
    // The signal names run against the steps: switching Vdd on sends vdd1Off false, and preparing
    // the gate voltage in step 1 sends zeroGate false. The entries of the two state steps carry no
    // service text.
    std::vector<Row> const rows{
        {"onStep1SetRfControlGateVoltage", [](AmpMainFg& a) { return a.onStep1SetRfControlGateVoltage(); },
         "gpioSet", entry("E293", "0")},
        {"offStep3SetRfControlGateVoltageOff", [](AmpMainFg& a) { return a.offStep3SetRfControlGateVoltageOff(); },
         "gpioSet", entry("E293", "1")},
        {"onStep2SetVoltage", [](AmpMainFg& a) { return a.onStep2SetVoltage(); }, "gpioSet",
         entry("E212", "vdd1Off 0")},
        {"offStep2SetVoltageOff", [](AmpMainFg& a) { return a.offStep2SetVoltageOff(); }, "gpioSet",
         entry("E212", "vdd1Off 1")},
        {"offStep2SetConstBiasCurrents0", [](AmpMainFg& a) { return a.offStep2SetConstBiasCurrents0(); }, "dacSet",
         entry("E292", "voltGatePre 0")},
        {"onStep2SetPower", [](AmpMainFg& a) { return a.onStep2SetPower(); }, "opState", R"(E13 {"bus":0,"module":2})"},
        {"offStep2SetOff", [](AmpMainFg& a) { return a.offStep2SetOff(); }, "opState", R"(E10 {"bus":0,"module":2})"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        logbook.clear();
        board.answer(row.command, false);
        EXPECT_FALSE(row.step(amp));
        EXPECT_EQ(logbook.texts(), std::vector<std::string>{row.entry});
        board.answer(row.command, true);
        EXPECT_TRUE(row.step(amp));
    }
}

TEST_F(AmpMainFgStepsTest, TheCalibrationPassesTheBoardsFailedTransistorsOn)
{
    EXPECT_TRUE(amp.biasCurrentCalibration().empty());
    // The set is handed on unchanged, whether empty or not, and each call reaches the board once.
    board.outputs().setCalibrationResult({1, 4});
    EXPECT_EQ(amp.biasCurrentCalibration(), (std::set<unsigned int>{1, 4}));
    EXPECT_EQ(board.calls(), (std::vector<std::string>(2, "biasCurrentCalibration()")));
}

// ---- a whole switching on and off

TEST_F(AmpMainFgStepsTest, SwitchingOnAndOffGivesTheBoardItsCommandsInTheSequencesOrder)
{
    AmpMainFg::BiasCurrents const config{5, 6, 7, 8, 9, 10, 11};
    // Without a transistor reading the gate check would write W97, and the empty logbook expected
    // at the end would not hold.
    board.inputs().transistor(fgMainTransistorsInRange());
    reading(vddOff());

    EXPECT_TRUE(amp.onStep1SetRfControlGateVoltage());
    EXPECT_TRUE(amp.onStep2CheckVoltages(time.now() + 1600ms));
    EXPECT_TRUE(amp.onStep2CheckBeforeVoltage(time.now() + 5s));
    EXPECT_TRUE(amp.onStep2SetVoltage());
    // Vdd comes up 60 ms later.
    auto const deadline = time.now() + 100ms;
    // The supplies rise 60 ms from now, inside the 100 ms deadline, so the minimum check waits for
    // them. The maximum check then uses the same deadline and finds them in range.
    readingAt(time.now() + 60ms, fgMainVoltagesInRange());
    amp.onStep2CheckAfterVoltageMin(deadline);
    EXPECT_FALSE(amp.onStep2AllChecksAfterVoltageMinFailed());
    EXPECT_TRUE(amp.onStep2CheckAfterVoltageMax(deadline));
    amp.onStep2CheckGateCurrents();
    EXPECT_TRUE(amp.onStep2SetBiasPercent(40));
    EXPECT_TRUE(amp.onStep2SetProtectionThresholds(config));
    EXPECT_TRUE(amp.onStep2SetConstBiasCurrents(config));
    EXPECT_TRUE(amp.onStep2SetPower());
    EXPECT_EQ(board.opState(), tarvel::vop::vtx::enums::OpStateAmpOut::operate);

    // Switching off starts with the operating state, then takes back the gate voltage and Vdd.
    // zeroGate is set last, after the check that the supplies have dropped.
    EXPECT_TRUE(amp.offStep2SetOff());
    EXPECT_TRUE(amp.offStep2SetConstBiasCurrents0());
    EXPECT_TRUE(amp.offStep2SetVoltageOff());
    // Vdd takes three of the ten seconds to fall, so the check has to wait but writes nothing.
    readingAt(time.now() + 3s, vddOff());
    EXPECT_TRUE(amp.offStep2CheckVoltages(time.now() + 10s));
    EXPECT_TRUE(amp.offStep3SetRfControlGateVoltageOff());

    // The supply and gate checks add nothing to this list because they read the board without
    // commanding it. The two inhibit calls show that the bias currents are the one part done with
    // the RF inhibit lifted.
    EXPECT_EQ(board.calls(), (std::vector<std::string>{
                                 "gpioSet(zeroGate, false)",
                                 "gpioSet(vdd1Off, false)",
                                 "rfInhibit(false)",
                                 "setBiasCurrents({1600, 1600, 1600, 1600, 1600, 1600})",
                                 "setBiasCurrentsDrvs(drv: 1600 - preDrv: 200)",
                                 "opState(standby)",
                                 "rfInhibit(true)",
                                 "dacSet(tempTest, 7)",
                                 "dacSet(vGatePreDrv, 5)",
                                 "opState(operate)",
                                 "opState(off)",
                                 "dacSet(vGatePreDrv, 0)",
                                 "gpioSet(vdd1Off, true)",
                                 "gpioSet(zeroGate, true)",
                             }));
    EXPECT_TRUE(logbook.texts().empty());
    EXPECT_EQ(board.opState(), tarvel::vop::vtx::enums::OpStateAmpOut::off);
}

} // namespace
} // namespace businesslogic::vtx::test
