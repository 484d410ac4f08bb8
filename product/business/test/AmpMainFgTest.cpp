// The FG main amplifier's periodic supervision on a fake board, the unit's
// FG limits and the product's test clock: temperatures, supply voltages,
// driver and transistor currents, fault lines with their listener, the
// temperature summaries, reset, and its use from several threads.

#include "unit/hw/amps/fg/AmpMainFg.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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
using tarvel::vop::vtx::structs::fg::MainAmpGpio;
using tarvel::vop::vtx::structs::fg::MainAmpTemperature;
using tarvel::vop::vtx::structs::fg::MainAmpTransistors;
using tarvel::vop::vtx::structs::fg::MainAmpVoltage;

// The module together with the limits of one unit type. Most tests set a reading, run a check
// several times and compare the row of answers with the logbook, since many of the checks count
// failures over successive runs.
struct AmpMainFgTest : ::testing::Test
{
    AmpMainFgTest()
    {
        limits.init(TypeUnit::VTA930FG50);
        time.openMinuteGates();
    }

    /// `runs` runs of `check`, their answers.
    template <class Check>
    std::vector<bool> runs(int count, Check check)
    {
        // Collects every answer instead of stopping at the first false, because what the check
        // answers after a failure matters as well.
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

    // The flag is passed on to the module; with it set, the drain minima are checked too.
    std::vector<bool> currentRuns(int count, bool unmuteCompleted)
    {
        return runs(count, [this, unmuteCompleted] { return amp->checkCurrents(unmuteCompleted, limits); });
    }

    ManualTime time;
    RecordingLogbook logbook;
    // The RF inhibit function is left empty. The periodic checks get by without it; a bias step
    // would throw std::bad_function_call here.
    AmpCallbacks callbacks{logbook.functions(), {}};
    FakeMainAmpFg board{{0, 2}};
    FakeLimitsEeprom eeprom;
    // Refers to the EEPROM, which therefore has to be declared before it.
    Limits limits{eeprom};
    // Held by pointer so that a test can destroy the module while the board lives on. Mind the
    // difference: amp->reset() resets the module, amp.reset() destroys it.
    std::unique_ptr<AmpMainFg> amp = std::make_unique<AmpMainFg>(board, callbacks);
};

TEST_F(AmpMainFgTest, IsBuiltWithItsBiasMaximaAndTouchesNoHardware)
{
    EXPECT_EQ(amp->transistorBiasMax(), (std::array<unsigned long long, 6>{4000, 4000, 4000, 4000, 4000, 4000}));
    EXPECT_EQ(amp->driverBiasMax(), 4000u);
    EXPECT_EQ(amp->preDriverBiasMax(), 500u);
    EXPECT_EQ(amp->idStr(), "mainAmpFG.0.2");
    // Neither init nor reset may send a board command, so both can be called without changing the
    // state of the amplifier.
    EXPECT_TRUE(amp->init());
    amp->reset();
    EXPECT_TRUE(board.calls().empty());
    EXPECT_TRUE(logbook.texts().empty());
}

TEST_F(AmpMainFgTest, ATemperatureAboveItsLimitIsAnErrorAtTheThirdRunOnly)
{
    limits.tempSet({80, Temps::fgMainTransMax});
    MainAmpTransistors transistors = fgMainTransistorsInRange();
    // 1.5 degrees above the limit of 80 set for the power transistors; the other readings stay
    // below theirs.
    transistors.pas[2].temperature = 81.5;
    board.inputs().transistor(transistors);
    board.inputs().temp(MainAmpTemperature{{40.0, 41.0}, 0.0});

    // The first two failures are written as plain texts with their counter and still pass. The
    // third writes the code and answers false. The fourth run passes again without an entry
    // although the temperature has not changed, so a caller has to act on that single false.
    EXPECT_EQ(runs(4, [this] { return amp->checkTemperatures(limits); }), (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(logbook.texts(),
              (std::vector<std::string>{
                  R"(E "mainAmpFG.0.2 pas[2]=81.5'C is > max(80.0'C) counter=1")",
                  R"(E "mainAmpFG.0.2 pas[2]=81.5'C is > max(80.0'C) counter=2")",
                  R"(E1 {"bus":0,"module":2,"service":"pas[2]=81.5'C is > max(80.0'C) counter=3"})",
              }));
}

