// The FG preamplifier module on a fake board, the unit's FG limits and the
// product's test clock: the supervision rows with their counters, the
// status lines, the temperature summaries, the reference DACs and gate-bias
// potentiometers from the assembly calibration, the step-2 supply checks
// (readings scheduled on the clock), step 3 and off, and the checks and
// reset on two threads.

#include "unit/hw/amps/fg/AmpPreFg.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "helper/TimeoutChecker.h"
#include "kit/FakeAmpBoards.h"
#include "kit/FakeLimitsEeprom.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kit/RecordingLogbook.h"
#include "unit/limits/Limits.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::TypeUnit;
using tarvel::vop::vtx::enums::limits::Currents;
using tarvel::vop::vtx::enums::limits::Temps;
using tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal;
using tarvel::vop::vtx::structs::fg::PreAmpCurrent;
using tarvel::vop::vtx::structs::fg::PreAmpGpio;
using tarvel::vop::vtx::structs::fg::PreAmpTemperature;
using tarvel::vop::vtx::structs::fg::PreAmpVoltage;

// The slot of the interface holds: switching off answers nothing.
static_assert(std::is_void_v<decltype(std::declval<AmpPreFg&>().offStep1SetPowerOff())>);

// How long past its deadline a step-2 supply check keeps waiting for a reading in range before it
// writes its entry.
constexpr auto timeLimit = helper::TimeoutChecker::DEFAULT_ADD_TIME;

/// A logbook entry of the module at slot 0.1, with its text or without.
std::string entry(std::string const& code, std::string const& text)
{
    return code + R"( {"bus":0,"module":1,"service":")" + text + R"("})";
}
std::string entry(std::string const& code)
{
    // For codes written without a text, such as E309 {"bus":0,"module":1}.
    return code + R"( {"bus":0,"module":1})";
}
/// A service entry of the module.
std::string service(char type, std::string const& text)
{
    // Starts from a one-character string because adding a string literal to a char would be
    // pointer arithmetic. service('E', "x") gives E "preAmpFG.0.1 x".
    std::string result(1, type);
    result += R"( "preAmpFG.0.1 )";
    result += text;
    result += '"';
    return result;
}

PreAmpGpio gpio(bool tempFail, bool vgFail, bool rfOverdrive)
{
    // The three parameters are the lines that checkGpios reports; the other four members are
    // constant. The initialisation goes by position, so it must follow the member order of
    // PreAmpGpio.
    return PreAmpGpio{true, tempFail, vgFail, rfOverdrive, false, true, true};
}

struct AmpPreFgTest : ::testing::Test
{
    // The default FG limits are the starting point; tests that need another value change it
    // afterwards with currSet or tempSet.
    AmpPreFgTest()
    {
        limits.init(TypeUnit::VTA930FG50);
        time.openMinuteGates();
    }

    // Collects the answer of each run in order, so a test can pin down in which run a check
    // answered false. The runs follow each other directly, without moving the clock.
    template <class Check>
    std::vector<bool> runs(int count, Check check)
    {
        std::vector<bool> answers;
        for (int run = 0; run < count; ++run) {
            answers.push_back(check());
        }
        return answers;
    }

    std::vector<bool> voltageRuns(int count)
    {
        return runs(count, [this] { return amp->checkVoltages(); });
    }

    // The limits are passed along with each call, so a limit changed between two calls is used
    // from the next run.
    std::vector<bool> currentRuns(int count, bool unmuteCompleted)
    {
        return runs(count, [this, unmuteCompleted] { return amp->checkCurrents(unmuteCompleted, limits); });
    }

    // A reading stays on the fake board until it is replaced, so one call serves any number of
    // runs.
    void volts(PreAmpVoltage const& reading) { board.inputs().volt(reading); }

