// The local unit's old-generation RF operate object on the unit rig with the
// CDE unit, on the test clock: the RF-operate states of its six steps, the
// module ports' mute and Aux5 around the sequence's golden commands, the
// preamplifier steps' outcomes, the PAB and amplifier lists, the device
// layer's call orders after a failed on step and exceptions of the
// sequence turned into failed steps.

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RfOldRigFixture.h"
#include "kit/TestBusiness.h"
#include "kit/TestUnit.h"
#include "rig/RfSteps.h"
#include "unit/UnitRfOperateOld.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::enums::TypeUnit;

// A command line reads target, call, arguments and answer, so here enableMuteMode is called with
// false and answers true.
std::string const muteOff = "acb: enableMuteMode false -> true";
// The level is inverted: Aux5 is sent false when RF goes on and true when RF goes off.
std::string const aux5RfOn = "acb: OutputAux(4) false -> true";
// Must stay above suppliesOff, which copies it: within one file such objects are initialised in
// the order of their definition.
std::string const aux5RfOff = "acb: OutputAux(4) true -> true";
// The supplies of both main amplifiers off: the last commands of RF off.
std::vector<std::string> const suppliesOff = {
    "amp 0.0: gpioSet(onOffP6V) false -> true", "amp 1.0: gpioSet(onOffP6V) false -> true",
    "amp 0.0: gpioSet(onOffM6V) false -> true", "amp 1.0: gpioSet(onOffM6V) false -> true", aux5RfOff};

class UnitRfOldOnTheRig : public RfOldOnTheRig
{
public:
    // The rig belongs to the base class and is therefore ready before this member is built from
    // its unit.
    UnitRfOldOnTheRig() : unitRfOperate(rig.unit()) {}

    void SetUp() override
    {
        RfOldOnTheRig::SetUp();
        // The unit gets the same object that the steps below call directly, so code that goes
        // through the unit shares its lists.
        rig.unit().setRfOperateOld(unitRfOperate);
        // Drops the lines of the setup, because tests compare the complete list of errors and
        // count single lines.
        logs.clear();
    }

    std::vector<RfStep> onSteps() { return unitRfOnSteps(unitRfOperate, settings); }
    std::vector<RfStep> offSteps() { return unitRfOffSteps(unitRfOperate); }
    StepResults deviceOn() { return runDeviceOn(onSteps(), offSteps()); }
    // With false the run goes on after a failed step, so a failure in RfOffPreAmps does not keep
    // the supplies on.
    StepResults deviceOff() { return runSteps(offSteps(), false); }

    /// The unit's state, reset and error calls since the last clear.
    std::vector<std::string> stateCalls()
    {
        std::vector<std::string> calls;
        for (auto const& call : rig.unit().calls()) {
            // The state call is matched by its beginning because it carries the new state as
            // argument; the other two have none. The unit's remaining calls are left out and the
            // order is kept.
            if (call.starts_with("RfOperateState(") || call == "ResetError()" || call == "SetError()") {
                calls.push_back(call);
            }
        }
        return calls;
    }

    StateRfOperate state() { return rig.unit().RfOperateState(); }

    /// A second PAB that the business process never bound: its switches
    /// answer false (not connected), so the relay steps fail.
    void unboundPab1()
    {
        rig.hwOld().pabs_.createPab({1, 0});
        // The PABs to switch are picked by these bus values, so creating one on bus 1 would have
        // no effect without the entry {1, 500}. Call this before onSteps(), which is given the
        // settings.
        settings.pabPotis = {{0, 895}, {1, 500}};
    }

    std::size_t count(std::vector<std::string> const& lines, std::string const& line)
    {
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }

    // Holds the PAB and amplifier lists from one step to the next, so a whole on and off sequence
    // has to run on the same object.
    UnitRfOperateOld unitRfOperate;
};

/// The golden commands of the sequence's whole RF on and off by its step.
std::map<std::string, std::vector<std::string>> goldenSections()
{
    // A line "# PreAmpsOn" opens the section PreAmpsOn, and the following lines belong to it until
    // the next such line. The order within a section is the order of the commands.
    std::map<std::string, std::vector<std::string>> sections;
    std::string section;
    for (auto const& line : readLines(goldenPath("rf-old-cde-on-off.txt"))) {
        if (line.starts_with("# ")) {
            section = line.substr(2);
        } else {
            sections[section].push_back(line);
        }
    }
    return sections;
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> const& parts)
{
    std::vector<std::string> lines;
    for (auto const& part : parts) {
        lines.insert(lines.end(), part.begin(), part.end());
    }
    return lines;
}

