// The unit object on the business object of the product over the simulated
// unit in process: construction, Init and InitType in either order, the
// configuration check, states, local/remote, mute ready, interlocks and
// the type tests.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <string>
#include <vector>

#include "Business.h"
#include "StatesSignals.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kxmbsim/Scenario.h"
#include "lgb/Entry.h"
#include "rig/BusinessRig.h"
#include "rig/UnitRig.h"
#include "unit/IUnitBiasCurrentCal.h"
#include "unit/Unit.h"
#include "unit/UnitSignals.h"
#include "unit/UnitStates.h"
#include "unit/hw/UnitHw.h"
#include "unit/hw/pds/IPd.h"
#include "unit/hw/pds/IPds.h"
#include "unit/limits/old/ILimitsOld.h"

namespace businesslogic::vtx::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tarvel::vop::common::Tristate;
using tarvel::vop::vtx::enums::LocalRemote;
using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::enums::TypeUnit;

// Gives texts such as "rfInhibit(false)" in the order of the calls, so that tests can search for a
// call and compare the positions of two of them.
std::vector<std::string> names(std::vector<TracedCall> const& calls)
{
    std::vector<std::string> result;
    for (auto const& call : calls) {
        result.push_back(call.name + "(" + call.argument + ")");
    }
    return result;
}

// rfind with start position 0 can match only at the beginning of the line, so a prefix that occurs
// further on does not count.
bool anyStartsWith(std::vector<std::string> const& lines, std::string const& prefix)
{
    return std::any_of(lines.begin(), lines.end(), [&](std::string const& line) { return line.rfind(prefix, 0) == 0; });
}

bool anyContains(std::vector<std::string> const& lines, std::string const& part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](std::string const& line) { return line.find(part) != std::string::npos; });
}

/// The FG unit, its hardware initialised, nothing else done.
class UnitOnRig : public ::testing::Test
{
protected:
    // Neither Init nor InitType is called, so each test picks its own order. TEST_F creates the
    // fixture without arguments and so needs the default scenario.
    explicit UnitOnRig(std::string const& scenario = "unit-fg") : rig(businessRigOptions(scenario))
    {
        EXPECT_TRUE(rig.initHw());
        rig.settle();
    }

    Unit& unit() { return rig.unit(); }

    BusinessRig rig;
};

// An empty interlock1Open means that no value has been reported yet, which is different from
// closed. The time of the last RF off is the default time point although the RF state is off,
// because the unit starts in that state and has not switched to it.
TEST_F(UnitOnRig, IsBuiltOnWithRfOffOkayLocalAndNoType)
{
    UnitSignals const& signals = unit().signals();
    EXPECT_TRUE(signals.on.value());
    EXPECT_EQ(signals.rfOperate.value(), StateRfOperate::off);
    EXPECT_EQ(signals.state.value(), Tristate::okay);
    EXPECT_EQ(signals.local.value(), LocalRemote::local);
    EXPECT_FALSE(signals.interlock1Open.value().has_value());
    EXPECT_EQ(unit().GetType(), TypeUnit::undefined);
    EXPECT_FALSE(unit().MuteReady());
    EXPECT_EQ(unit().TimePointOfLastRfOff(), IUnit::TimePoint{});
    EXPECT_EQ(unit().BiasCurrCal().name(), "unitBiasCurrCal unit.0");
    EXPECT_EQ(unit().IdStr(), "unit.0");
}

// The fans manager is created by InitType, so a Periodic that comes earlier must do nothing. The
// trace is cleared first, because the hardware initialisation has left its own calls in it.
TEST_F(UnitOnRig, PeriodicBeforeInitTypeDoesNothing)
{
    LogLines logs;
    rig.trace().clear();
    unit().Periodic();
    rig.settle();
    EXPECT_TRUE(rig.trace().calls().empty());
    EXPECT_FALSE(anyContains(logs.texts(), "Fans")) << logs.output();
}