TEST_F(AmpMainFgTest, TemperatureLimitsAreReadAtEachRunAndAMissingOneFailsEveryPositiveReading)
{
    MainAmpTransistors transistors = fgMainTransistorsInRange();
    transistors.drv.temperature = 88.0;
    board.inputs().transistor(transistors);
    board.inputs().temp(MainAmpTemperature{{40.0, 41.0}, 0.0});
    limits.tempSet({85, Temps::fgMainDrvMax});
    EXPECT_TRUE(amp->checkTemperatures(limits));
    // The same 88.0 degrees now lie below the limit, which shows that the limit is looked up at
    // each run and not kept from an earlier one.
    limits.tempSet({90, Temps::fgMainDrvMax});
    EXPECT_TRUE(amp->checkTemperatures(limits)) << "a pass after one failure";
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{R"(E "mainAmpFG.0.2 drv=88.0'C is > max(85.0'C) counter=1")"}));

    logbook.clear();
    FakeLimitsEeprom otherEeprom;
    // Its init is not called, so every limit read from it is 0 and any positive temperature is too
    // high.
    Limits const uninitialised(otherEeprom);
    EXPECT_TRUE(amp->checkTemperatures(uninitialised));
    // Of the six power transistors, numbers 0, 2 and 4 are checked. The driver's counter starts at
    // 1 again although it failed once above: the pass in between has cleared it.
    std::vector<std::string> const names{"pixi[0]=40.0'C", "pixi[1]=41.0'C", "pas[0]=50.0'C",
                                         "pas[2]=50.0'C",  "pas[4]=50.0'C",  "drv=88.0'C"};
    std::vector<std::string> expected;
    for (std::string const& name : names) {
        expected.push_back("E \"mainAmpFG.0.2 " + name + " is > max(0.0'C) counter=1\"");
    }
    EXPECT_EQ(logbook.texts(), expected) << "the six rows in their order, each against 0";
}

TEST_F(AmpMainFgTest, AMissingTemperatureReadingPassesWithTheMinuteLine)
{
    LogLines logs;
    // A temperature that cannot be read is not treated as a failure, so no counter runs and the
    // logbook stays empty.
    EXPECT_EQ(runs(3, [this] { return amp->checkTemperatures(limits); }), (std::vector<bool>(3, true)));
    EXPECT_TRUE(logbook.texts().empty());
    // One line for three runs, as the clock does not move between them; the line with the number
    // of temperatures below comes at each run.
    EXPECT_EQ(logs.count("(1min) checkDouble pixi[0] not available"), 1u) << logs.output();
    EXPECT_EQ(logs.count("src/unit/hw/amps/fg/AmpMainFg:checkTemperatures 6 temps"), 3u);
}

TEST_F(AmpMainFgTest, VddBelow24VoltIsAnErrorOnceUntilReset)
{
    MainAmpVoltage volts = fgMainVoltagesInRange();
    // 22.0 V lies between the two Vdd rows: it passes the warning row at 20.0 V and fails the
    // error row at 24.0 V.
    volts.vddMon = 22.0;
    board.inputs().volt(volts);
    EXPECT_EQ(voltageRuns(3), (std::vector<bool>{true, true, false}));
    std::vector<std::string> const once{
        R"(E "mainAmpFG.0.2 vddMon=22.0V is < min(24.0V) counter=1")",
        R"(E "mainAmpFG.0.2 vddMon=22.0V is < min(24.0V) counter=2")",
        R"(E302 {"bus":0,"module":2,"service":"vddMon=22.0V is < min(24.0V) counter=3"})",
    };
    EXPECT_EQ(logbook.texts(), once) << "the warning row at 20 V passes";

    // Once its code is written the row stays silent. Neither a lasting fault nor a recovery
    // followed by a new one gives another false; it takes the module's reset to arm it again.
    EXPECT_EQ(voltageRuns(2), (std::vector<bool>{true, true})) << "still low";
    board.inputs().volt(fgMainVoltagesInRange());
    EXPECT_EQ(voltageRuns(2), (std::vector<bool>{true, true})) << "recovered";
    board.inputs().volt(volts);
    EXPECT_EQ(voltageRuns(2), (std::vector<bool>{true, true})) << "low again: the code stays written";
    EXPECT_EQ(logbook.texts(), once);

    amp->reset();
    logbook.clear();
    EXPECT_EQ(voltageRuns(3), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(logbook.texts(), once) << "written again after reset";
}

TEST_F(AmpMainFgTest, VddBelow20VoltWritesTheWarningAndTheError)
{
    MainAmpVoltage volts = fgMainVoltagesInRange();
    volts.vddMon = 19.0;
    board.inputs().volt(volts);
    // Vdd has two rows with separate counters, and 19.0 V fails both. Each run writes the warning
    // before the error, and the false at the third run comes from the error row.
    EXPECT_EQ(voltageRuns(3), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{
                                   R"(W "mainAmpFG.0.2 vddMon=19.0V is < min(20.0V) counter=1")",
                                   R"(E "mainAmpFG.0.2 vddMon=19.0V is < min(24.0V) counter=1")",
                                   R"(W "mainAmpFG.0.2 vddMon=19.0V is < min(20.0V) counter=2")",
                                   R"(E "mainAmpFG.0.2 vddMon=19.0V is < min(24.0V) counter=2")",
                                   R"(W302 {"bus":0,"module":2,"service":"vddMon=19.0V is < min(20.0V) counter=3"})",
                                   R"(E302 {"bus":0,"module":2,"service":"vddMon=19.0V is < min(24.0V) counter=3"})",
                               }));
}