TEST_F(UnitRfOldOnTheRig, TheSixStepsSetTheStatesOfTheTableAndFrameTheSequencesCommandsWithMuteAndAux5)
{
    auto golden = goldenSections();
    // Looking up an absent section gives an empty list, so without this check an unread file would
    // surface later as a confusing difference in commands.
    ASSERT_FALSE(golden["MainAmpsOff"].empty()) << "no golden file at " << goldenPath("rf-old-cde-on-off.txt");
    // The module ports unmuted as the main amplifiers' off step unmutes them.
    std::vector<std::string> unmute;
    for (auto const& line : golden["MainAmpsOff"]) {
        if (line == muteOff || line.starts_with("acb: CntrMuteModuleport(")) {
            unmute.push_back(line);
        }
    }
    // Fixes the number of lines picked out, so a changed golden file is noticed here and not in
    // the comparison of the first step.
    ASSERT_EQ(unmute.size(), 9u);

    struct Row
    {
        // What one step must produce: its state and error calls, the state afterwards, its
        // commands in order and its log line.
        std::vector<std::string> calls;
        StateRfOperate state;
        std::vector<std::string> commands;
        std::string logLine;
    };
    // The rows follow the six steps, three on and three off. The main amplifier steps make no
    // state call and keep the state set by the step before. Unmuting comes ahead of the first
    // step's golden commands, while Aux5 closes the preamplifiers' on step and the supplies' off
    // step.
    std::vector<Row> const rows = {
        {{"RfOperateState(onInProgress)", "ResetError()"},
         StateRfOperate::onInProgress,
         joined({unmute, golden["OnStep1RfVoltagesOnAndRelayOn"]}),
         "RfOnPowerSupplies unitRfOperate.0: 1pab(s)"},
        {{},
         StateRfOperate::onInProgress,
         joined({golden["OnStep2CheckVoltagesAndDrainOn"], golden["SetAmpsBiasAndStandby"],
                 golden["ProtectionThresholds"], golden["SetAmpsOperate"]}),
         "RfOnMainAmps unitRfOperate.0: 3amp(s), 0pd(s)"},
        {{"RfOperateState(on)"}, StateRfOperate::on, joined({golden["PreAmpsOn"], {aux5RfOn}}),
         "RfOnPreAmps unitRfOperate.0"},
        {{"RfOperateState(offInProgress)"}, StateRfOperate::offInProgress, golden["PreAmpsOff"],
         "RfOffPreAmps unitRfOperate.0"},
        {{}, StateRfOperate::offInProgress, golden["MainAmpsOff"], "RfOffMainAmps unitRfOperate.0"},
        {{"RfOperateState(off)"}, StateRfOperate::off, joined({golden["OffStep3RelayOffAndRfVoltagesOff"], {aux5RfOff}}),
         "RfOffPowerSupplies unitRfOperate.0"},
    };
    auto steps = onSteps();
    auto const off = offSteps();
    steps.insert(steps.end(), off.begin(), off.end());
    // The loop uses one index for both lists, so their lengths must agree first.
    ASSERT_EQ(steps.size(), rows.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].name);
        // Calls and trace are cut at each step, so a command sent one step too early or too late
        // shows up as a difference.
        clearUnitCalls();
        std::size_t const mark = traceMark();
        EXPECT_TRUE(steps[i].run());
        EXPECT_EQ(stateCalls(), rows[i].calls);
        EXPECT_EQ(state(), rows[i].state);
        std::string const diff = lineDiff(rows[i].commands, commands(mark));
        EXPECT_TRUE(diff.empty()) << "(- expected, + actual)\n" << diff;
        EXPECT_EQ(logs.count(rows[i].logLine), 1u) << logs.output();
    }
    EXPECT_EQ(entries(), std::vector<std::string>{});
    EXPECT_EQ(logs.texts("error"), std::vector<std::string>{});
    // The amplifier configuration given to the main amplifiers' step is still held after RF has
    // gone off.
    EXPECT_EQ(unitRfOperate.MainAmpsConfig(), settings.amps);
    EXPECT_EQ(rig.workerFailures(), std::vector<std::string>{});
}