TEST_F(UnitOnRig, InitResetsLocalLockoutToRemoteWithItsLine)
{
    // Set before the connection is made, so that only the signal from Init is collected.
    unit().InitLocal(LocalRemote::localLockout);
    std::vector<LocalRemote> seen;
    auto connection = unit().signals().local.connect([&](LocalRemote local) { seen.push_back(local); });
    LogLines logs;
    unit().Init();
    EXPECT_EQ(unit().GetLocal(), LocalRemote::remote);
    EXPECT_THAT(seen, ElementsAre(LocalRemote::remote));
    EXPECT_EQ(logs.count("Init unit.0 reset from localLockout to remote"), 1u) << logs.output();
}

// Init signals the value even when it keeps it, so subscribers get the starting value. Only
// localLockout is changed by Init.
TEST_F(UnitOnRig, InitSignalsLocalAndRemoteUnchanged)
{
    for (LocalRemote const local : {LocalRemote::local, LocalRemote::remote}) {
        SCOPED_TRACE(static_cast<int>(local));
        unit().InitLocal(local);
        std::vector<LocalRemote> seen;
        auto connection = unit().signals().local.connect([&](LocalRemote value) { seen.push_back(value); });
        unit().Init();
        EXPECT_THAT(seen, ElementsAre(local));
        // The callback refers to this pass's vector, so it must be gone before the next pass
        // signals again.
        connection.disconnect();
    }
}

// Before Init the query answers false whatever the inputs say; afterwards it gives the unit's own
// answer. An interlock that counts as open does not by itself put the unit into fault.
TEST_F(UnitOnRig, InitInstallsTheInterlockQueryAndTheCalibrationsCallbacks)
{
    EXPECT_FALSE(unit().lgbIfInterlockFunctions().interlockOpenCheck());
    unit().Init();
    // The interlock inputs report nothing yet: not initialised counts open.
    EXPECT_EQ(unit().lgbIfInterlockFunctions().interlockOpenCheck(), unit().isInterlockOpen());
    EXPECT_EQ(unit().signals().state.value(), Tristate::okay);
    EXPECT_FALSE(unit().ErrorCausedByOwnUnit());
}

// The old calibration is recognised by its log line, and the old fans manager by the absence of
// lines beginning with "FansManager" after a Periodic.
TEST_F(UnitOnRig, InitTypeWithACdeTypeTakesTheOldCalibrationAndTheOldFansManager)
{
    LogLines logs;
    unit().InitType(TypeUnit::VTA930CDE200);
    EXPECT_EQ(unit().GetType(), TypeUnit::VTA930CDE200);
    EXPECT_EQ(logs.count("InitType unit.0 use old bias current calibration impl"), 1u) << logs.output();
    EXPECT_EQ(logs.count("InitType unit.0 \"VTA930CDE200\""), 1u) << logs.output();
    EXPECT_EQ(logs.count("unit.0 FansManagerCreate_ DONE"), 1u);
    logs.clear();
    unit().Periodic();
    EXPECT_FALSE(anyStartsWith(logs.texts(), "FansManager")) << logs.output();
}

// The counterpart of the CDE case: no line about the old calibration, and this time Periodic does
// write lines beginning with "FansManager". That prefix is what tells the two managers apart in
// these tests.
TEST_F(UnitOnRig, InitTypeWithAnFgTypeKeepsTheNewCalibrationAndTakesTheWrappedFansManager)
{
    LogLines logs;
    unit().InitType(TypeUnit::VTA930FG50);
    EXPECT_EQ(logs.count("InitType unit.0 use old bias current calibration impl"), 0u);
    EXPECT_EQ(logs.count("InitType unit.0 \"VTA930FG50\""), 1u) << logs.output();
    logs.clear();
    unit().Periodic();
    EXPECT_TRUE(anyStartsWith(logs.texts(), "FansManager")) << logs.output();
    EXPECT_FALSE(anyContains(logs.texts(), " Fans: ")) << logs.output();
}