TEST_F(AmpMainFgTest, EachSupplyRowPassesAtItsLimitsAndWritesItsCodeBeyond)
{
    // Each row holds a value at a limit, which must pass, and one 0.1 V beyond it, which must not.
    // The answer is that of the third failing run: false for the E codes, true for the W codes.
    struct Row
    {
        char const* name;
        double MainAmpVoltage::*field;
        double atLimit;
        double beyond;
        char const* code;
        bool answer;
    };
    // Vdd at 23.9 V is still above its warning row at 20.0 V, so E302 is the one code written. Vdd
    // and the switched supply are tested at their minimum alone, the others at both ends of their
    // windows.
    std::vector<Row> const rows{
        {"vddMon", &MainAmpVoltage::vddMon, 24.0, 23.9, "E302", false},
        {"vddSwMon", &MainAmpVoltage::vddSwMon, 24.0, 23.9, "E296", false},
        {"preMon", &MainAmpVoltage::preMon, 14.0, 13.9, "E297", false},
        {"preMon", &MainAmpVoltage::preMon, 16.0, 16.1, "E297", false},
        {"m5FiltMon", &MainAmpVoltage::m5FiltMon, -5.5, -5.6, "W7", true},
        {"m5FiltMon", &MainAmpVoltage::m5FiltMon, -4.5, -4.4, "W7", true},
        {"m6vModMon", &MainAmpVoltage::m6vModMon, -7.0, -7.1, "W285", true},
        {"m6vModMon", &MainAmpVoltage::m6vModMon, -6.0, -5.9, "W285", true},
        {"m6vAcbMon", &MainAmpVoltage::m6vAcbMon, -6.5, -6.6, "W300", true},
        {"m6vAcbMon", &MainAmpVoltage::m6vAcbMon, -5.5, -5.4, "W300", true},
        {"m3v5FiltMon", &MainAmpVoltage::m3v5FiltMon, -3.8, -3.9, "W294", true},
        {"m3v5FiltMon", &MainAmpVoltage::m3v5FiltMon, -3.2, -3.1, "W294", true},
        {"p5FiltMon", &MainAmpVoltage::p5FiltMon, 4.5, 4.4, "W287", true},
        {"p5FiltMon", &MainAmpVoltage::p5FiltMon, 5.5, 5.6, "W287", true},
        {"p6vAcbMon", &MainAmpVoltage::p6vAcbMon, 5.5, 5.4, "W303", true},
        {"p6vAcbMon", &MainAmpVoltage::p6vAcbMon, 6.5, 6.6, "W303", true},
        {"p3v5Mon", &MainAmpVoltage::p3v5Mon, 3.2, 3.1, "W286", true},
        {"p3v5Mon", &MainAmpVoltage::p3v5Mon, 3.8, 3.9, "W286", true},
        {"p7vModMon", &MainAmpVoltage::p7vModMon, 6.5, 6.4, "W304", true},
        {"p7vModMon", &MainAmpVoltage::p7vModMon, 7.5, 7.6, "W304", true},
    };
    board.inputs().volt(fgMainVoltagesInRange());
    EXPECT_EQ(voltageRuns(3), (std::vector<bool>(3, true)));
    EXPECT_TRUE(logbook.texts().empty()) << "Vdd at 28 V and every supply at its nominal value";
    for (Row const& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.beyond));
        // A code is written once until reset, and a supply with two limits uses the same code for
        // both. Without this call its second row would find the code already written.
        amp->reset();
        logbook.clear();
        MainAmpVoltage volts = fgMainVoltagesInRange();
        volts.*row.field = row.atLimit;
        // regMon takes each of the odd values in turn without causing an entry, which shows that
        // no row looks at it.
        volts.regMon = row.beyond; // in no row
        board.inputs().volt(volts);
        EXPECT_EQ(voltageRuns(3), (std::vector<bool>(3, true)));
        EXPECT_TRUE(logbook.texts().empty());

        volts.*row.field = row.beyond;
        board.inputs().volt(volts);
        EXPECT_EQ(voltageRuns(3), (std::vector<bool>{true, true, row.answer}));
        std::vector<std::string> const texts = logbook.texts();
        ASSERT_FALSE(texts.empty());
        // The last entry is the coded one from the third run, and the text up to its first space
        // is the code. The two entries before it carry a counter but no code.
        EXPECT_EQ(texts.back().substr(0, texts.back().find(' ')), row.code) << texts.back();
        EXPECT_NE(texts.back().find(std::string("\"service\":\"") + row.name + "="), std::string::npos)
            << texts.back();
    }
}

