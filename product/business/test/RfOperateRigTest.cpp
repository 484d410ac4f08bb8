// The new generation's RF sequence on the unit rig with the FG unit (main
// amplifier 3.0, preamplifier 3.1, detector 1.0, PAB 0) on the test clock:
// the test plays the unit's RF operate object (its modules, the steps in
// order, stopping at the first false on the way on) and reads the engine's
// commands as text and the unit's logbook.

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RfOldRigFixture.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/Faults.h"
#include "kxmbsim/Scenario.h"
#include "kxmbsim/models/PabModel.h"
#include "kxmbsim/plant/Plant.h"
#include "kit/TestUnit.h"
#include "rfOperate/RfOperatePabs.h"
#include "unit/hw/AcbIn.h"
#include "unit/hw/IPabs.h"
#include "unit/hw/amps/IAmps.h"
#include "rig/RfNewOwner.h"
#include "rig/UnitRig.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using StepResults = std::vector<RfOldStepResult>;

// The scenario is picked by its name here. Tests that need other boards hand an altered Scenario
// object over in `options.scenario` instead.
UnitRigOptions fgUnit()
{
    UnitRigOptions options;
    options.scenarioName = "unit-fg";
    return options;
}

/// The FG unit on the rig with the unit's modules, driven as the unit's RF
/// operate object will; one per test or table row.
class FgUnitOnTheRig
{
public:
    // Construction only makes the rig. The unit's modules are made in start(), so a test can still
    // change `settings` in between, as the two-amplifier test does.
    explicit FgUnitOnTheRig(UnitRigOptions options = fgUnit()) : rig(std::move(options)) {}
    virtual ~FgUnitOnTheRig() = default;

    /// Started, the modules made, the first records in; commands and
    /// logbook from here on.
    bool start()
    {
        rig.unit().InitType(tarvel::vop::vtx::enums::TypeUnit::VTA930FG50);
        if (!rig.start()) {
            return false;
        }
        AcbIn& in = rig.acbIn();
        // The query asks the rig's AcbIn at the moment it is called and keeps no value, so an
        // interlock opened between two steps is seen by the next one. It holds a reference into
        // the rig.
        rig.unit().setInterlockQuery([&in] { return in.InterlockOpen(); });
        unit = std::make_unique<RfNewUnit>(rig, settings);
        // Test time has to pass for the first records to arrive. The two marks are taken only
        // afterwards, so what starting up sends or logs does not count as part of a test.
        rig.sleep(100ms);
        mark = engineMark(rig);
        logbookMark = rig.logbook().size();
        return true;
    }

    /// RF on until a step fails; `before` runs before each step.
    StepResults on(std::function<void(std::string const&)> const& before = {})
    {
        // The step that answers false is still in the results and is the last of them, so
        // `results.back()` tells how far RF on came.
        return run(unit->onSteps(), true, before);
    }
    // RF off goes on after a false, so the results hold one entry for each off step and may
    // contain several failures.
    StepResults off(std::function<void(std::string const&)> const& before = {})
    {
        return run(unit->offSteps(), false, before);
    }

    /// The commands since the last call (or the start).
    Lines commands()
    {
        // Reading also moves the mark, so a call whose result is dropped discards what was sent so
        // far. Tests use that to count only the commands of the part they look at. entries()
        // differs: its mark stays where start() put it.
        Lines sent = engineCommands(rig, mark);
        mark = engineMark(rig);
        return sent;
    }
    /// The unit's logbook entries since the start.
    Lines entries() const { return entryTexts(rig, logbookMark); }