    // Declaration order matters: callbacks is made from logbook, limits from eeprom, and amp from
    // board and callbacks. As the last member, amp is destroyed before the things it was built
    // with.
    ManualTime time;
    RecordingLogbook logbook;
    AmpCallbacks callbacks{logbook.functions(), {}};
    FakePreAmpFg board{{0, 1}};
    FakeLimitsEeprom eeprom;
    Limits limits{eeprom};
    std::unique_ptr<AmpPreFg> amp = std::make_unique<AmpPreFg>(board, callbacks);
};

TEST_F(AmpPreFgTest, IsBuiltWithoutTouchingTheBoard)
{
    // Construction, init and reset must leave the hardware alone; the list of board calls is still
    // empty after all three.
    EXPECT_EQ(amp->idStr(), "preAmpFG.0.1");
    EXPECT_TRUE(amp->init());
    amp->reset();
    EXPECT_TRUE(board.calls().empty());
    EXPECT_TRUE(logbook.texts().empty());
}

// ---- supervision

TEST_F(AmpPreFgTest, AVoltageCountsThreeChecksInARowBeforeItsCodeWhichStaysLatchedUntilReset)
{
    // 8.5 V is below the 9.0 V minimum of this supply, while all others stay in range, so each
    // entry belongs to this one row.
    PreAmpVoltage low = fgPreVoltagesInRange();
    low.vddPre10vMon = 8.5;

    volts(low);
    // Two failures, then a good reading in what would have been the deciding check. The count
    // falls back to zero, which the next block shows by starting at counter=1 again.
    EXPECT_EQ(voltageRuns(2), (std::vector<bool>{true, true}));
    volts(fgPreVoltagesInRange());
    EXPECT_EQ(voltageRuns(1), (std::vector<bool>{true}));
    std::vector<std::string> const twice{service('E', "vddPre10vMon=8.5V is < min(9.0V) counter=1"),
                                         service('E', "vddPre10vMon=8.5V is < min(9.0V) counter=2")};
    EXPECT_EQ(logbook.texts(), twice) << "back in range in the third check: no code";

    logbook.clear();
    volts(low);
    // The false comes with the third failure, when E288 is written. The fourth run answers true
    // although the supply is still low: the row is latched and reports nothing more.
    EXPECT_EQ(voltageRuns(4), (std::vector<bool>{true, true, false, true}));
    std::vector<std::string> const coded{twice[0], twice[1],
                                         entry("E288", "vddPre10vMon=8.5V is < min(9.0V) counter=3")};
    EXPECT_EQ(logbook.texts(), coded);
    volts(fgPreVoltagesInRange());
    EXPECT_EQ(voltageRuns(1), (std::vector<bool>{true}));
    volts(low);
    EXPECT_EQ(voltageRuns(3), (std::vector<bool>(3, true))) << "latched: back in range does not clear it";
    EXPECT_EQ(logbook.texts(), coded);

    // Only reset releases the latch here. The same low reading then goes through the whole count
    // again, with the same three entries.
    amp->reset();
    logbook.clear();
    EXPECT_EQ(voltageRuns(3), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(logbook.texts(), coded) << "counted again after reset";
}

// Both ends of each range are tried: the limit itself must pass three runs without an entry, and a
// value just beyond must produce the row's code in the third run. Codes starting with W leave the
// answer true, those starting with E turn it false.
TEST_F(AmpPreFgTest, EachSupplyRowPassesAtItsLimitsAndWritesItsCodeBeyond)
{
    struct Row
    {
        char const* name;
        // A pointer to member, so one loop can set a different supply in each row while the rest
        // stay at their nominal values.
        double PreAmpVoltage::*field;
        double atLimit;
        double beyond;
        char const* code;
        // The answer expected from the third run out of range, the one that writes the code.
        bool answer;
    };
    std::vector<Row> const rows{
        {"m6vAcbMon", &PreAmpVoltage::m6vAcbMon, -6.5, -7.0, "W300", true},
        {"m6vAcbMon", &PreAmpVoltage::m6vAcbMon, -5.5, -5.4, "W300", true},
        {"p6vAcbMon", &PreAmpVoltage::p6vAcbMon, 5.5, 5.4, "W303", true},
        {"p6vAcbMon", &PreAmpVoltage::p6vAcbMon, 6.5, 6.6, "W303", true},
        {"p3v5FiltMon", &PreAmpVoltage::p3v5FiltMon, 3.2, 3.1, "W286", true},
        {"p3v5FiltMon", &PreAmpVoltage::p3v5FiltMon, 3.8, 3.9, "W286", true},
        {"p5vFiltMon", &PreAmpVoltage::p5vFiltMon, 4.5, 4.4, "E287", false},
        {"p5vFiltMon", &PreAmpVoltage::p5vFiltMon, 6.5, 7.0, "E287", false},
        {"vddPre10vMon", &PreAmpVoltage::vddPre10vMon, 9.0, 8.9, "E288", false},
        {"vddPre10vMon", &PreAmpVoltage::vddPre10vMon, 11.0, 11.1, "E288", false},
        {"vddPre15vMon", &PreAmpVoltage::vddPre15vMon, 14.0, 13.9, "E289", false},
        {"vddPre15vMon", &PreAmpVoltage::vddPre15vMon, 16.0, 16.1, "E289", false},
        {"vddPreMon", &PreAmpVoltage::vddPreMon, 20.0, 19.9, "E301", false},
        {"vddPreMon", &PreAmpVoltage::vddPreMon, 35.0, 35.1, "E301", false},
    };
    volts(fgPreVoltagesInRange());
    EXPECT_EQ(voltageRuns(3), (std::vector<bool>(3, true)));
    EXPECT_TRUE(logbook.texts().empty()) << "every supply at its nominal value";
    for (Row const& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.beyond));
        // Releases the latch left by the row before. Without it the second row of the same supply
        // would write nothing.
        amp->reset();
        logbook.clear();
        PreAmpVoltage reading = fgPreVoltagesInRange();
        reading.*row.field = row.atLimit;
        // This reading gets an out-of-range value on purpose and stays so in both halves of the
        // row. The empty logbook here and the exact count of three entries below show that it is
        // not supervised.
        reading.regFMon = row.beyond; // in no row
        volts(reading);
        EXPECT_EQ(voltageRuns(3), (std::vector<bool>(3, true)));
        EXPECT_TRUE(logbook.texts().empty());

        reading.*row.field = row.beyond;
        volts(reading);
        EXPECT_EQ(voltageRuns(4), (std::vector<bool>{true, true, row.answer, true}))
            << "false in the third check only";
        std::vector<std::string> const texts = logbook.texts();
        ASSERT_EQ(texts.size(), 3u);
        // An entry begins with its code, followed by a space, so cutting at the first space leaves
        // for example E288. The next check makes sure the text names the right supply.
        EXPECT_EQ(texts.back().substr(0, texts.back().find(' ')), row.code) << texts.back();
        EXPECT_NE(texts.back().find(std::string("\"service\":\"") + row.name + "="), std::string::npos)
            << texts.back();
    }
}

