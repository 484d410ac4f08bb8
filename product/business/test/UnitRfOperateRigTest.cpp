// The local unit's new-generation RF operate object on the unit rig with
// the FG unit (main amplifier 3.0, preamplifier 3.1, detector 1.0, PAB 0),
// on the test clock: its states and the limit checker around the
// sequence's golden commands, failed and throwing steps with the unit's
// error, the device layer's call orders after a failing on step, and the
// amplifiers' RF inhibit while the unit is mute ready.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RfOldRigFixture.h"
#include "kit/LogLines.h"
#include "kit/TestBusiness.h"
#include "kit/TestUnit.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/Faults.h"
#include "kxmbsim/plant/Plant.h"
#include "rig/RfNewOwner.h"
#include "rig/RfSteps.h"
#include "rig/UnitRig.h"
#include "unit/UnitRfOperate.h"
#include "unit/hw/AcbIn.h"
#include "unit/hw/UnitHw.h"
#include "unit/limits/LimitsChecker.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using StepResults = std::vector<RfStepResult>;
using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::enums::TypeUnit;

// The log line whose count tells how often the limit checker has been reset.
std::string const checkerReset = "src/unit/limits/LimitsCheckerAmps:reset amps";
// The supplies off: the last commands of RF off.
Lines const suppliesOff = {"pab 0: relay=0", "amp 3.0: zeroGate=1", "acb: gpio 8=1"};
// Both inhibit texts are whole command lines, because the test counts them by equality: 0 on both
// pins releases, 1 on both sets.
std::string const inhibitReleased = "acb: gpio 47=0 48=0";
std::string const inhibitSet = "acb: gpio 47=1 48=1";

/// Public: the call-order table's rows arrange their faults through it.
class UnitRfNewOnTheRig : public ::testing::Test
{
public:
    UnitRfNewOnTheRig() : rig(rigOptions("unit-fg")) {}

    // Type and standby setting are in place before the rig starts, and the RF object is built once
    // the unit has its interlock query and limit checker. The marks come last, so that commands,
    // logbook entries and unit calls from starting up do not count as results of a test.
    void SetUp() override
    {
        rig.unit().InitType(TypeUnit::VTA930FG50);
        // The relays follow RF off, as the sequence's golden commands have it.
        rig.business().settings().psOnInStandbyValue = false;
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
        // rig that did not start.
        ASSERT_TRUE(rig.start());
        AcbIn& in = rig.acbIn();
        // The interlock state is read from the simulated ACB at the time of the query, not fixed
        // here.
        rig.unit().setInterlockQuery([&in] { return in.InterlockOpen(); });
        checker = std::make_unique<LimitsChecker>(rig.unitHw());
        rig.unit().setLimitsChecker(*checker);
        rfOperate = std::make_unique<UnitRfOperate>(rig.unit(), rig.business().settings());
        rig.unit().setRfOperate(*rfOperate);
        // Gives start-up traffic time on the test clock to pass before the marks are taken.
        rig.sleep(100ms);
        mark = engineMark(rig);
        logbookMark = rig.logbook().size();
        rig.unit().clearCalls();
        logs.clear();
    }

    // Built at each call from the present `settings`, so a test that wants other values changes
    // them before asking for the steps.
    std::vector<RfStep> onSteps() { return unitRfOnSteps(*rfOperate, settings); }
    std::vector<RfStep> offSteps() { return unitRfOffSteps(*rfOperate); }

    /// The commands since the last call (or the start).
    Lines commands()
    {
        // Reading moves the mark, so a command is returned once. Some tests call this and drop the
        // result, just to leave the earlier steps' commands behind.
        Lines sent = engineCommands(rig, mark);
        mark = engineMark(rig);
        return sent;
    }
    // Unlike commands() this does not move its mark: repeated calls return all entries since
    // SetUp.
    Lines entries() const { return entryTexts(rig, logbookMark); }
    /// The unit's state, reset and error calls since the last clear.
    Lines stateCalls()
    {
        // Other recorded calls are left out so that tests can compare the full list, order
        // included.
        Lines calls;
        for (auto const& call : rig.unit().calls()) {
            if (call.starts_with("RfOperateState(") || call == "ResetError()" || call == "SetError()") {
                calls.push_back(call);
            }
        }
        return calls;
    }
    StateRfOperate state() { return rig.unit().RfOperateState(); }
    // Looks back to the last clearCalls(), so an error set by an earlier step still counts after
    // later steps succeed.
    bool unitError()
    {
        auto const calls = stateCalls();
        return std::find(calls.begin(), calls.end(), "SetError()") != calls.end();
    }