TEST_F(UnitRfOldOnTheRig, PreamplifiersOffAnswersTrueWhenEveryPreamplifierCommandIsRefused)
{
    // RF has to be on completely first; the last result being a successful RfOnPreAmps says so.
    ASSERT_EQ(deviceOn().back(), (RfStepResult{"RfOnPreAmps", true}));
    for (char const* row : {"amp 0.1 RfOff", "amp 0.1 EnableSplitter", "amp 0.1 AttCtrl"}) {
        rig.faults().set(row, BindingFaults::Kind::answerFalse);
    }
    std::size_t const logbook = logbookMark();
    clearUnitCalls();

    // Refusals while switching off do not fail the step. They reach the logbook, and the unit gets
    // no SetError().
    EXPECT_TRUE(unitRfOperate.RfOffPreAmps());

    EXPECT_EQ(state(), StateRfOperate::offInProgress);
    EXPECT_EQ(stateCalls(), std::vector<std::string>{"RfOperateState(offInProgress)"});
    std::string const pre = "E unit=0 \"amp.0.0.1\"preAmpCDE\" ";
    // Three entries in the order of the commands: a refused command does not keep the next one
    // from being sent.
    EXPECT_EQ(entries(logbook), (std::vector<std::string>{pre + "SetAmpsRfOff false\"",
                                                          pre + "SetAmpsEnableSplitter false\"",
                                                          pre + "SetAmpsAttCtrlMax\""}));
}

TEST_F(UnitRfOldOnTheRig, RefusedPreamplifiersSendNoAux5AndLeaveTheStateInProgress)
{
    // Refuses a command of the last on step, so supplies and main amplifiers have already gone on
    // when it fails.
    rig.faults().set("amp 0.1 GainInit", BindingFaults::Kind::answerFalse);
    std::size_t const mark = traceMark();

    // This runs the on steps without the device's undoing, which is why the state is still
    // onInProgress afterwards.
    auto const results = runSteps(onSteps(), true);

    EXPECT_EQ(results.back(), (RfStepResult{"RfOnPreAmps", false}));
    EXPECT_EQ(state(), StateRfOperate::onInProgress);
    auto const sent = commands(mark);
    // Neither level may be sent: RF never came on, and signalling off belongs to the supplies' off
    // step, which does not run here.
    EXPECT_EQ(count(sent, aux5RfOn), 0u);
    EXPECT_EQ(count(sent, aux5RfOff), 0u);
    EXPECT_EQ(stateCalls(), (std::vector<std::string>{"RfOperateState(onInProgress)", "ResetError()", "SetError()"}))
        << "the sequence's error policy, not the step, sets the error";
}

TEST_F(UnitRfOldOnTheRig, PowerSuppliesOffSignalsRfOffAndEndsOffAlsoWhenTheRelayStepFails)
{
    ASSERT_EQ(deviceOn().back(), (RfStepResult{"RfOnPreAmps", true}));
    // The second PAB appears only after a complete switch-on, so the on sequence itself succeeds
    // with PAB 0 alone.
    unboundPab1();
    // The lists of the last switch-on hold PAB 0 only: take PAB 1 in.
    ASSERT_FALSE(unitRfOperate.RfOnPowerSupplies(settings.pabPotis));
    // The marks are taken after the failed call above, so its commands and entries do not count
    // for the off step.
    std::size_t const mark = traceMark();
    std::size_t const logbook = logbookMark();
    clearUnitCalls();

    EXPECT_FALSE(unitRfOperate.RfOffPowerSupplies());

    EXPECT_EQ(state(), StateRfOperate::off);
    // The error is set first and the state still goes to off: a failing relay step must not leave
    // the unit in offInProgress.
    EXPECT_EQ(stateCalls(), (std::vector<std::string>{"SetError()", "RfOperateState(off)"}));
    auto const sent = commands(mark);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), aux5RfOff);
    EXPECT_EQ(entries(logbook), std::vector<std::string>{"E82 unit=0 {\"value\":\"1\"}"});
}

TEST_F(UnitRfOldOnTheRig, ThePabListHasOneEntryPerBusThatHasAPab)
{
    PabOld* const pab0 = rig.hwOld().pabs_.GetPab(0);
    ASSERT_NE(pab0, nullptr);
    struct Row
    {
        char const* name;
        UnitRfOperateBase::BusPotiValues values;
        std::map<unsigned, PabOld*> pabs;
    };
    // Two values for one bus collapse into one entry, and a bus without a PAB is left out instead
    // of mapped to null. Hence "both buses" gives PAB 0 alone here.
    for (Row const& row : std::vector<Row>{
             {"none", {}, {}},
             {"two values for bus 0", {{0, 100}, {0, 895}}, {{0, pab0}}},
             {"a bus without PAB", {{1, 500}}, {}},
             {"both buses", {{1, 500}, {0, 895}}, {{0, pab0}}},
         }) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(unitRfOperate.GetPabs(row.values), row.pabs);
    }
    std::vector<AmpOld*> amps;
    for (auto const& [address, amp] : rig.hwOld().GetAmps().Get()) {
        amps.push_back(amp);
    }
    // The two main amplifiers and the preamplifier: GetAmps() does not separate them and keeps the
    // order of the hardware's map.
    EXPECT_EQ(amps.size(), 3u);
    EXPECT_EQ(unitRfOperate.GetAmps(), amps);
}