TEST_F(AmpMainFgTest, WithoutUnmuteOnlyTheMaximaAndTheGateAreCheckedAndTheTransistorsGetFalse)
{
    LogLines logs;
    MainAmpTransistors transistors = fgMainTransistorsInRange();
    // 50 mA is below the minimum of 100 mA for the pre-driver, the driver and the power transistor
    // alike.
    transistors.pre.drainCurr = 50.0;
    transistors.drv.drainCurr = 50.0;
    transistors.pas[1].drainCurr = 50.0;
    board.inputs().transistor(transistors);
    EXPECT_EQ(currentRuns(3, false), (std::vector<bool>(3, true)));
    EXPECT_TRUE(logbook.texts().empty()) << "no minimum without unmute";
    EXPECT_EQ(logs.count("src/unit/hw/amps/fg/AmpMainFg:checkCurrents 4 driver currents"), 3u);

    // The flag adds two driver rows, the minima of the pre-driver and driver drains, so the logged
    // number goes from 4 to 6, and it makes the power transistor's minimum count as well.
    EXPECT_EQ(currentRuns(3, true), (std::vector<bool>(3, true))) << "the minima are warnings";
    EXPECT_EQ(logs.count("src/unit/hw/amps/fg/AmpMainFg:checkCurrents 6 driver currents"), 3u);
    std::vector<std::string> const texts = logbook.texts();
    // Three findings in each of three runs. Indices 6 to 8 belong to the third run, where the
    // counter reaches 3 and the codes appear.
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts[6], R"(W204 {"bus":0,"module":2,"service":"preDrain=50.0mA is < min(100.0mA) counter=3"})");
    EXPECT_EQ(texts[7], R"(W63 {"bus":0,"module":2,"service":"drvDrain=50.0mA is < min(100.0mA) counter=3"})");
    EXPECT_EQ(texts[8], R"(W6 {"bus":0,"module":2,"service":"pa1drain 50.0mA too low, is < min(100.0mA) counter=3"})");
}