TEST_F(UnitOnRig, InitTypeAgainGoesToTheOldCalibrationOnlyAndReplacesTheFansManager)
{
    unit().InitType(TypeUnit::VTA930CDE200);
    // The capture starts after the first InitType, so the counts belong to the second one alone.
    // The CDE manager writes no "FansManager" line, so finding one after Periodic shows that the
    // manager really was exchanged.
    LogLines logs;
    unit().InitType(TypeUnit::VTA930FG50);
    EXPECT_EQ(logs.count("InitType unit.0 use old bias current calibration impl"), 0u);
    EXPECT_EQ(logs.count("unit.0 FansManagerCreate_ DONE"), 1u);
    logs.clear();
    unit().Periodic();
    EXPECT_TRUE(anyStartsWith(logs.texts(), "FansManager")) << logs.output();
}

TEST_F(UnitOnRig, StartWithTheScenariosTypeFindsTheConfigurationValid)
{
    unit().InitType(TypeUnit::VTA930FG50);
    unit().Init();
    // Cleared between Init and start, so that the check for SystemError sees only what start
    // itself sends.
    rig.trace().clear();
    unit().start();
    EXPECT_EQ(unit().States().hwConfigValid.value(), std::optional<bool>(true));
    EXPECT_EQ(unit().GetState(), Tristate::okay);
    EXPECT_TRUE(rig.trace().calls("SystemError").empty());
}

// Builds its own rig instead of using the fixture, because the scenario has to be changed before
// the rig exists. The hardware initialisation succeeds even with a board missing; it is start that
// compares the configuration with the type and sets the error.
TEST(UnitOnRigMissingBoard, StartSetsTheErrorWithTheAcbOutputs)
{
    // A new scenario object of its own, so removing a board here does not touch the one other
    // tests start from.
    auto scenario = std::make_shared<kxmbsim::Scenario>(rigScenario("unit-fg"));
    // The last board of the scenario (the second FG amplifier) left out.
    scenario->boards.pop_back();
    BusinessRigOptions options;
    options.scenario = scenario;
    BusinessRig rig(options);
    ASSERT_TRUE(rig.initHw());
    rig.settle();
    rig.unit().InitType(TypeUnit::VTA930FG50);
    rig.unit().Init();
    rig.trace().clear();
    rig.unit().start();
    // The outputs are read from the trace only after settling. Just the beginnings of the calls
    // are compared, so the test does not depend on their arguments.
    rig.settle();
    EXPECT_EQ(rig.unit().States().hwConfigValid.value(), std::optional<bool>(false));
    EXPECT_EQ(rig.unit().GetState(), Tristate::fault);
    EXPECT_TRUE(rig.unit().ErrorCausedByOwnUnit());
    auto const calls = names(rig.trace().calls());
    EXPECT_TRUE(anyStartsWith(calls, "SystemError(")) << ::testing::PrintToString(calls);
    EXPECT_TRUE(anyStartsWith(calls, "AlarmCont(")) << ::testing::PrintToString(calls);
}

/// The same states whether Init or InitType comes first.
TEST(UnitOnRigOrder, InitBeforeInitTypeGivesTheSameStatesAsTheProcesssOrder)
{
    // The defaulted comparison covers every member, so a member added here is compared without
    // further code. The returned initialiser below follows the declaration order and has to be
    // extended in the same place.
    struct States
    {
        bool on;
        StateRfOperate rf;
        Tristate state;
        LocalRemote local;
        std::optional<Tristate> sum;
        std::optional<bool> valid;
        std::size_t currents;
        bool operator==(States const&) const = default;
    };
    // Each run builds a rig of its own, so nothing left by the first order can influence the
    // second. The steps after the two calls are identical.
    auto run = [](bool initFirst) {
        BusinessRig rig(businessRigOptions("unit-cde"));
        EXPECT_TRUE(rig.initHw());
        rig.settle();
        if (initFirst) {
            rig.unit().Init();
            rig.unit().InitType(TypeUnit::VTA930CDE200);
        } else {
            rig.unit().InitType(TypeUnit::VTA930CDE200);
            rig.unit().Init();
        }
        rig.unit().InitLocal(LocalRemote::remote);
        rig.unit().start();
        rig.settle();
        Unit& unit = rig.unit();
        return States{unit.signals().on.value(),       unit.RfOperateState(),
                      unit.GetState(),                 unit.GetLocal(),
                      unit.States().sumState.value(),  unit.States().hwConfigValid.value(),
                      unit.signals().ampCurrOpA.value().size()};
    };
    States const processOrder = run(false);
    States const unitOrder = run(true);
    EXPECT_TRUE(processOrder == unitOrder);
    // Two runs that failed in the same way would also be equal. This check makes sure that the
    // compared states are those of a valid configuration.
    EXPECT_EQ(processOrder.valid, std::optional<bool>(true));
}