    /// The next hardware access to the board at `slot` is refused (the
    /// driver sends a refused command three times).
    void refuseNext(kxmbsim::BoardSlot const& slot) { refuseNextAccess(rig, slot); }

    static std::size_t count(Lines const& lines, std::string const& line)
    {
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }

    LogLines logs;
    RfNewSettings settings = fgUnitSettings();
    UnitRig rig;
    // Declared after the rig they are built on, the checker and the RF object are destroyed before
    // it.
    std::unique_ptr<LimitsChecker> checker;
    std::unique_ptr<UnitRfOperate> rfOperate;
    std::size_t mark = 0;
    std::size_t logbookMark = 0;
};

// Runs the three on steps and the three off steps in a row, checking unit state after each step
// and the hardware commands of the whole run against the golden file at the end.
TEST_F(UnitRfNewOnTheRig, TheSixStepsSetTheStatesOfTheTableAroundTheSequencesGoldenCommands)
{
    // The sequence's commands as its golden file has them without mute ready.
    Lines golden;
    // Reading stops at the "## mute ready" heading, since the unit is not mute ready here; other
    // lines starting with "#" are skipped as they are no commands.
    for (auto const& line : readLines(goldenPath("rf-new-fg-on-off.txt"))) {
        if (line == "## mute ready") {
            break;
        }
        if (!line.starts_with("#")) {
            golden.push_back(line);
        }
    }
    ASSERT_FALSE(golden.empty());

    struct Row
    {
        // `calls` covers one step, while `resets` is a running total, because the loop clears the
        // unit's calls but not the log.
        Lines calls;
        StateRfOperate state;
        std::size_t resets;
    };
    // Matched by index with the on steps followed by the off steps. An empty call list means the
    // step leaves the state of the step before: step 2 stays in onInProgress and offStep2 in
    // offInProgress.
    std::vector<Row> const rows = {
        {{"RfOperateState(onInProgress)", "ResetError()"}, StateRfOperate::onInProgress, 0},
        {{}, StateRfOperate::onInProgress, 0},
        {{"RfOperateState(on)"}, StateRfOperate::on, 1},
        {{"RfOperateState(offInProgress)"}, StateRfOperate::offInProgress, 1},
        {{}, StateRfOperate::offInProgress, 1},
        {{"RfOperateState(off)"}, StateRfOperate::off, 1},
    };
    auto steps = onSteps();
    auto const off = offSteps();
    steps.insert(steps.end(), off.begin(), off.end());
    Lines sent;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].name);
        rig.unit().clearCalls();
        EXPECT_TRUE(steps[i].run());
        EXPECT_EQ(stateCalls(), rows[i].calls);
        EXPECT_EQ(state(), rows[i].state);
        EXPECT_EQ(logs.count(checkerReset), rows[i].resets) << "the limit checker re-armed once RF is on";
        // Collected step by step but compared as one list, so a command that moves from one step
        // to its neighbour shows up just if the overall order changes.
        auto const stepCommands = commands();
        sent.insert(sent.end(), stepCommands.begin(), stepCommands.end());
    }
    std::string const diff = lineDiff(golden, sent);
    EXPECT_TRUE(diff.empty()) << "(- golden, + actual)\n" << diff;
    EXPECT_EQ(entries(), Lines{});
    EXPECT_EQ(logs.texts("error"), Lines{});
    EXPECT_EQ(rig.workerFailures(), Lines{});
}