    kxmbsim::plant::Signal signal(std::string const& board, std::string const& table, std::string const& channel)
    {
        return kxmbsim::plant::resolveSignal(rig.plant().boards(), board, table, channel);
    }
    /// The channel reads `value` whatever happens, until cleared.
    void stuck(std::string const& board, std::string const& channel, double value)
    {
        // A stuck channel keeps its value although the sequence switches the supply behind it.
        // VDD_MON held at 0.0, for example, still reads 0.0 after Vdd is switched on, which a
        // plain set() would not ensure.
        kxmbsim::plant::SignalFault fault;
        fault.signal = signal(board, "adc", channel);
        fault.kind = kxmbsim::plant::FaultKind::Stuck;
        fault.value = value;
        rig.plant().addFault(fault);
    }
    /// The channel takes `value` now, until its rule moves it.
    void set(std::string const& board, std::string const& channel, double value)
    {
        // Meant for faults that should pass. VDD_SW_MON set to 1.5 V is too high before switching,
        // but the plant moves it again afterwards, so the later checks of the same step find a
        // normal value.
        rig.plant().set(signal(board, "adc", channel), value);
    }
    /// The next hardware-access command to the board at `slot` is refused.
    void refuseNext(kxmbsim::BoardSlot const& slot) { refuseNextAccess(rig, slot); }

    // Declared first, so it exists before the rig is made and is destroyed after it.
    LogLines logs;
    // Tests also change this after start(), for instance `psOff` or an added threshold entry, and
    // expect the next steps to follow. It therefore has to outlive `unit`, which the order of the
    // members ensures.
    RfNewSettings settings = fgUnitSettings();
    UnitRig rig;
    // Null until start(). Declared after the rig and the settings it is made from, so it is
    // destroyed before both.
    std::unique_ptr<RfNewUnit> unit;
    // Where the next commands() call begins to read; start() sets it and each commands() call
    // moves it on.
    std::size_t mark = 0;
    // Set once in start() and not moved afterwards, so entries() gives the same list again plus
    // whatever was added.
    std::size_t logbookMark = 0;

private:
    // The loop shared by both directions; only `stopAtFalse` tells them apart. The results are in
    // the order of the steps, one for each step that ran.
    StepResults run(std::vector<RfOldStep> const& steps, bool stopAtFalse,
                    std::function<void(std::string const&)> const& before)
    {
        StepResults results;
        for (auto const& step : steps) {
            if (before) {
                // The hook gets the name of the step about to run. Tests place their faults here
                // and cut the command stream into sections, so it has to come before `step.run()`.
                before(step.name);
            }
            // Stored before the stop is decided; otherwise the failing step would be missing from
            // the results.
            results.push_back({step.name, step.run()});
            if (stopAtFalse && !results.back().result) {
                break;
            }
        }
        return results;
    }
};

// One started unit for each test. When start() fails, the assertion in SetUp keeps GoogleTest from
// running the test body, which would otherwise use the null `unit`.
class RfNewOnTheRig : public ::testing::Test, public FgUnitOnTheRig
{
protected:
    void SetUp() override { ASSERT_TRUE(start()); }
};

// Measures on the test clock and cuts to whole milliseconds, so the result is fake time and not
// how long the test really ran.
std::chrono::milliseconds sinceMs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(testClock().now() - start);
}