// Before the unmute the minimum of a drain current does not apply, and the low runs must not be
// counted in advance either: after five silent runs it still takes three with unmute until the
// answer is false.
TEST_F(AmpPreFgTest, WithoutUnmuteADrainCurrentBelowItsMinimumIsNeverReported)
{
    LogLines logs;
    board.inputs().curr(PreAmpCurrent{100.0, 50.0});
    EXPECT_EQ(currentRuns(5, false), (std::vector<bool>(5, true)));
    EXPECT_TRUE(logbook.texts().empty());
    EXPECT_EQ(logs.count("src/unit/hw/amps/fg/AmpPreFg:checkCurrents 2 drains for unmuteCompleted=0"), 5u);

    EXPECT_EQ(currentRuns(3, true), (std::vector<bool>{true, true, false}));
    std::vector<std::string> const texts = logbook.texts();
    // Two drains over three runs give six entries, alternating between the drains, so indexes 4
    // and 5 are the coded ones of the third run.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[4], entry("E305", "d1Hmc998Mon=100.0mA is < min(300.0mA) counter=3"));
    EXPECT_EQ(texts[5], entry("E307", "d1Hmc994Mon=50.0mA is < min(125.0mA) counter=3"));
    EXPECT_EQ(logs.count("src/unit/hw/amps/fg/AmpPreFg:checkCurrents 2 drains for unmuteCompleted=1"), 3u);
}