TEST_F(UnitRfNewOnTheRig, ARefusedPabRelayFailsTheFirstStepAndTheStateWaitsForTheOffSteps)
{
    // Armed right before the step, so the refused access is the one that onStep1 makes to this
    // board.
    refuseNext(kxmbsim::BoardSlot::pab(0));
    EXPECT_FALSE(rfOperate->onStep1(settings.pabPotis));
    // The old error is reset before the hardware is touched and the new one set afterwards; the
    // other way round the reset would wipe out the failure.
    EXPECT_EQ(stateCalls(), (Lines{"RfOperateState(onInProgress)", "ResetError()", "SetError()"}));
    EXPECT_EQ(state(), StateRfOperate::onInProgress);
    EXPECT_FALSE(entries().empty()) << "the PAB's own entry";

    // No on step succeeded, yet the off steps can still be run and bring the state from
    // onInProgress to off. The check looks at the last result alone.
    EXPECT_EQ(runSteps(offSteps(), false).back(), (RfStepResult{"offStep3", true}));
    EXPECT_EQ(state(), StateRfOperate::off);
}

TEST_F(UnitRfNewOnTheRig, AFailingLastOffStepStillEndsOffAndThenReportsTheError)
{
    ASSERT_EQ(runSteps(onSteps(), true).back(), (RfStepResult{"onStep3", true}));
    ASSERT_TRUE(rfOperate->offStep1());
    ASSERT_TRUE(rfOperate->offStep2());
    // Armed after offStep2 has passed, so that the refusal falls into offStep3, which switches
    // this board's relay.
    refuseNext(kxmbsim::BoardSlot::pab(0));
    rig.unit().clearCalls();

    EXPECT_FALSE(rfOperate->offStep3());

    // The state goes to off even though the step returns false, so a caller must look at the
    // result or the unit error, not at the state, to learn of the failure.
    EXPECT_EQ(stateCalls(), (Lines{"RfOperateState(off)", "SetError()"}));
    EXPECT_EQ(state(), StateRfOperate::off);
}

TEST_F(UnitRfNewOnTheRig, StepTwoNeverReachesTheThresholdsWhenTheVoltagesFail)
{
    ASSERT_TRUE(rfOperate->onStep1(settings.pabPotis));
    // Holds the VDD_NT0 reading of the ACB at 18.5, which the voltages part of step 2 does not
    // accept.
    kxmbsim::plant::SignalFault fault;
    fault.signal = kxmbsim::plant::resolveSignal(rig.plant().boards(), "acb", "adc", "VDD_NT0");
    fault.kind = kxmbsim::plant::FaultKind::Stuck;
    fault.value = 18.5;
    rig.plant().addFault(fault);
    // Called for its side effect: it moves the mark past the commands of step 1, so the search
    // below sees those of step 2.
    commands();

    EXPECT_FALSE(onSteps()[1].run());

    auto const sent = commands();
    // Neither transistor settings nor detector commands may have gone out, as they belong to the
    // part after the voltage check.
    for (auto const& line : sent) {
        EXPECT_FALSE(line.starts_with("amp 3.0: transistors") || line.starts_with("pd 1.0:")) << line;
    }
    EXPECT_TRUE(unitError());
    // A failed step 2 sets the error but leaves the state where step 1 put it.
    EXPECT_EQ(state(), StateRfOperate::onInProgress);
}

TEST_F(UnitRfNewOnTheRig, AnOperatingClassOutsideTheEnumerationIsAFailedStepAndTheOffStepsEndOff)
{
    // Has to come before onSteps(), which builds the steps from these settings.
    settings.amps.operatingClass = static_cast<tarvel::vop::vtx::enums::OperatingClass>(99);
    StepResults results;
    EXPECT_NO_THROW(results = runDeviceOn(onSteps(), offSteps()));

    // onStep3 never ran, so its counterpart offStep1 is left out and the undoing starts at
    // offStep2.
    EXPECT_EQ(results, (StepResults{
                           {"onStep1", true}, {"onStep2", false}, {"offStep2", true}, {"offStep3", true}}));
    Lines caught;
    // Filtered by prefix, because the message after it is not fixed here and other error lines may
    // stand beside it.
    for (auto const& line : logs.texts("error")) {
        if (line.starts_with("onStep2 unit.0 exception: ")) {
            caught.push_back(line);
        }
    }
    EXPECT_EQ(caught.size(), 1u) << logs.output();
    EXPECT_TRUE(unitError());
    EXPECT_EQ(state(), StateRfOperate::off);
    auto const sent = commands();
    // Exactly once each: none would leave a supply on, two would mean the off sequence ran twice.
    for (auto const& command : suppliesOff) {
        EXPECT_EQ(count(sent, command), 1u) << command;
    }
}