TEST_F(AmpMainFgTest, TheDriverGateHasItsFixedRangeAndTheDrainMaximaAreErrors)
{
    // Each row moves one current and leaves the other two inside their ranges, so the single coded
    // entry can be put down to that one current. A null entry means that nothing may be written.
    struct Row
    {
        char const* name;
        double gate;
        double preDrain;
        double drvDrain;
        std::vector<bool> answers;
        char const* entry;
    };
    // The two sides of the gate range weigh differently under the same number: below -2.0 mA is
    // the error E235 with a false answer, above 5.0 mA the warning W235 with a true one.
    std::vector<Row> const rows{
        {"gate at -2.0 mA", -2.0, 300.0, 1000.0, {true, true, true}, nullptr},
        {"gate at 5.0 mA", 5.0, 300.0, 1000.0, {true, true, true}, nullptr},
        {"gate at -2.1 mA", -2.1, 300.0, 1000.0, {true, true, false},
         R"(E235 {"bus":0,"module":2,"service":"drvGate=-2.1mA is < min(-2.0mA) counter=3"})"},
        {"gate at 5.1 mA", 5.1, 300.0, 1000.0, {true, true, true},
         R"(W235 {"bus":0,"module":2,"service":"drvGate=5.1mA is > max(5.0mA) counter=3"})"},
        {"pre-driver drain above 600 mA", 0.0, 601.0, 1000.0, {true, true, false},
         R"(E205 {"bus":0,"module":2,"service":"preDrain=601.0mA is > max(600.0mA) counter=3"})"},
        {"driver drain above 5600 mA", 0.0, 300.0, 5601.0, {true, true, false},
         R"(E62 {"bus":0,"module":2,"service":"drvDrain=5601.0mA is > max(5600.0mA) counter=3"})"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        amp->reset();
        logbook.clear();
        MainAmpTransistors transistors = fgMainTransistorsInRange();
        transistors.drv.gate.current = row.gate;
        transistors.pre.drainCurr = row.preDrain;
        transistors.drv.drainCurr = row.drvDrain;
        board.inputs().transistor(transistors);
        EXPECT_EQ(currentRuns(3, true), row.answers);
        std::vector<std::string> const texts = logbook.texts();
        if (row.entry == nullptr) {
            EXPECT_TRUE(texts.empty());
        } else {
            // Two counting entries and the coded one. A fourth would mean that another row had
            // failed as well.
            ASSERT_EQ(texts.size(), 3u);
            EXPECT_EQ(texts.back(), row.entry);
        }
    }
}

TEST_F(AmpMainFgTest, APowerTransistorTooHighBeyondItsToleranceFailsTheCurrentsOnce)
{
    MainAmpTransistors transistors = fgMainTransistorsInRange();
    // 100 mA above the maximum of 5600 mA. Unlike the supply rows, this check goes by elapsed
    // time, not by a counter, which is why the test moves the clock between its runs.
    transistors.pas[3].drainCurr = 5700.0;
    board.inputs().transistor(transistors);
    EXPECT_TRUE(amp->checkCurrents(true, limits));
    time.advance(400ms);
    // After 400 ms above the maximum the tolerance is used up: the code E83 is written and the
    // answer is false, here at the second run already.
    EXPECT_FALSE(amp->checkCurrents(true, limits));
    time.advance(100ms);
    // The current is still too high, but the finding has been reported, so the run passes and adds
    // no entry.
    EXPECT_TRUE(amp->checkCurrents(true, limits));
    // The raw strings need the ~ delimiter because the text itself contains a closing parenthesis
    // followed by a quote, which would end a plain raw string too early.
    EXPECT_EQ(logbook.texts(),
              (std::vector<std::string>{
                  R"~(E "mainAmpFG.0.2 pa3drain 5700.0mA too high, is > max(5600.0mA)")~",
                  R"~(E83 {"bus":0,"module":2,"service":"pa3drain 5700.0mA too high, is > max(5600.0mA)"})~",
              }));
}

TEST_F(AmpMainFgTest, WithoutATransistorReadingTheCurrentsPass)
{
    LogLines logs;
    EXPECT_EQ(currentRuns(3, true), (std::vector<bool>(3, true)));
    EXPECT_TRUE(logbook.texts().empty());
    // The missing reading is logged at each run for the transistor, but it neither counts as a
    // failure nor reaches the logbook.
    EXPECT_EQ(logs.count("src/unit/hw/amps/AmpPowerTransistor:checkCurrents pa5 not available"), 3u);
}

TEST_F(AmpMainFgTest, AFaultLineIsWrittenWhenItIsSeenSet)
{
    // The third value is the vgFail line and the fourth tempFail. Both are already set when first
    // seen, and that counts as new: one entry each and a single false for the run.
    board.inputs().gpio(MainAmpGpio{true, false, true, true});
    EXPECT_FALSE(amp->checkGpios());
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{R"(E309 {"bus":0,"module":2})", R"(E311 {"bus":0,"module":2})"}));
    EXPECT_EQ(runs(3, [this] { return amp->checkGpios(); }), (std::vector<bool>(3, true))) << "still set";
    EXPECT_EQ(logbook.texts().size(), 2u);

    // Clearing tempFail allows it to be written again, while vgFail, still set, stays silent. The
    // check compares each line with what it saw at the run before.
    board.inputs().gpio(MainAmpGpio{true, false, true, false});
    EXPECT_TRUE(amp->checkGpios()) << "tempFail cleared, vgFail still set";
    board.inputs().gpio(MainAmpGpio{true, false, true, true});
    EXPECT_FALSE(amp->checkGpios());
    EXPECT_EQ(logbook.texts().back(), R"(E309 {"bus":0,"module":2})") << "set again";
    EXPECT_EQ(logbook.texts().size(), 3u);

    // Reset forgets what was seen, so lines that have been set all along are written again.
    amp->reset();
    EXPECT_FALSE(amp->checkGpios());
    EXPECT_EQ(logbook.texts().size(), 5u) << "both again after reset";

    // The first two values are not fault lines; setting the second one changes nothing in the
    // answer.
    board.inputs().gpio(MainAmpGpio{true, true, false, false});
    EXPECT_TRUE(amp->checkGpios());
}