TEST_F(RfNewOnTheRig, AWholeRfOnAndOffSendsTheCommandsOfTheGoldenFileWithAndWithoutMuteReady)
{
    Lines actual;
    // Called before a step, it first collects what the previous step sent and then writes the name
    // of the coming one. The commands so end up below the header of the step that sent them.
    auto const header = [&](std::string const& step) {
        auto const sent = commands();
        actual.insert(actual.end(), sent.begin(), sent.end());
        actual.push_back("# " + step);
    };
    // Filled when offStep3 is about to start, from the moment offStep2 was about to start.
    std::chrono::milliseconds offStep2Time{};
    // The start time sits behind a shared pointer because a lambda that is not mutable cannot
    // assign to a captured copy, and copies made for std::function have to share the same value.
    // It is first read at offStep3, after the earlier off steps have set it.
    auto const timedHeader = [&, start = std::make_shared<std::chrono::steady_clock::time_point>()](
                                 std::string const& step) {
        if (step == "offStep3") {
            offStep2Time = sinceMs(*start);
        }
        *start = testClock().now();
        header(step);
    };
    // Both rounds run on the same rig, so the second RF on begins from the state the first RF off
    // left behind.
    for (bool const muteReady : {false, true}) {
        rig.unit().ActivateMuteReady(muteReady);
        actual.push_back(muteReady ? "## mute ready" : "## mute not ready");
        SCOPED_TRACE(actual.back());
        auto const onResults = on(header);
        auto const offResults = off(timedHeader);
        // No step follows offStep3, so this extra call collects its commands. The "# end" line it
        // adds is not wanted in the golden text and is removed right after.
        header("end");
        actual.pop_back();
        EXPECT_EQ(onResults, (StepResults{{"onStep1", true},
                                          {"onStep2", true},
                                          {"onStep2ProtectionAndCurrents", true},
                                          {"onStep3", true}}));
        EXPECT_EQ(offResults, (StepResults{{"offStep1", true}, {"offStep2", true}, {"offStep3", true}}));
        EXPECT_GE(offStep2Time, 2000ms) << "the pause after the drain switches, in fake time";
        // The upper bound leaves less than three seconds for everything in the step besides the
        // pause, so a second pause or a long wait would show.
        EXPECT_LT(offStep2Time, 5000ms);
    }
    EXPECT_EQ(entries(), Lines{});
    EXPECT_EQ(rig.workerFailures(), Lines{});

    expectGolden("rf-new-fg-on-off.txt", actual);
}

/// One fault of the failure table.
struct FailureRow
{
    std::string name;
    /// Made right before the step `before` (a step of RF on, or of RF off
    /// after a whole RF on).
    std::function<void(FgUnitOnTheRig&)> arrange;
    // The name also decides the kind of run. With "offStep2" a whole RF on without the fault comes
    // first and the fault is placed during RF off; with "onStep2" only RF on is run.
    std::string before;
    /// The on step that answers false and stops RF on, or the off step
    /// that answers false ("" none).
    std::string failingStep;
    /// The unit's entries from the start on.
    Lines entries;
    /// Commands that must not be sent from the arrangement on.
    Lines notSent{};
    /// Commands that must be sent from the arrangement on.
    Lines sent{};
    /// RF off: whether offStep2 pauses (its fake time reaches 2 s).
    std::optional<bool> pauses{};
};