// --- local/remote ------------------------------------------------------------

TEST_F(UnitOnRig, SetLocalAllowsChangesOnlyToOrFromRemote)
{
    // Allowed and signalled are separate, because setting the present value again is allowed but
    // signals nothing.
    struct Row
    {
        LocalRemote from;
        LocalRemote to;
        bool allowed;
        bool signalled;
    };
    // A change needs remote at one end. From local to localLockout, for example, neither end is
    // remote, so the unit stays local, signals nothing and logs an error; the way there leads
    // through remote in two steps.
    Row const rows[] = {
        {LocalRemote::local, LocalRemote::localLockout, false, false},
        {LocalRemote::localLockout, LocalRemote::local, false, false},
        {LocalRemote::local, LocalRemote::remote, true, true},
        {LocalRemote::remote, LocalRemote::local, true, true},
        {LocalRemote::remote, LocalRemote::localLockout, true, true},
        {LocalRemote::localLockout, LocalRemote::remote, true, true},
        {LocalRemote::remote, LocalRemote::remote, true, false},
        {LocalRemote::local, LocalRemote::local, true, false},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(row.from) << " -> " << static_cast<int>(row.to));
        // InitLocal reaches any starting value without the rule of SetLocal, which rows starting
        // from localLockout need. It runs before the connection, so its own signal is not counted.
        unit().InitLocal(row.from);
        std::vector<LocalRemote> seen;
        auto connection = unit().signals().local.connect([&](LocalRemote value) { seen.push_back(value); });
        LogLines logs;
        unit().SetLocal(row.to);
        connection.disconnect();
        EXPECT_EQ(unit().GetLocal(), row.allowed ? row.to : row.from);
        EXPECT_EQ(seen.size(), row.signalled ? 1u : 0u);
        auto const errors = logs.texts("error");
        EXPECT_EQ(anyContains(errors, " not allowed"), !row.allowed) << logs.output();
        // Each call leaves exactly one line at info or error level, also when the value stays the
        // same.
        EXPECT_EQ(logs.texts("info").size() + errors.size(), 1u) << logs.output();
    }
}

// --- states, errors, warnings ---------------------------------------------------

TEST_F(UnitOnRig, StateOperationsWithAndWithoutAFanWarning)
{
    struct Row
    {
        char const* operation;
        Tristate before;
        bool fanWarning;
        Tristate after;
    };
    // Fault outranks warning: SetStateWarning leaves a fault alone. Clearing an error goes back to
    // warning, not okay, while a fan warning is still set: from fault with the fan flag,
    // SetStateNoError gives warning; without the flag it gives okay. UpdateWarning may raise okay
    // to warning but does not lower a fault.
    Row const rows[] = {
        {"SetStateWarning", Tristate::okay, false, Tristate::warning},
        {"SetStateWarning", Tristate::fault, false, Tristate::fault},
        {"SetStateWarning", Tristate::warning, false, Tristate::warning},
        {"SetStateError", Tristate::okay, false, Tristate::fault},
        {"SetStateNoError", Tristate::fault, false, Tristate::okay},
        {"SetStateNoError", Tristate::fault, true, Tristate::warning},
        {"ResetError", Tristate::fault, true, Tristate::warning},
        {"ResetError", Tristate::fault, false, Tristate::okay},
        {"UpdateWarning", Tristate::fault, true, Tristate::fault},
        {"UpdateWarning", Tristate::okay, true, Tristate::warning},
        {"ResetWarningFans", Tristate::warning, true, Tristate::okay},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.operation << " " << static_cast<int>(row.before) << " fan "
                                          << row.fanWarning);
        // The fan flags of the previous row have to go first. ResetWarningFans can change the
        // state itself, as the last row shows, so the starting state is set after the flags.
        unit().ResetWarningFans();
        if (row.fanWarning) {
            unit().SetWarningFan1();
        }
        unit().SetState(row.before);
        std::string const op = row.operation;
        if (op == "SetStateWarning") {
            unit().SetStateWarning();
        } else if (op == "SetStateError") {
            unit().SetStateError();
        } else if (op == "SetStateNoError") {
            unit().SetStateNoError();
        } else if (op == "ResetError") {
            unit().ResetError();
        } else if (op == "UpdateWarning") {
            unit().UpdateWarning();
        } else {
            unit().ResetWarningFans();
        }
        EXPECT_EQ(unit().GetState(), row.after);
        // The summary must follow each operation at once, without a further call.
        EXPECT_EQ(unit().States().sumState.value(), std::optional<Tristate>(row.after));
    }
}