TEST_F(AmpPreFgTest, DrainCurrentsAboveTheirMaximaAreErrorsWithTheLimitsOfEachRun)
{
    // 560 is above the 550 mA maximum and 460 above the 450 mA one. Unlike the minima, both maxima
    // apply with unmuteCompleted false.
    board.inputs().curr(PreAmpCurrent{560.0, 460.0});
    EXPECT_EQ(currentRuns(3, false), (std::vector<bool>{true, true, false})) << "maxima also before the unmute";
    std::vector<std::string> texts = logbook.texts();
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[4], entry("E306", "d1Hmc998Mon=560.0mA is > max(550.0mA) counter=3"));
    EXPECT_EQ(texts[5], entry("E308", "d1Hmc994Mon=460.0mA is > max(450.0mA) counter=3"));

    amp->reset();
    logbook.clear();
    // With the maximum raised to 600 mA the unchanged 560 mA is in range, so the three entries
    // left are all from the other drain. The reset before is needed because both rows were
    // latched.
    limits.currSet({600, Currents::fgPreHmc998Max});
    EXPECT_EQ(currentRuns(3, true), (std::vector<bool>{true, true, false}));
    texts = logbook.texts();
    ASSERT_EQ(texts.size(), 3u) << "the changed limit holds from the next run";
    EXPECT_EQ(texts.back(), entry("E308", "d1Hmc994Mon=460.0mA is > max(450.0mA) counter=3"));
}

TEST_F(AmpPreFgTest, TemperaturesAgainstTheUnitsLimits)
{
    // Sets the maximum for preSense to 80, so 81.0 is just beyond it. The preOven entries show a
    // maximum of 90.0.
    limits.tempSet({80, Temps::fgPreMax});
    board.inputs().temp(PreAmpTemperature{30.0, 81.0, 95.0});
    // The third answer is false because of E1; the preOven row runs through the same count but
    // ends in a warning code.
    EXPECT_EQ(runs(3, [this] { return amp->checkTemperatures(limits); }), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{
                                   service('E', "preSense=81.0'C is > max(80.0'C) counter=1"),
                                   service('W', "preOven=95.0'C is > max(90.0'C) counter=1"),
                                   service('E', "preSense=81.0'C is > max(80.0'C) counter=2"),
                                   service('W', "preOven=95.0'C is > max(90.0'C) counter=2"),
                                   entry("E1", "preSense=81.0'C is > max(80.0'C) counter=3"),
                                   entry("W1", "preOven=95.0'C is > max(90.0'C) counter=3"),
                               }));

    LogLines logs;
    // A missing reading answers true, and the log line still speaks of 2 temps.
    board.inputs().temp(std::nullopt);
    EXPECT_TRUE(amp->checkTemperatures(limits));
    EXPECT_EQ(logs.count("src/unit/hw/amps/fg/AmpPreFg:checkTemperatures 2 temps"), 1u);
}