TEST_F(UnitRfOldOnTheRig, IsNamedAfterItsUnitsIndex)
{
    EXPECT_EQ(unitRfOperate.Name(), "unitRfOperate.0");
    TestUnit unit2(2);
    EXPECT_EQ(UnitRfOperateOld(unit2).Name(), "unitRfOperate.2");
}

TEST_F(UnitRfOldOnTheRig, TheListsAreTakenOnlyWhenThePowerSuppliesGoOn)
{
    // Nothing switched on since the object was made: the main amplifiers'
    // step finds no amplifier and no PAB and touches nothing.
    std::size_t const mark = traceMark();
    // Having nothing to switch counts as success, so the step answers true on empty lists.
    EXPECT_TRUE(unitRfOperate.RfOnMainAmps(settings.opClass, settings.mode, {}, {}));
    EXPECT_EQ(commands(mark), std::vector<std::string>{});
}

/// A failing on step (or one that throws) and what the device runs after it.
struct DeviceOrderCase
{
    std::string name;
    // Runs on the finished fixture just before the switch-on, to set a fault or change the
    // settings.
    std::function<void(UnitRfOldOnTheRig&)> arrange;
    // The on steps up to the failed one, followed by the off steps that undo them, each with its
    // answer.
    std::vector<RfStepResult> results;
    /// The error line of a step that threw ("" none).
    std::string errorLine{};
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the bytes
// of the struct.
void PrintTo(DeviceOrderCase const& c, std::ostream* out)
{
    *out << c.name;
}

// The fixture base already brings in the test class, so only the parameter interface is added.
class UnitRfOldDeviceOrder : public UnitRfOldOnTheRig, public ::testing::WithParamInterface<DeviceOrderCase>
{
};

TEST_P(UnitRfOldDeviceOrder, AFailedOnStepIsUndoneInTheDeviceOrderAndEndsOffWithTheUnitInError)
{
    DeviceOrderCase const& c = GetParam();
    c.arrange(*this);
    std::size_t const mark = traceMark();

    auto const results = deviceOn();

    EXPECT_EQ(results, c.results);
    EXPECT_EQ(state(), StateRfOperate::off);
    EXPECT_TRUE(unitError());
    auto const sent = commands(mark);
    // Exactly once each: a missing command would leave a supply on, a second one would mean that
    // the undoing ran twice.
    for (auto const& command : suppliesOff) {
        EXPECT_EQ(count(sent, command), 1u) << command;
    }
    // Aux5 reports RF on only after the preamplifiers succeeded, which happens in none of the
    // cases.
    EXPECT_EQ(count(sent, aux5RfOn), 0u);
    std::vector<std::string> caught;
    for (auto const& line : logs.texts("error")) {
        // Other error lines differ from case to case, so just those of a caught exception are
        // picked out and compared.
        if (line.find(" exception: ") != std::string::npos) {
            caught.push_back(line);
        }
    }
    EXPECT_EQ(caught, c.errorLine.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.errorLine});
    EXPECT_EQ(rig.workerFailures(), std::vector<std::string>{});
}

// Undoing begins with the counterpart of the failed step. Here that fails as well, because the
// relay switches of the added PAB answer false in both directions.
std::vector<RfStepResult> const powerFailed = {{"RfOnPowerSupplies", false}, {"RfOffPowerSupplies", false}};
std::vector<RfStepResult> const mainFailed = {
    {"RfOnPowerSupplies", true}, {"RfOnMainAmps", false}, {"RfOffMainAmps", true}, {"RfOffPowerSupplies", true}};
// A failure in the last on step brings the full undoing, three steps in reverse order.
std::vector<RfStepResult> const preFailed = {{"RfOnPowerSupplies", true}, {"RfOnMainAmps", true},
                                             {"RfOnPreAmps", false},      {"RfOffPreAmps", true},
                                             {"RfOffMainAmps", true},     {"RfOffPowerSupplies", true}};