// The state signal reports every call and the summary only changes. Setting warning on warning
// gives 1 and 0 signals and no log line; the step to fault then gives 2 and 1, with its line.
TEST_F(UnitOnRig, SetStateSignalsTheStateEveryTimeAndTheSummaryOnlyOnChange)
{
    unit().SetState(Tristate::warning);
    int states = 0;
    int sums = 0;
    auto a = unit().signals().state.connect([&](Tristate) { ++states; });
    auto b = unit().States().sumState.connect([&](std::optional<Tristate>) { ++sums; });
    LogLines logs;
    unit().SetState(Tristate::warning);
    EXPECT_EQ(states, 1);
    EXPECT_EQ(sums, 0);
    EXPECT_TRUE(logs.texts().empty()) << logs.output();
    unit().SetState(Tristate::fault);
    EXPECT_EQ(states, 2);
    EXPECT_EQ(sums, 1);
    EXPECT_EQ(logs.count("SetState unit.0 changed from warning to fault"), 1u) << logs.output();
}

TEST_F(UnitOnRig, ResetErrorClearsTheAlarmsButNotTheSystemError)
{
    unit().SetError();
    rig.settle();
    // Removes the outputs that SetError caused, so that the missing SystemError call below is
    // about ResetError alone.
    rig.trace().clear();
    unit().ResetError();
    rig.settle();
    EXPECT_FALSE(unit().ErrorCausedByOwnUnit());
    auto const calls = names(rig.trace().calls());
    EXPECT_TRUE(anyStartsWith(calls, "AlarmCont(")) << ::testing::PrintToString(calls);
    EXPECT_FALSE(anyStartsWith(calls, "SystemError(")) << ::testing::PrintToString(calls);
}

// --- RF operate state --------------------------------------------------------

TEST_F(UnitOnRig, RfOperateStateSetterAndItsEffects)
{
    unit().limitsOld().Init(rig.business());
    int signalled = 0;
    auto connection = unit().signals().rfOperate.connect([&](StateRfOperate) { ++signalled; });

    {
        LogLines logs;
        // Setting off again while already off still signals, but it writes no line and does not
        // count as an RF off: the time point keeps its default value.
        unit().RfOperateState(StateRfOperate::off);
        EXPECT_EQ(signalled, 1);
        EXPECT_TRUE(logs.texts().empty()) << "same state: no line\n" << logs.output();
        EXPECT_EQ(unit().TimePointOfLastRfOff(), IUnit::TimePoint{});
    }
    {
        // The old limits count the interlock as closed again.
        unit().limitsOld().SetInterlockOpen();
        LogLines logs;
        unit().RfOperateState(StateRfOperate::onInProgress);
        EXPECT_EQ(logs.count("RfOperateState unit.0 from off to onInProgress"), 1u) << logs.output();
        // onInProgress is neither on nor off, so code that tests for "not on" must not take it for
        // off.
        EXPECT_FALSE(unit().RfOperateIsOnOrOff());
    }
    {
        unit().RfOperateState(StateRfOperate::on);
        EXPECT_TRUE(unit().RfOperateIsOn());
        EXPECT_TRUE(unit().RfOperateIsOnOrOff());
    }
    {
        LogLines logs;
        unit().RfOperateState(StateRfOperate::on);
        EXPECT_TRUE(logs.texts().empty()) << logs.output();
    }
    // Moves the clock away from its start, so the recorded time differs from earlier values. It
    // then stands still until the call, which is why the time point can be compared for exact
    // equality.
    testClock().advance(std::chrono::seconds(3));
    auto const before = testClock().now();
    unit().RfOperateState(StateRfOperate::off);
    EXPECT_EQ(unit().TimePointOfLastRfOff(), before);
    EXPECT_TRUE(unit().RfOperateIsOff());
    // One signal for each of the five calls, off, onInProgress, on, on and off, including the two
    // that repeated the present state.
    EXPECT_EQ(signalled, 5);
}