// Each row checks where the sequence stopped, the complete logbook and selected commands. In this
// table a row with an E entry has a failing step, while the rows with only W entries run to the
// end.
TEST(RfNewFailures, EachFaultStopsTheSequenceAtItsStepWithItsEntries)
{
    using kxmbsim::BoardSlot;
    // A refusal hits the first access after it is arranged, so the step decides what fails. The
    // same refusal for PAB 0 catches "relayOn true" before onStep1, "drainSwOn true" before
    // onStep2 and "drainSwOn false" before offStep2.
    std::vector<FailureRow> const rows = {
        {"PAB relay refused", [](auto& u) { u.refuseNext(BoardSlot::pab(0)); }, "onStep1", "onStep1",
         {R"x(E82 unit=0 {"bus":0,"module":0,"service":"relayOn true"})x"},
         {"pab 0: drainSwitch=1"}},
        {"vddNt 18.5 V", [](auto& u) { u.stuck("acb", "VDD_NT0", 18.5); }, "onStep2", "onStep2",
         {R"x(E73 unit=0 {"service":"vddNt0=18.5V out of range(20.0V..24.0V)"})x"},
         {"pab 0: drainSwitch=1", "amp 3.0: vdd1Off=0"}},
        {"m5V_FILT_MON -6.0 V", [](auto& u) { u.stuck("amp 3.0", "m5V_FILT_MON", -6.0); }, "onStep2", "onStep2",
         {R"x(E7 unit=0 {"bus":3,"module":0,"service":"m5FiltMon=-6.0V is < min(-5.5V)"})x"},
         {"pab 0: drainSwitch=1"}},
        {"m3V5_FILT_MON -3.0 V", [](auto& u) { u.stuck("amp 3.0", "m3V5_FILT_MON", -3.0); }, "onStep2", "onStep2",
         {R"x(E294 unit=0 {"bus":3,"module":0,"service":"m3v5FiltMon=-3.0V is > max(-3.2V)"})x"}},
        {"p5V_FILT_MON 5.8 V", [](auto& u) { u.stuck("amp 3.0", "p5V_FILT_MON", 5.8); }, "onStep2", "onStep2",
         {R"x(E287 unit=0 {"bus":3,"module":0,"service":"p5FiltMon=5.8V is > max(5.5V)"})x"}},
        {"p3V5_MON 3.0 V", [](auto& u) { u.stuck("amp 3.0", "p3V5_MON", 3.0); }, "onStep2", "onStep2",
         {R"x(E286 unit=0 {"bus":3,"module":0,"service":"p3v5Mon=3.0V is < min(3.2V)"})x"}},
        {"drain switch refused", [](auto& u) { u.refuseNext(BoardSlot::pab(0)); }, "onStep2", "onStep2",
         {R"x(E82 unit=0 {"bus":0,"module":0,"service":"drainSwOn true"})x"},
         {"amp 3.0: vdd1Off=0"}},
        {"Vdd high before switching", [](auto& u) { u.stuck("amp 3.0", "VDD_MON", 25.0); }, "onStep2", "onStep2",
         {R"x(E202 unit=0 {"bus":3,"module":0,"service":"vddMon=25.0V is > max(24.0V)"})x"},
         {"amp 3.0: vdd1Off=0"}},
        {"switched supply high before", [](auto& u) { u.set("amp 3.0", "VDD_SW_MON", 1.5); }, "onStep2", "",
         {R"x(W295 unit=0 {"bus":3,"module":0,"service":"vddSwMon=1.5V is > max(1.0V)"})x"}, {}, {"amp 3.0: vdd1Off=0"}},
        {"preamplifier before-voltage 30 V", [](auto& u) { u.set("amp 3.1", "PRE_VDD_MON", 30.0); }, "onStep2",
         "onStep2", {R"x(E202 unit=0 {"bus":3,"module":1,"service":"vddPreMon=30.0V is > max(24.0V)"})x"}, {"amp 3.0: vdd1Off=0"}},
        {"no minimum after Vdd on",
         [](auto& u) {
             // The readings are held at 0.0 V, below their minima of 20.0, 14.0 and 20.0 V, and
             // each gives a W entry. There is no other main amplifier that could reach its minima,
             // so E312 follows and the step answers false.
             u.stuck("amp 3.0", "VDD_MON", 0.0);
             u.stuck("amp 3.0", "V_PRE_MON", 0.0);
             u.stuck("amp 3.0", "VDD_SW_MON", 0.0);
         },
         "onStep2", "onStep2",
         {R"x(W202 unit=0 {"bus":3,"module":0,"service":"vddMon=0.0V is < min(20.0V)"})x",
          R"x(W226 unit=0 {"bus":3,"module":0,"service":"preMon=0.0V is < min(14.0V)"})x",
          R"x(W296 unit=0 {"bus":3,"module":0,"service":"vddSwMon=0.0V is < min(20.0V)"})x", "E312 unit=0"}},
        {"preMon 16.5 V", [](auto& u) { u.stuck("amp 3.0", "V_PRE_MON", 16.5); }, "onStep2", "onStep2",
         {R"x(E297 unit=0 {"bus":3,"module":0,"service":"preMon=16.5V is > max(16.0V)"})x"}},
        {"gate current 7.1 mA", [](auto& u) { u.stuck("amp 3.0", "I_G_PA2_2_1", 7.1); }, "onStep2", "",
         {R"x(W97 unit=0 {"bus":3,"module":0,"service":"pa3(7.1mA) out of range(-2.0mA..5.0mA)"})x"}},
        {"standby refused", [](auto& u) { u.refuseNext(BoardSlot::amp(3, 0)); }, "onStep2ProtectionAndCurrents",
         "onStep2ProtectionAndCurrents", {R"x(E12 unit=0 {"bus":3,"module":0})x"},
         {"pd 1.0: poti VL_PWR_C=110", "amp 3.0: transistors operate pa={2000, 2000, 2000, 2000, 2000, 2000} drv=2000 preDrv=250"}},
        {"detector potentiometer refused", [](auto& u) { u.refuseNext(BoardSlot::pd(1, 0)); },
         "onStep2ProtectionAndCurrents", "onStep2ProtectionAndCurrents",
         {R"x(E227 unit=0 {"bus":1,"module":0,"service":"pd_fg.1.0 outpMode=0(\"High VSWR\") potiFwd=110 failed"})x"},
         {"amp 3.0: transistors operate pa={2000, 2000, 2000, 2000, 2000, 2000} drv=2000 preDrv=250"}},
        {"port refused", [](auto& u) { u.refuseNext(BoardSlot::acb()); }, "onStep3", "onStep3",
         {R"x(E203 unit=0 {"value":"3"})x"},
         {"amp 3.1: dac acgAdjust=2503"}},
        {"state off refused", [](auto& u) { u.refuseNext(BoardSlot::amp(3, 0)); }, "offStep2", "offStep2",
         {R"x(E10 unit=0 {"bus":3,"module":0})x"},
         {"amp 3.0: vdd1Off=1"}, {"pab 0: drainSwitch=0"}, true},
        {"Vdd not off", [](auto& u) { u.stuck("amp 3.0", "VDD_MON", 28.0); }, "offStep2", "",
         {R"x(W217 unit=0 {"bus":3,"module":0,"service":"vddMon=28.0V is > max(3.0V)"})x"}, {}, {}, true},
        {"switched supply not off", [](auto& u) { u.stuck("amp 3.0", "VDD_SW_MON", 28.0); }, "offStep2", "offStep2",
         {R"x(E295 unit=0 {"bus":3,"module":0,"service":"vddSwMon=27.9V is > max(3.0V)"})x"}, {}, {}, true},
        {"drain switches refused", [](auto& u) { u.refuseNext(BoardSlot::pab(0)); }, "offStep2", "offStep2",
         {R"x(E82 unit=0 {"bus":0,"module":0,"service":"drainSwOn false"})x"}, {},
         {}, false},
    };
    for (FailureRow const& row : rows) {
        SCOPED_TRACE(row.name);
        // A new unit for each row, so a stuck channel or a refusal left over from one row cannot
        // reach the next.
        FgUnitOnTheRig u;
        ASSERT_TRUE(u.start());
        // Searching backwards from position 0 can match only at the beginning, so this is a test
        // for the prefix: "offStep2" gives 0, "onStep2" gives npos.
        bool const offRow = row.before.rfind("off", 0) == 0;
        Lines after;
        bool arranged = false;
        // Dropping the commands sent so far makes the later counts start at the fault. Without
        // that, a command sent by an earlier step would count against `notSent` or towards `sent`.
        auto const arrange = [&](std::string const& step) {
            if (step == row.before) {
                u.commands();
                row.arrange(u);
                arranged = true;
            }
        };
        auto start = testClock().now();
        std::chrono::milliseconds offStep2Time{};
        // The time starts after the fault is arranged, so that only offStep2 itself is measured.
        // It ends at the hook of offStep3, which is reached even after a failed offStep2 because
        // RF off does not stop.
        auto const timed = [&](std::string const& step) {
            if (step == "offStep3") {
                offStep2Time = sinceMs(start);
            }
            arrange(step);
            if (step == "offStep2") {
                start = testClock().now();
            }
        };
        // For an off row the hook is an empty function, which run() skips, so RF on goes through
        // undisturbed.
        auto const onResults = u.on(offRow ? std::function<void(std::string const&)>{} : arrange);
        StepResults offResults;
        if (offRow) {
            offResults = u.off(timed);
        }
        // Catches a row whose step name is misspelt or whose sequence stopped too early. Such a
        // row would have tested nothing.
        ASSERT_TRUE(arranged);
        after = u.commands();
        std::string failing;
        // Only the first false counts. RF on has at most one, at its end, but RF off runs on and
        // may collect more.
        for (auto const& result : offRow ? offResults : onResults) {
            if (!result.result && failing.empty()) {
                failing = result.name;
            }
        }
        EXPECT_EQ(failing, row.failingStep);
        if (!offRow) {
            // The sequence must also have ended there: at the failing step, or at onStep3 when
            // none is expected to fail.
            EXPECT_EQ(onResults.back().name, row.failingStep.empty() ? "onStep3" : row.failingStep);
        }
        // The whole list is compared, so an additional entry fails the row just as a missing one
        // does.
        EXPECT_EQ(u.entries(), row.entries);
        for (auto const& command : row.notSent) {
            EXPECT_EQ(std::count(after.begin(), after.end(), command), 0) << command;
        }
        for (auto const& command : row.sent) {
            // Exactly once; a repeated command fails as well.
            EXPECT_EQ(std::count(after.begin(), after.end(), command), 1) << command;
        }
        if (row.pauses) {
            // Works in both directions. The row with refused drain switches expects less than 2000
            // ms, the other rows that set `pauses` expect at least that.
            EXPECT_EQ(offStep2Time >= 2000ms, *row.pauses) << offStep2Time.count() << " ms";
        }
    }
}