TEST_F(AmpMainFgTest, WithoutFaultLinesTheCheckPassesWithTheMinuteLine)
{
    LogLines logs;
    EXPECT_EQ(runs(2, [this] { return amp->checkGpios(); }), (std::vector<bool>(2, true)));
    // The error line is held to one a minute, while the line below it is logged at both runs.
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"(1min) checkGpios mainAmpFG.0.2 not available"}));
    EXPECT_EQ(logs.count("src/unit/hw/amps/fg/AmpMainFg:checkGpios mainAmpFG.0.2 not available"), 2u);
}

TEST_F(AmpMainFgTest, TheListenerWritesEachNewFaultLineValueAsServiceEntries)
{
    board.inputs().gpio(MainAmpGpio{true, false, true, true});
    EXPECT_TRUE(logbook.texts().empty()) << "not listening before init";
    ASSERT_TRUE(amp->init());
    // Both fault lines were set before init already, and the first value delivered after it still
    // writes them. The new value comes from another thread, and the entries have to be there once
    // that thread has ended.
    std::thread([this] { board.inputs().gpio(MainAmpGpio{true, true, true, true}); }).join();
    EXPECT_EQ(logbook.texts(), (std::vector<std::string>{R"(E "Temp Fail occured for amp 0.2")",
                                                         R"(E "VG Fail occured for amp 0.2")"}));
    // Neither a lost reading nor one with both lines clear may write anything; the third entry
    // comes from the vgFail line set afterwards.
    board.inputs().gpio(std::nullopt);
    board.inputs().gpio(MainAmpGpio{true, false, false, false});
    board.inputs().gpio(MainAmpGpio{true, false, true, false});
    EXPECT_EQ(logbook.texts().back(), R"(E "VG Fail occured for amp 0.2")");
    EXPECT_EQ(logbook.texts().size(), 3u);
    EXPECT_TRUE(board.calls().empty()) << "no board command";

    // Destroys the module, unlike amp->reset(). The board goes on taking new values, so the
    // listener must have been removed by then.
    amp.reset();
    board.inputs().gpio(MainAmpGpio{true, false, true, true});
    EXPECT_EQ(logbook.texts().size(), 3u) << "nothing after the module is gone";
}