// --- mute ready ---------------------------------------------------------------

TEST_F(UnitOnRig, ActivateMuteReadyWithRfOnSwitchesInhibitThenModulePorts)
{
    // With RF off the unit would only remember the request and send nothing, so RF has to be on
    // for the order of the calls to be seen.
    unit().RfOperateState(StateRfOperate::on);
    rig.settle();
    rig.trace().clear();
    unit().ActivateMuteReady(true);
    rig.settle();
    auto const calls = names(rig.trace().calls());
    auto const inhibit = std::find(calls.begin(), calls.end(), "rfInhibit(false)");
    auto const mute = std::find_if(calls.begin(), calls.end(),
                                   [](std::string const& c) { return c.rfind("CntrMute", 0) == 0; });
    // Both calls must exist before their positions are compared: a missing one would sit at the
    // end of the list and could make the order look right.
    ASSERT_NE(inhibit, calls.end()) << ::testing::PrintToString(calls);
    ASSERT_NE(mute, calls.end()) << ::testing::PrintToString(calls);
    // Activating lifts the inhibit first and then switches the module ports.
    EXPECT_LT(inhibit - calls.begin(), mute - calls.begin()) << ::testing::PrintToString(calls);
    EXPECT_TRUE(unit().MuteReady());

    rig.trace().clear();
    unit().ActivateMuteReady(false);
    rig.settle();
    auto const off = names(rig.trace().calls());
    auto const unmute = std::find_if(off.begin(), off.end(),
                                     [](std::string const& c) { return c.rfind("CntrMute", 0) == 0; });
    auto const inhibitOn = std::find(off.begin(), off.end(), "rfInhibit(true)");
    ASSERT_NE(unmute, off.end()) << ::testing::PrintToString(off);
    ASSERT_NE(inhibitOn, off.end()) << ::testing::PrintToString(off);
    // Deactivating goes the opposite way: the module ports first, the inhibit last. A change to
    // one direction has to keep the other as its mirror image.
    EXPECT_LT(unmute - off.begin(), inhibitOn - off.begin());
}

TEST_F(UnitOnRig, ActivateMuteReadyWhileRfOffOnlyKeepsTheStateAndTheUnMuteTime)
{
    unit().ActivateMuteReady(true);
    rig.settle();
    rig.trace().clear();
    // Advances the clock so that the time of the un-mute cannot be mistaken for an earlier one.
    testClock().advance(std::chrono::seconds(1));
    auto const now = testClock().now();
    unit().ActivateMuteReady(false);
    rig.settle();
    EXPECT_TRUE(rig.trace().calls().empty());
    EXPECT_FALSE(unit().MuteReady());
    EXPECT_EQ(unit().TimePointOfLastUnMute(), now);

    LogLines logs;
    // Mute ready is already off now. The repeated call must not move the time on by this second,
    // and it writes no line either.
    testClock().advance(std::chrono::seconds(1));
    unit().ActivateMuteReady(false);
    EXPECT_EQ(unit().TimePointOfLastUnMute(), now);
    EXPECT_TRUE(logs.texts().empty()) << logs.output();
}

// --- interlocks ---------------------------------------------------------------