// Status lines have no count of three. A line is reported in the first check that sees it set, and
// then not again until it has been seen cleared or the module has been reset.
TEST_F(AmpPreFgTest, AStatusLineIsWrittenWhenItIsSeenSet)
{
    board.inputs().gpio(gpio(true, true, false));
    EXPECT_FALSE(amp->checkGpios());
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{entry("E309"), entry("E311")}));
    LogLines logs;
    EXPECT_EQ(runs(3, [this] { return amp->checkGpios(); }), (std::vector<bool>(3, true))) << "still set";
    EXPECT_EQ(logbook.texts().size(), 2u);
    // Three runs with two lines still set leave a single error line, which names preTempFail, as
    // the test clock does not move between them.
    EXPECT_EQ(logs.texts("error"),
              (std::vector<std::string>{"(1min) checkGpios preAmpFG.0.1 preTempFail still set, E309 written"}));

    // Seeing both lines cleared arms them again, so the next check writes E309 and E311 a second
    // time.
    board.inputs().gpio(gpio(false, false, false));
    EXPECT_TRUE(amp->checkGpios()) << "both cleared";
    board.inputs().gpio(gpio(true, true, false));
    EXPECT_FALSE(amp->checkGpios());
    // The two fail lines were already reported, so the new overdrive alone makes the answer false
    // and adds E310.
    board.inputs().gpio(gpio(true, true, true));
    EXPECT_FALSE(amp->checkGpios()) << "the overdrive, the others still set";
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{entry("E309"), entry("E311"), entry("E309"), entry("E311"),
                                                         entry("E310")}));

    amp->reset();
    EXPECT_FALSE(amp->checkGpios());
    // Five entries from before plus three: the reset forgot that the lines were seen, although
    // none of them was cleared on the board.
    EXPECT_EQ(logbook.texts().size(), 8u) << "all three again after reset";

    board.inputs().gpio(gpio(false, false, false));
    EXPECT_TRUE(amp->checkGpios());
}

TEST_F(AmpPreFgTest, WithoutAStatusReadingTheLinesPassWithTheMinuteLine)
{
    // No status reading has been put on the board. The check passes both times; the error line is
    // limited to one a minute, while the ordinary log line appears in each run.
    LogLines logs;
    EXPECT_EQ(runs(2, [this] { return amp->checkGpios(); }), (std::vector<bool>(2, true)));
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"(1min) checkGpios preAmpFG.0.1 not available"}));
    EXPECT_EQ(logs.count("src/unit/hw/amps/fg/AmpPreFg:checkGpios preAmpFG.0.1 not available"), 2u);
    EXPECT_TRUE(logbook.texts().empty());
}

TEST_F(AmpPreFgTest, SummariesOfTheTemperatures)
{
    // Without a reading the maximum is the smallest positive normalised double, not zero or a
    // negative number.
    EXPECT_EQ(amp->temperatureMax(), 2.2250738585072014e-308);
    // NaN compares false with everything, so a caller has to test for it before using the average
    // against a limit.
    EXPECT_TRUE(std::isnan(amp->temperatureAverage()));
    EXPECT_FALSE(amp->temps());

    board.inputs().temp(PreAmpTemperature{30.0, 40.0, 60.0});
    EXPECT_EQ(amp->temperatureMax(), 40.0) << "preSense only";
    // The average takes in all three sensors, (30 + 40 + 60) / 3, whereas the maximum above
    // ignores the 60.0 of the third.
    EXPECT_DOUBLE_EQ(amp->temperatureAverage(), 130.0 / 3.0);
    EXPECT_EQ(amp->temps(), (PreAmpTemperature{30.0, 40.0, 60.0}));

    board.inputs().temp(PreAmpTemperature{30.0, -10.0, 60.0});
    // preSense is now -10.0, yet the result is the same floor as without a reading. Temperatures
    // at or below zero therefore cannot be told apart from a missing reading by this value.
    EXPECT_EQ(amp->temperatureMax(), 2.2250738585072014e-308) << "never below the smallest normalised double";
}