// Each fault is played twice, with the interlock closed and then open. The step results must be
// equal, and only the closed run may leave entries in the logbook.
TEST(RfNewFailures, WhileTheInterlockIsOpenTheModulesWriteNoEntryAndTheStepsAnswerAlike)
{
    using kxmbsim::BoardSlot;
    struct Row
    {
        std::string name;
        std::function<void(FgUnitOnTheRig&)> arrange;
        std::string before;
    };
    std::vector<Row> const rows = {
        {"vddNt 18.5 V", [](auto& u) { u.stuck("acb", "VDD_NT0", 18.5); }, "onStep2"},
        {"no minimum after Vdd on",
         [](auto& u) {
             u.stuck("amp 3.0", "VDD_MON", 0.0);
             u.stuck("amp 3.0", "V_PRE_MON", 0.0);
             u.stuck("amp 3.0", "VDD_SW_MON", 0.0);
         },
         "onStep2"},
        {"standby refused", [](auto& u) { u.refuseNext(BoardSlot::amp(3, 0)); }, "onStep2ProtectionAndCurrents"},
        {"gate current 7.1 mA", [](auto& u) { u.stuck("amp 3.0", "I_G_PA2_2_1", 7.1); }, "onStep2"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // Index 0 is the run with the interlock closed, index 1 the one with it open.
        StepResults results[2];
        for (bool const open : {false, true}) {
            FgUnitOnTheRig u;
            ASSERT_TRUE(u.start());
            results[open ? 1 : 0] = u.on([&](std::string const& step) {
                if (step == row.before) {
                    // Both runs alike but for the interlock, the fault's
                    // values delivered before the step.
                    row.arrange(u);
                    if (open) {
                        // A 0.0 on this input makes InterlockOpen() answer true, which is checked
                        // below before the step begins.
                        u.rig.plant().set(u.signal("acb", "gpio", "INTERLOCK_GR0_CNTR"), 0.0);
                    }
                    // Both runs wait, so they do not differ in time either. The new values need
                    // this time to reach the unit's records.
                    u.rig.sleep(100ms);
                    EXPECT_EQ(u.rig.acbIn().InterlockOpen(), open);
                }
            });
            if (open) {
                EXPECT_EQ(u.entries(), Lines{});
            } else {
                // Shows that the fault really has an effect. Without it, the empty logbook of the
                // open run would prove nothing.
                EXPECT_NE(u.entries(), Lines{});
            }
        }
        EXPECT_EQ(results[1], results[0]);
    }
}

/// The FG unit with a second FG main amplifier at 2.0.
UnitRigOptions twoFgMainAmplifiers()
{
    auto scenario = std::make_shared<kxmbsim::Scenario>(rigScenario("unit-fg"));
    // The board is taken as a copy because it gets a new slot and the original must stay at 3.0.
    // Appending to the vector while looping over it may invalidate the loop's iterators, so the
    // loop has to be left right after push_back.
    for (kxmbsim::BoardSpec board : scenario->boards) {
        if (board.slot == kxmbsim::BoardSlot::amp(3, 0)) {
            board.slot = kxmbsim::BoardSlot::amp(2, 0);
            scenario->boards.push_back(board);
            break;
        }
    }
    UnitRigOptions options;
    options.scenario = scenario;
    return options;
}

// The counterpart to the row "no minimum after Vdd on". There the only main amplifier misses its
// minima and RF on stops with E312; here 3.0 reaches them, so 2.0 leaves its three W entries and
// RF on completes.
TEST(RfNewTwoMainAmplifiers, OneFailingAllMinimaLeavesTheMaximumChecksToBothAndWritesNoE312)
{
    FgUnitOnTheRig u(twoFgMainAmplifiers());
    // Entries belong to a module by bus and module number, so the added board at 2.0 gets its own.
    u.settings.amps.ampConfigurations[{2, 0}] = {1100, 0, 2000, 0, 0, 0, 0};
    ASSERT_TRUE(u.start());
    // Makes sure the copied board was taken up as a main amplifier; with a single one the test
    // would say nothing about two.
    ASSERT_EQ(u.unit->amps().getMains().size(), 2u);
    auto const results = u.on([&](std::string const& step) {
        if (step == "onStep2") {
            u.stuck("amp 2.0", "VDD_MON", 0.0);
            u.stuck("amp 2.0", "V_PRE_MON", 0.0);
            u.stuck("amp 2.0", "VDD_SW_MON", 0.0);
        }
    });
    EXPECT_EQ(results.back(), (RfOldStepResult{"onStep3", true}));
    EXPECT_EQ(u.entries(), (Lines{
                               R"x(W202 unit=0 {"bus":2,"module":0,"service":"vddMon=0.0V is < min(20.0V)"})x",
                               R"x(W226 unit=0 {"bus":2,"module":0,"service":"preMon=0.0V is < min(14.0V)"})x",
                               R"x(W296 unit=0 {"bus":2,"module":0,"service":"vddSwMon=0.0V is < min(20.0V)"})x",
                           }));
    // The log line shows that the check after switching covered both amplifiers, including the one
    // that had missed its minima.
    EXPECT_NE(u.logs.output().find("onStep2CheckAfterVoltage all 2 items ok"), std::string::npos);
    auto const sent = u.commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "amp 2.0: vdd1Off=0"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "amp 3.0: vdd1Off=0"), 1);
}