TEST_F(UnitOnRig, Interlock1OpenTwiceWritesTwoServiceEntriesAndSignalsOnce)
{
    int signalled = 0;
    auto connection = unit().signals().interlock1Open.connect([&](std::optional<bool>) { ++signalled; });
    rig.clearLogbook();
    unit().interlock1Open(true);
    unit().interlock1Open(true);
    EXPECT_EQ(signalled, 1);
    auto const entries = rig.logbook();
    ASSERT_EQ(entries.size(), 2u);
    for (auto const& entry : entries) {
        EXPECT_EQ(entry.code, 0u);
        EXPECT_THAT(lgb::entryStr(entry), HasSubstr("interlock1 open")) << lgb::entryStr(entry);
    }
}

// The waiting time is taken from the test clock. The upper bound of 5100 ms leaves room for a few
// polls beyond the five seconds, but not for a second round of waiting.
TEST(UnitInterlockWait, WithoutInterlockValuesFalseAfterFiveSecondsOfPolls)
{
    BusinessRig rig(businessRigOptions("unit-fg"));
    // No hardware init: the ACB inputs never report their interlocks.
    auto const start = testClock().now();
    LogLines logs;
    EXPECT_FALSE(rig.unit().InitAndCheckInterlock());
    auto const waited = testClock().now() - start;
    EXPECT_GE(waited, std::chrono::seconds(5));
    EXPECT_LT(waited, std::chrono::milliseconds(5100));
    EXPECT_EQ(logs.count("InitAndCheckInterlock not initialized"), 1u) << logs.output();
    std::size_t const polls = logs.count("src/unit/Unit:InitAndCheckInterlock not initialized");
    EXPECT_GE(polls, 249u);
    // The two counted texts differ only in the leading source name: one final line against one
    // line per poll. About 250 polls in 5 seconds means one every 20 ms, and the bounds accept one
    // more or one less.
    EXPECT_LE(polls, 251u);
}

TEST_F(UnitOnRig, ProbeOfADetectorWithoutReadingIsZeroAndNotAvailable)
{
    // The FG unit's detector at 1.0 has not reported yet.
    ASSERT_NE(unit().pds().get(hw::BusModule{1, 0}), nullptr);
    ASSERT_FALSE(unit().pds().get(hw::BusModule{1, 0})->probes().value().has_value());
    LogLines logs;
    EXPECT_EQ(unit().pdFwdProbeMvGet(hw::BusModule{1, 0}), 0.0);
    EXPECT_EQ(logs.count("pdFwdProbeMvGet unit.0 pdFwdProbeMvGet(1.0) - FAILED, pd not available"), 1u)
        << logs.output();
}

// Periodic uses the fans manager on one thread while InitType replaces it on another, so the unit
// has to keep the old one alive or hold the replacement back until Periodic is done with it. The
// test passes if nothing breaks on the way and the last type stands.
TEST_F(UnitOnRig, InitTypeReplacesTheFansManagerWhilePeriodicRuns)
{
    unit().InitType(TypeUnit::VTA930FG50);
    std::atomic<bool> stop{false};
    std::thread timer([&] {
        while (!stop) {
            unit().Periodic();
        }
    });
    // Twenty changes; the last has i = 19, which is odd, so the unit ends as VTA930FG50. No check
    // that could leave the test early may stand between starting and joining the thread, because
    // destroying a joinable thread ends the process.
    for (int i = 0; i < 20; ++i) {
        unit().InitType(i % 2 == 0 ? TypeUnit::VTA930CDE200 : TypeUnit::VTA930FG50);
    }
    stop = true;
    timer.join();
    EXPECT_EQ(unit().GetType(), TypeUnit::VTA930FG50);
}

// --- type tests and names ---------------------------------------------------------

TEST_F(UnitOnRig, NameOfTypePadsTheTypesTextTo23Characters)
{
    std::string const hyphens(23, '-');
    EXPECT_EQ(unit().DefaultNameOfType(), hyphens);
    EXPECT_EQ(unit().NameOfType(hyphens), hyphens);
    unit().InitType(TypeUnit::VTA930FG50);
    std::string const padded = unit().NameOfType(hyphens);
    EXPECT_EQ(padded, "VTA930FG50             ");
    EXPECT_EQ(padded.size(), 23u);
    EXPECT_EQ(unit().NameOfType("my amplifier"), "my amplifier");
}