// Every kind of reading is out of range, so the four checks keep counting, latching and writing
// while the other thread keeps clearing that state. The interleaving is not fixed, so no exact
// entries are expected; a tool such as a thread sanitizer gets the most out of this test.
TEST_F(AmpPreFgTest, ChecksAndResetRunOnTwoThreads)
{
    PreAmpVoltage low = fgPreVoltagesInRange();
    low.vddPreMon = 10.0;
    volts(low);
    board.inputs().curr(PreAmpCurrent{1000.0, 1000.0});
    board.inputs().temp(PreAmpTemperature{99.0, 99.0, 99.0});
    board.inputs().gpio(gpio(true, true, true));
    // Read by one thread and written by the other, hence atomic; a plain bool would be a data
    // race.
    std::atomic<bool> done{false};
    std::thread resetter([this, &done] {
        while (!done) {
            amp->reset();
        }
    });
    for (int run = 0; run < 300; ++run) {
        amp->checkTemperatures(limits);
        amp->checkVoltages();
        amp->checkCurrents(true, limits);
        amp->checkGpios();
    }
    // Has to be set before the join, because the resetter loops until it sees the flag and the
    // join would otherwise wait forever.
    done = true;
    resetter.join();
    EXPECT_FALSE(logbook.texts().empty());
}

// ---- step 2

TEST_F(AmpPreFgTest, TheReferenceDacsAreWrittenFromTheCalibrationInOrderAndAlwaysPass)
{
    // All values differ, so each call on the board can be traced to its calibration field: 1111
    // goes to odrRef, 2222 to tempRef and 3333 to dacVref.
    board.typeplate().assemblyCal() = PreAmpAssemblyCal{1, 10, 20, 30, 40, 1111, 2222, 3333};
    EXPECT_TRUE(amp->onStep2SetProtectionThresholds({}));
    // dacVref is written twice, first with the fixed 4095 and then with the calibrated 3333. The
    // order of the list is part of the check.
    std::vector<std::string> const order{"dacSet(odrRef, 1111)", "dacSet(tempRef, 2222)", "dacSet(dacVref, 4095)",
                                         "dacSet(dacVref, 3333)"};
    EXPECT_EQ(board.calls(), order);
    EXPECT_TRUE(logbook.texts().empty());

    LogLines logs;
    board.log().clear();
    // Makes each dacSet fail. The step carries on through all four writes and answers true, so a
    // refusal costs one warning per write, including two W284 for the two writes to dacVref.
    board.answer("dacSet", false);
    EXPECT_TRUE(amp->onStep2SetProtectionThresholds({})) << "a refused reference is a warning";
    EXPECT_EQ(board.calls(), order);
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{
                                   entry("W290", "preOdrRef 1111"),
                                   entry("W291", "preTempRef 2222"),
                                   entry("W284", "preDacVref 4095"),
                                   entry("W284", "preDacVref 3333"),
                               }));
    EXPECT_EQ(logs.texts("error").front(), "preOdrRef preAmpFG.0.1 1111 failed");
}

TEST_F(AmpPreFgTest, TheGateBiasPotentiometersStopAtTheFirstRefusal)
{
    board.typeplate().assemblyCal() = PreAmpAssemblyCal{1, 10, 20, 30, 40, 1111, 2222, 3333};
    EXPECT_TRUE(amp->onStep2SetConstBiasCurrents({}));
    EXPECT_EQ(board.calls(), (std::vector<std::string>{"potiSet(vGateCha3024, 10)", "potiSet(vGateHmc998, 20)",
                                                       "potiSet(vGateHmc994, 30)"}))
        << "scalePwrInC is not set here";

    LogLines logs;
    board.log().clear();
    // Here a refusal does count: the step ends at the first potentiometer, answers false and
    // writes an error code, in contrast to the reference DACs.
    board.answer("potiSet", false);
    EXPECT_FALSE(amp->onStep2SetConstBiasCurrents({}));
    EXPECT_EQ(board.calls(), std::vector<std::string>{"potiSet(vGateCha3024, 10)"}) << "the other two untouched";
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{entry("E207", "preAmpFG.0.1 vGateCha3024 10")});
    EXPECT_EQ(logs.texts("error"), std::vector<std::string>{"setPoti preAmpFG.0.1 vGateCha3024 10 failed"});

    struct Row
    {
        AmpPreFg::PotiAmpPre poti;
        std::optional<std::string> entry;
    };
    using Poti = AmpPreFg::PotiAmpPre;
    // The step stops at its first refusal and so cannot reach the codes of the later
    // potentiometers; setPoti is called directly for these. A refused scalePwrInC answers false as
    // well but has no code, so the logbook stays empty.
    std::vector<Row> const others{{Poti::vGateHmc998, entry("E208", "preAmpFG.0.1 vGateHmc998 7")},
                                  {Poti::vGateHmc994, entry("E209", "preAmpFG.0.1 vGateHmc994 7")},
                                  {Poti::scalePwrInC, std::nullopt}};
    for (Row const& row : others) {
        logbook.clear();
        EXPECT_FALSE(amp->setPoti(row.poti, 7));
        EXPECT_EQ(logbook.texts(), row.entry ? std::vector<std::string>{*row.entry} : std::vector<std::string>{});
    }
}