TEST_F(AmpMainFgTest, SummariesOfTheTemperaturesPresent)
{
    // Without any reading there is nothing to divide by, so the average is NaN. The maximum stays
    // at its starting value, the smallest normal positive double; a caller must not take that for
    // a measured temperature.
    EXPECT_TRUE(std::isnan(amp->temperatureAverage()));
    EXPECT_EQ(amp->temperatureMax(), 2.2250738585072014e-308);

    board.inputs().temp(MainAmpTemperature{{30.0, 60.0}, 99.0});
    // (30 + 60) / 2 = 45. The third value, 99.0, is the test value and enters neither the average
    // nor the maximum.
    EXPECT_EQ(amp->temperatureAverage(), 45.0) << "not the test value";
    EXPECT_EQ(amp->temperatureMax(), 60.0);

    MainAmpTransistors transistors = fgMainTransistorsInRange();
    for (std::size_t i = 0; i < transistors.pas.size(); ++i) {
        transistors.pas[i].temperature = 40.0 + static_cast<double>(i);
    }
    transistors.drv.temperature = 75.0;
    board.inputs().transistor(transistors);
    // Nine temperatures: two from the board, all six transistors and the driver, 420 / 9 or about
    // 46.7 degrees. The periodic check, in contrast, looks at three of the six transistors.
    EXPECT_DOUBLE_EQ(amp->temperatureAverage(), (30.0 + 60.0 + 40 + 41 + 42 + 43 + 44 + 45 + 75.0) / 9.0);
    EXPECT_EQ(amp->temperatureMax(), 75.0);
}

TEST_F(AmpMainFgTest, ChecksAndResetRunOnTwoThreads)
{
    // The currents, Vdd and the fault lines are out of range, so the checks keep changing the
    // counters and flags that reset clears at the same time on the other thread.
    MainAmpTransistors transistors = fgMainTransistorsInRange();
    transistors.pas[0].drainCurr = 5700.0;
    transistors.drv.gate.current = -3.0;
    board.inputs().transistor(transistors);
    MainAmpVoltage volts = fgMainVoltagesInRange();
    volts.vddMon = 19.0;
    board.inputs().volt(volts);
    board.inputs().gpio(MainAmpGpio{true, false, true, true});
    board.inputs().temp(MainAmpTemperature{{99.0, 99.0}, 0.0});
    std::atomic<bool> done{false};
    std::thread resetter([this, &done] {
        while (!done) {
            amp->reset();
        }
    });
    // The answers are not compared, because a reset can fall between any two runs and start the
    // counting again. What is tested is that both threads get through and that entries are
    // written.
    for (int run = 0; run < 300; ++run) {
        amp->checkTemperatures(limits);
        amp->checkVoltages();
        amp->checkCurrents(true, limits);
        amp->checkGpios();
    }
    // Has to come before the join, as the other thread leaves its loop on this flag alone.
    done = true;
    resetter.join();
    EXPECT_FALSE(logbook.texts().empty());
}

TEST_F(AmpMainFgTest, NoServiceEntryArrivesAfterTheModuleIsDestroyedWhileTheBoardDelivers)
{
    ASSERT_TRUE(amp->init());
    std::atomic<bool> stop{false};
    // Raised after an assignment has returned, so its value counts finished deliveries.
    std::atomic<unsigned> assignments{0};
    std::thread delivery([this, &stop, &assignments] {
        bool set = true;
        while (!stop) {
            // The tempFail line alternates between set and clear, so about every second delivery
            // gives the listener something to write.
            board.inputs().gpio(MainAmpGpio{true, false, false, set});
            set = !set;
            ++assignments;
        }
    });
    // Real time, not the test's manual clock, because the loops wait for a running thread. The ten
    // seconds are shared by both loops and keep a listener that never writes from hanging the
    // test.
    auto const deadline = std::chrono::steady_clock::now() + 10s;
    while (logbook.texts().size() < 20 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // Destroys the module while the other thread is delivering. A listener call under way has to
    // be finished before the destructor returns, or an entry could still arrive after the count
    // taken on the next line.
    amp.reset();
    std::size_t const written = logbook.texts().size();
    // One hundred further deliveries give a listener left behind ample opportunity to write.
    unsigned const after = assignments + 100;
    while (assignments < after && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // The thread uses local variables by reference, so it must be stopped and joined before the
    // test ends. An ASSERT between its start and the join could leave the function early and
    // destroy a thread still running.
    stop = true;
    delivery.join();
    // Guards against an empty success: if the listener had written too little before the module
    // was destroyed, the equal counts at the end would prove nothing.
    EXPECT_GE(written, 20u) << "the listener wrote while the module lived";
    EXPECT_GE(assignments.load(), after) << "the board went on delivering";
    EXPECT_EQ(logbook.texts().size(), written);
}

} // namespace
} // namespace businesslogic::vtx::test