/// A failing on step and what the device runs after it.
struct FgDeviceOrderCase
{
    std::string name;
    std::function<void(UnitRfNewOnTheRig&)> arrange;
    // Name of the on step right before which `arrange` sets up its fault.
    std::string before;
    StepResults results;
};

// The test framework finds this by argument-dependent lookup and prints the case's name in
// messages instead of the raw bytes of the struct.
void PrintTo(FgDeviceOrderCase const& c, std::ostream* out)
{
    *out << c.name;
}

class UnitRfNewDeviceOrder : public UnitRfNewOnTheRig, public ::testing::WithParamInterface<FgDeviceOrderCase>
{
};

TEST_P(UnitRfNewDeviceOrder, AFailedOnStepIsUndoneInTheDeviceOrderAndEndsOffWithTheSuppliesOff)
{
    FgDeviceOrderCase const& c = GetParam();
    auto on = onSteps();
    for (auto& step : on) {
        if (step.name == c.before) {
            // `run = step.run` copies the original function before the assignment replaces it;
            // calling step.run from inside the wrapper would recurse without end. The fault is
            // armed at the last moment because it hits the next access to the board, which an
            // earlier step could otherwise use up.
            step.run = [this, &c, run = step.run] {
                c.arrange(*this);
                return run();
            };
        }
    }

    auto const results = runDeviceOn(on, offSteps());

    EXPECT_EQ(results, c.results);
    EXPECT_EQ(state(), StateRfOperate::off);
    EXPECT_TRUE(unitError());
    auto const sent = commands();
    for (auto const& command : suppliesOff) {
        EXPECT_EQ(count(sent, command), 1u) << command;
    }
    EXPECT_EQ(rig.workerFailures(), Lines{});
}

// A failure in on step n is undone from off step 4 - n onwards. With n = 1 just offStep3 runs,
// with n = 2 offStep2 and offStep3, with n = 3 all three.
std::vector<FgDeviceOrderCase> const fgDeviceOrderCases = {
    {"PowerSuppliesFail", [](UnitRfNewOnTheRig& t) { t.refuseNext(kxmbsim::BoardSlot::pab(0)); }, "onStep1",
     {{"onStep1", false}, {"offStep3", true}}},
    {"MainAmplifiersFail", [](UnitRfNewOnTheRig& t) { t.refuseNext(kxmbsim::BoardSlot::amp(3, 0)); }, "onStep2",
     {{"onStep1", true}, {"onStep2", false}, {"offStep2", true}, {"offStep3", true}}},
    {"PreamplifiersFail", [](UnitRfNewOnTheRig& t) { t.refuseNext(kxmbsim::BoardSlot::acb()); }, "onStep3",
     {{"onStep1", true},
      {"onStep2", true},
      {"onStep3", false},
      {"offStep1", true},
      {"offStep2", true},
      {"offStep3", true}}},
};

// The case name becomes part of the test name, so it must be unique and hold nothing but letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, UnitRfNewDeviceOrder, ::testing::ValuesIn(fgDeviceOrderCases),
                         [](auto const& info) { return info.param.name; });

TEST_F(UnitRfNewOnTheRig, WhileMuteReadyTheBiasStepsInhibitRequestIsAbsorbedAndItsReleaseReachesTheAcb)
{
    // Both rounds use the same rig, which works because the off steps at the end of a round bring
    // it back to off.
    for (bool const muteReady : {false, true}) {
        SCOPED_TRACE(muteReady ? "mute ready" : "not mute ready");
        rig.unit().ActivateMuteReady(muteReady);
        auto const steps = onSteps();
        ASSERT_TRUE(steps[0].run());
        // Drops the commands of step 1, so the counts below are those of step 2.
        commands();
        ASSERT_TRUE(steps[1].run());
        auto const sent = commands();
        // The release is sent once in both rounds, the set just when the unit is not mute ready.
        // So counts of set and release are 1 and 1 in the first round, 0 and 1 in the second.
        EXPECT_EQ(count(sent, inhibitReleased), 1u);
        EXPECT_EQ(count(sent, inhibitSet), muteReady ? 0u : 1u);
        ASSERT_EQ(runSteps(offSteps(), false).size(), 3u);
        EXPECT_EQ(state(), StateRfOperate::off);
    }
}

} // namespace
} // namespace businesslogic::vtx::test