TEST_F(AmpPreFgTest, TheSupplyChecksBeforeTheDrainVoltageWaitForTheirWindows)
{
    PreAmpVoltage before = fgPreVoltagesInRange();
    // 18.0 V would be too low for the running supervision, which wants at least 20.0 V. Before the
    // drain voltage is switched on this is accepted.
    before.vddPreMon = 18.0;
    volts(before);
    EXPECT_TRUE(amp->onStep2CheckBeforeVoltage(time.now() + 100ms)) << "no lower bound on the drain supply";
    EXPECT_TRUE(logbook.texts().empty());

    PreAmpVoltage low = before;
    low.vddPre10vMon = 8.0;
    volts(low);
    auto const deadline = time.now() + 100ms;
    // The check waits for the supply to come into its window and writes W288 once the time is up.
    // The texts of step 2 have no counter, since the wait takes the place of the repeated checks.
    EXPECT_TRUE(amp->onStep2CheckBeforeVoltage(deadline)) << "only a warning";
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{entry("W288", "vddPre10vMon=8.0V is < min(9.0V)")});
    EXPECT_GE(time.now(), deadline + timeLimit) << "written after the time limit";

    logbook.clear();
    volts(low);
    auto const settling = time.now() + 100ms;
    // Schedules the good reading on the test clock, 150 ms past the deadline but still within the
    // extra time limit. The wait itself moves the clock, so the reading arrives in the middle of
    // the check.
    board.at(settling + 150ms, [this, before] { volts(before); });
    EXPECT_TRUE(amp->onStep2CheckBeforeVoltage(settling));
    EXPECT_TRUE(logbook.texts().empty()) << "in its window 150 ms after the deadline";

    PreAmpVoltage high = before;
    // 30.0 V is within the 20 to 35 V of the running supervision but above the 24.0 V allowed at
    // this point, and it is an error, not a warning: the step answers false.
    high.vddPreMon = 30.0;
    volts(high);
    EXPECT_FALSE(amp->onStep2CheckBeforeVoltage(time.now() + 100ms));
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{entry("E202", "vddPreMon=30.0V is > max(24.0V)")});
}

TEST_F(AmpPreFgTest, TheStepTwoSuppliesAreErrors)
{
    PreAmpVoltage reading = fgPreVoltagesInRange();
    volts(reading);
    EXPECT_TRUE(amp->onStep2CheckVoltages(time.now() + 100ms));

    // The same -7.0 V gives the warning W300 in the running supervision. During step 2 it is E285
    // and the step fails.
    reading.m6vAcbMon = -7.0;
    volts(reading);
    EXPECT_FALSE(amp->onStep2CheckVoltages(time.now() + 100ms));
    EXPECT_EQ(logbook.texts(), std::vector<std::string>{entry("E285", "m6vAcbMon=-7.0V is < min(-6.5V)")});

    logbook.clear();
    // A missing reading also fails the step, with "not available" in place of the value. The two
    // entries name the two supplies this step checks.
    board.inputs().volt(std::nullopt);
    EXPECT_FALSE(amp->onStep2CheckVoltages(time.now() + 100ms));
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{entry("E285", "m6vAcbMon not available"),
                                                         entry("E286", "p3v5FiltMon not available")}));
}