TEST_F(RfNewOnTheRig, WithoutPsOffTheRelayStaysOnAndTheAmplifierAndAcbOffStepsStillRun)
{
    // Changed after start(), yet it still decides what the later offStep3 does.
    settings.psOff = false;
    ASSERT_EQ(on().back(), (RfOldStepResult{"onStep3", true}));
    // Drops the commands of RF on, so the counts below cover RF off alone.
    commands();
    StepResults const results = off();
    EXPECT_EQ(results, (StepResults{{"offStep1", true}, {"offStep2", true}, {"offStep3", true}}));
    auto const sent = commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "pab 0: relay=0"), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "amp 3.0: zeroGate=1"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "acb: gpio 8=1"), 1) << "Aux5: RF off";
    bool relay = false;
    // Reads the output from the simulated board itself. The missing "relay=0" shows only that
    // nothing was sent, this shows that the relay is still on.
    rig.engine().withModel<kxmbsim::models::PabModel>(
        kxmbsim::BoardSlot::pab(0), [&](auto& model) { relay = model.gpioOutputs[kxmbsim::models::PabModel::kRelay]; });
    EXPECT_TRUE(relay);
}

TEST(RfNewWithoutPabs, EveryPabStepAnswersTrueAndDrainsOffStillPausesTwoSeconds)
{
    auto scenario = std::make_shared<kxmbsim::Scenario>(rigScenario("unit-fg"));
    // Removes the PAB boards from this test's own scenario before the rig is made from it.
    std::erase_if(scenario->boards, [](auto const& board) { return board.slot.major == kxmbsim::kMajorPab; });
    UnitRigOptions options;
    options.scenario = scenario;
    FgUnitOnTheRig u(options);
    ASSERT_TRUE(u.start());
    ASSERT_TRUE(u.unit->pabs().get().empty());
    // The PAB steps are called directly, without the conductor, so neither commands nor fake time
    // of other parts mix in. That is why the pause can be compared for equality.
    RfOperatePabs steps(u.unit->pabs());
    EXPECT_TRUE(steps.onStep1());
    EXPECT_TRUE(steps.onStep2());
    auto const start = testClock().now();
    EXPECT_TRUE(steps.offStep2());
    EXPECT_EQ(sinceMs(start), 2000ms);
    EXPECT_TRUE(steps.offStep3(true));
    EXPECT_EQ(u.commands(), Lines{});
}