TEST_F(UnitOnRig, TypeTestsFollowTheProductTable)
{
    struct Row
    {
        TypeUnit type;
        bool needsDeviceMaster;
        bool fan0;
        bool fan1;
    };
    // Do not derive these answers from the type names. An undefined type counts as having fan 0,
    // the two E2 types have neither fan, and VTA930FG50 is the only row with fan 1 but no fan 0.
    // E1 and E2 need no device master, while the type without a suffix does.
    Row const rows[] = {
        {TypeUnit::undefined, false, true, false},
        {TypeUnit::VTA930CDE400, true, true, true},
        {TypeUnit::VTA930CDE400E1, false, true, true},
        {TypeUnit::VTA930CDE400E2, false, false, false},
        {TypeUnit::VTA930CDE200, true, true, true},
        {TypeUnit::VTA930CDE100, true, true, false},
        {TypeUnit::VTL930DE400E2, false, false, false},
        {TypeUnit::VTA930FG50, true, false, true},
        {TypeUnit::VTL930F100, true, true, true},
        {TypeUnit::VTA930AB1000, true, true, false},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.type));
        unit().InitType(row.type);
        EXPECT_EQ(unit().NeedsDeviceMaster(), row.needsDeviceMaster);
        EXPECT_EQ(unit().HasFan0(), row.fan0);
        EXPECT_EQ(unit().HasFan1(), row.fan1);
    }
}

TEST_F(UnitOnRig, IsTypeAbHighPowerForTheAbClassesAndThrowsForOthers)
{
    // The 2000 types are high power, the 500 and 1000 ones are not. The pair elements all have to
    // deduce the same type, or the braced list does not compile.
    for (auto const& [type, high] : {std::pair{TypeUnit::VTA930AB500, false}, std::pair{TypeUnit::VTA930AB1000, false},
                                    std::pair{TypeUnit::VTA930AB2000, true}, std::pair{TypeUnit::VTL930AB2000, true},
                                    std::pair{TypeUnit::VTA930ABCDE2000, true},
                                    std::pair{TypeUnit::VTA930ABDE1000, false}}) {
        SCOPED_TRACE(static_cast<int>(type));
        unit().InitType(type);
        EXPECT_EQ(unit().IsTypeAbHighPower(), high);
    }
    unit().InitType(TypeUnit::VTA930CDE200);
    // Written out by hand because the message is checked as well as the exception type. For a type
    // outside the AB classes there is no false but an exception, so callers must know the class
    // before they ask.
    try {
        (void)unit().IsTypeAbHighPower();
        ADD_FAILURE() << "no exception";
    } catch (std::out_of_range const& error) {
        EXPECT_STREQ(error.what(), "unit.0::IsTypeAbHighPower not AB");
    }
}

// The result tells whether the unit was switched, not whether it is off: the second call finds it
// off already, returns false, signals nothing and logs nothing.
TEST_F(UnitOnRig, OffTwiceIsTrueThenFalse)
{
    int signalled = 0;
    auto connection = unit().signals().on.connect([&](bool) { ++signalled; });
    EXPECT_TRUE(unit().Off());
    EXPECT_FALSE(unit().signals().on.value());
    LogLines logs;
    EXPECT_FALSE(unit().Off());
    EXPECT_EQ(signalled, 1);
    EXPECT_TRUE(logs.texts().empty()) << logs.output();
}

// Only the fixed parts of the text are compared, so the modes behind the names may change with the
// configuration.
TEST_F(UnitOnRig, InterlocksStrNamesBothInterlocksWithTheirModes)
{
    std::string const text = unit().InterlocksStr();
    EXPECT_THAT(text, HasSubstr("interlock1 "));
    EXPECT_THAT(text, HasSubstr(", interlock2 "));
}

} // namespace
} // namespace businesslogic::vtx::test