// ---- step 3 and off

TEST_F(AmpPreFgTest, TheInputLevelStepOnlyLogsTheOverdrive)
{
    // The first call has no status reading and logs nothing at info level; the second finds the
    // overdrive set and logs one line. Both answer true, so this step cannot stop the switching
    // on.
    LogLines logs;
    EXPECT_TRUE(amp->onStep3CheckInputLevel());
    board.inputs().gpio(gpio(false, false, true));
    EXPECT_TRUE(amp->onStep3CheckInputLevel());
    EXPECT_EQ(logs.texts("info"), std::vector<std::string>{"onStep3CheckInputLevel preAmpFG.0.1 preRfOverdrive=1"});
    EXPECT_TRUE(logbook.texts().empty());
}

TEST_F(AmpPreFgTest, TheGainStepsAndTheStateSteps)
{
    LogLines logs;
    EXPECT_TRUE(amp->onStep3SetInitialGain(12.34));
    // The target gain has no answer to check, so its refusal below can be seen only in the log.
    amp->onStep3SetTargetGain(-3.25);
    EXPECT_TRUE(amp->onStep3SetOperate());
    amp->offStep1SetPowerOff();
    EXPECT_EQ(board.calls(),
              (std::vector<std::string>{"initGain(12.34)", "gain(-3.25)", "opState(operate)", "opState(off)"}));
    // The board receives the gain unrounded, while the log shows one decimal. -3.25 is exact in
    // binary, so the tie goes to the even digit and prints as -3.2.
    EXPECT_EQ(logs.count("onStep3SetInitialGain preAmpFG.0.1 12.3dB"), 1u);
    EXPECT_EQ(logs.count("onStep3SetTargetGain preAmpFG.0.1 -3.2dB"), 1u);
    EXPECT_TRUE(logbook.texts().empty());

    logs.clear();
    // All three calls of the board now refuse. The initial gain gives E14 with its text, operate
    // gives E13 and off gives E10, the last two without a text.
    board.answer("initGain", false);
    board.answer("gain", false);
    board.answer("opState", false);
    EXPECT_FALSE(amp->onStep3SetInitialGain(12.34));
    amp->onStep3SetTargetGain(-3.25);
    EXPECT_FALSE(amp->onStep3SetOperate());
    amp->offStep1SetPowerOff();
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{entry("E14", "12.3dB(onStep3SetInitialGain)"), entry("E13"),
                                                         entry("E10")}))
        << "a refused target gain is only logged";
    std::vector<std::string> const errors = logs.texts("error");
    // One error line for each of the four refused calls, including the target gain, which has no
    // logbook entry.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "onStep3SetInitialGain preAmpFG.0.1 12.3dB failed");
    EXPECT_EQ(errors[1], "onStep3SetTargetGain preAmpFG.0.1 -3.2dB failed");
}

TEST_F(AmpPreFgTest, TheGainAccessorsAreTheBoards)
{
    board.setGainLimits(-20.0, 25.5);
    board.setGain0dB(17.0);
    EXPECT_EQ(amp->gainMin(), -20.0);
    EXPECT_EQ(amp->gainMax(), 25.5);
    EXPECT_EQ(amp->gain0dB(), 17.0);
    EXPECT_TRUE(amp->gainSet(3.5));
    board.answer("gain", false);
    // 30.0 is above the maximum of 25.5 set earlier, yet it reaches the board unchanged: gainSet
    // does not clamp, and its answer is the board's. A refusal here writes no logbook entry.
    EXPECT_FALSE(amp->gainSet(30.0));
    EXPECT_EQ(board.calls(), (std::vector<std::string>{"gain(3.50)", "gain(30.00)"}));
    EXPECT_TRUE(logbook.texts().empty());
}

} // namespace
} // namespace businesslogic::vtx::test