// Row and kind are captured by value, since the returned function runs long after this call has
// ended.
auto fault(std::string row, BindingFaults::Kind kind)
{
    return [row, kind](UnitRfOldOnTheRig& t) { t.rig.faults().set(row, kind); };
}

// A step may fail by a refused command, a standard exception or a platform exception. The undoing
// depends just on which step failed, so cases share the three result lists above; what an
// exception adds is its error line.
std::vector<DeviceOrderCase> const deviceOrderCases = {
    {"PowerSuppliesFail", [](UnitRfOldOnTheRig& t) { t.unboundPab1(); }, powerFailed},
    {"MainAmplifiersFail", fault("amp 1.0 BiasCurrent", BindingFaults::Kind::answerFalse), mainFailed},
    {"PreamplifiersFail", fault("amp 0.1 GainInit", BindingFaults::Kind::answerFalse), preFailed},
    {"UndefinedTypeThrowsInThePabSupplyTest",
     [](UnitRfOldOnTheRig& t) { t.rig.unit().InitType(TypeUnit::undefined); },
     mainFailed,
     "RfOnMainAmps unitRfOperate.0 exception: CheckPabVdd for \"undefined\" no vddPs min/max specified"},
    {"AmplifierFunctionThrowsStdRuntimeError",
     fault("amp 1.0 BiasCurrent", BindingFaults::Kind::throwStdException),
     mainFailed,
     "RfOnMainAmps unitRfOperate.0 exception: binding fault on amp 1.0 BiasCurrent"},
    {"ThrowsWhileErrorsAreNotFollowed",
     [](UnitRfOldOnTheRig& t) {
         // Even with this setting off, an exception still fails its step and starts the undoing.
         t.rig.business().settings().rfOnOffStopInCaseOfError = false;
         t.rig.faults().set("amp 0.1 GainSet", BindingFaults::Kind::throwStdException);
     },
     preFailed,
     "RfOnPreAmps unitRfOperate.0 exception: binding fault on amp 0.1 GainSet"},
    {"PlatformExceptionOfAnAmplifierFunction",
     fault("amp 0.1 OpState", BindingFaults::Kind::throwException),
     preFailed,
     "RfOnPreAmps unitRfOperate.0 exception: binding fault on amp 0.1 OpState"},
};

// The case names become part of the test names, so they may contain only letters, digits and
// underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(Table, UnitRfOldDeviceOrder, ::testing::ValuesIn(deviceOrderCases),
                         [](auto const& info) { return info.param.name; });

TEST_F(UnitRfOldOnTheRig, AnExceptionInTheOffStepsStillEndsOffWithAux5AndTheUnitInError)
{
    ASSERT_EQ(deviceOn().back(), (RfStepResult{"RfOnPreAmps", true}));
    // One fault sits in the first off step and one in the last, so the main amplifiers' step
    // between them has to succeed on its own.
    rig.faults().set("amp 0.1 RfOff", BindingFaults::Kind::throwStdException);
    rig.faults().set("amp 0.0 OnOffP6V", BindingFaults::Kind::throwStdException);
    clearUnitCalls();
    std::size_t const mark = traceMark();

    auto const results = deviceOff();

    EXPECT_EQ(results, (std::vector<RfStepResult>{
                           {"RfOffPreAmps", false}, {"RfOffMainAmps", true}, {"RfOffPowerSupplies", false}}));
    EXPECT_EQ(state(), StateRfOperate::off);
    // One SetError() for each of the two exceptions, and the state off still comes last.
    EXPECT_EQ(stateCalls(), (std::vector<std::string>{"RfOperateState(offInProgress)", "SetError()", "SetError()",
                                                      "RfOperateState(off)"}));
    auto const sent = commands(mark);
    ASSERT_FALSE(sent.empty());
    // The supplies' off step threw before its end, yet Aux5 for RF off is still sent, after
    // everything else.
    EXPECT_EQ(sent.back(), aux5RfOff);
    EXPECT_EQ(logs.texts("error"),
              (std::vector<std::string>{"RfOffPreAmps unitRfOperate.0 exception: binding fault on amp 0.1 RfOff",
                                        "RfOffPowerSupplies unitRfOperate.0 exception: binding fault on amp 0.0 "
                                        "OnOffP6V"}))
        << logs.output();
}

} // namespace
} // namespace businesslogic::vtx::test