TEST_F(RfNewOnTheRig, AThresholdEntryWithoutModuleFailsOnlyItsTaskAndTheOthersAreWritten)
{
    // No amplifier has the address 0.2. The thresholds of 3.0 and 3.1 are still sent, but the
    // combined result is false, so the step ends before the detectors are set.
    settings.amps.ampConfigurations[{0, 2}] = {1, 2, 3, 4, 5, 6, 7};
    auto const results = on();
    EXPECT_EQ(results.back(), (RfOldStepResult{"onStep2ProtectionAndCurrents", false}));
    EXPECT_EQ(logs.count("operator() no amp 0.2"), 1u);
    auto const sent = commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "amp 3.0: dac tempTest=2100"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "amp 3.1: dac dacVref=4000"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "pd 1.0: poti VL_PWR_C=110"), 0) << "the step stopped";
    EXPECT_EQ(entries(), Lines{}) << "a line, no entry";
}

TEST_F(RfNewOnTheRig, ADetectorEntryWithoutDetectorFailsTheDetectorStepAndTheOtherDetectorsAreSet)
{
    // There is no detector at 0.1. Detector 1.0 still gets both its potentiometers, then the false
    // result ends the step before the amplifiers' bias currents.
    settings.pds.pdConfigurations[{0, 1}] = {1, 2, 3, 4, 0, 0};
    auto const results = on();
    EXPECT_EQ(results.back(), (RfOldStepResult{"onStep2ProtectionAndCurrents", false}));
    EXPECT_EQ(logs.count("onStep2 no pd .0.1"), 1u);
    auto const sent = commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "pd 1.0: poti VL_PWR_C=110"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "pd 1.0: poti REFL_PWR_C=130"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "amp 3.0: dac vGatePreDrv=1200"), 0) << "no bias, no operate";
}

} // namespace
} // namespace businesslogic::vtx::test
