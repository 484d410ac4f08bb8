// The system master's RF operations: the RF state machine with its entries
// and device calls, the start, group selection, exceptions of the devices,
// the pending automatic restart, the bias-current calibration and the RF
// sample type.

#include "system/SystemMaster.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "StatesSignals.h"
#include "device/DeviceMaster.h"
#include "device/DeviceMasterReq.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kit/SystemMasterAccess.h"
#include "kit/TestSystem.h"
#include "kx/testing/Wait.h"
#include "lgb/code/Codes.h"

namespace businesslogic::vtx::test {

namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::RfSampleType;
using tarvel::vop::vtx::enums::RfSampleTypeSetting;
using tarvel::vop::vtx::enums::StateRfOperate;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using Strings = std::vector<std::string>;

// Drives a SystemMaster inside a simulated system and observes it from all sides: unit operations,
// calls to remote devices, entries in the customer and service logbooks, emitted signals and log
// lines. The fixture starts the system and empties the records, a test then scripts a device or an
// interlock, makes a request and compares what was recorded. Tests about overlapping requests hold
// a unit operation or an interlock query in one thread while another request arrives. Waiting
// times of the start run on a manual clock.
Strings const kOn{"onStep1", "onStep2", "onStep3"};
// The order matters: a switch-on that has to be taken back is expected as the three on steps
// followed by these three.
Strings const kOff{"offStep1", "offStep2", "offStep3"};

/// A system of the given shape, started with RF off unless `start` is
/// false; records the RF states and lastRfOn values emitted.
struct Rf
{
    // The signals are connected before the start, and the final clear drops what the start itself
    // produced. With start set to false the master stays uninitialized until the test calls
    // InitRfOn.
    explicit Rf(TestSystem::Options const& options = {}, bool start = true) : system(options)
    {
        master().Signals().rfOperate.connect([this](StateRfOperate state) {
            // Some tests switch RF from a second thread, so the handlers and the accessors share
            // this lock.
            std::lock_guard lock(mutex);
            states.push_back(state);
        });
        master().Signals().lastRfOn.connect([this](bool on) {
            std::lock_guard lock(mutex);
            lastRfOn.push_back(on);
        });
        master().Signals().selectedRfPathGroup.connect([this](unsigned long long group) {
            std::lock_guard lock(mutex);
            selected.push_back(group);
        });
        if (start) {
            master().InitRfOn(false);
        }
        clear();
    }

    SystemMaster& master() { return system.master(); }
    Strings unitOps() { return system.device.log().operations(0); }
    // Returns a copy made under the lock, so a test can compare it while another thread still
    // emits.
    std::vector<StateRfOperate> emitted()
    {
        std::lock_guard lock(mutex);
        return states;
    }
    std::vector<bool> lastRequests()
    {
        std::lock_guard lock(mutex);
        return lastRfOn;
    }
    std::vector<unsigned long long> selections()
    {
        std::lock_guard lock(mutex);
        return selected;
    }
    // Empties records only. The RF state, the selected group and scripted answers of the units
    // stay, which lets a test prepare first and clear afterwards.
    void clear()
    {
        system.clearRecords();
        std::lock_guard lock(mutex);
        states.clear();
        lastRfOn.clear();
        selected.clear();
    }

    TestSystem system;
    std::mutex mutex;
    std::vector<StateRfOperate> states;
    std::vector<bool> lastRfOn;
    std::vector<unsigned long long> selected;
};

// A request that matches the current state emits no state and writes no entry. A refused switch-on
// passes through onInProgress straight back to off, without offInProgress, so listeners have to
// expect that jump.
TEST(SystemMasterRfOn, TheStateMachineWithItsEntriesAndDeviceCalls)
{
    struct Row
    {
        std::string what;
        std::function<void(Rf&)> setUp;
        bool request;
        // Expected entries of the customer logbook, in order.
        Strings entries;
        StateRfOperate state;
        Strings unitOps;
        std::vector<StateRfOperate> emitted;
    };
    // Brings a row to the state on and removes the traces of getting there.
    auto on = [](Rf& test) {
        test.master().SetRfOn(true);
        test.clear();
    };
    using S = StateRfOperate;
    // Each row is one request on a freshly started system. Where the switch-on is refused
    // beforehand the unit sees no operation at all; where the interlock opens midway, the on steps
    // are completed and then undone by the off steps.
    std::vector<Row> const rows{
        {"on", [](Rf&) {}, true, {"I229"}, S::on, kOn, {S::onInProgress, S::on}},
        {"on while on", on, true, {}, S::on, {}, {}},
        {"off", on, false, {"I230"}, S::off, kOff, {S::offInProgress, S::off}},
        {"off while off", [](Rf&) {}, false, {}, S::off, {}, {}},
        {"stop setting on and interlock open",
         [](Rf& test) { test.system.device.unit0.setInterlockOpen(true); },
         true,
         {"W19"},
         S::off,
         {},
         {S::onInProgress, S::off}},
        {"stop setting off and interlock open",
         [](Rf& test) {
             // With this setting off, the open interlock still produces W19, but the switch-on
             // continues to I229 and ends in on.
             test.system.device.business.settings().rfOnOffStopInCaseOfError = false;
             test.system.device.unit0.setInterlockOpen(true);
         },
         true,
         {"W19", "I229"},
         S::on,
         kOn,
         {S::onInProgress, S::on}},
        {"interlock opening during the switch-on",
         [](Rf& test) {
             // The thrower is simply code run inside the step; here it does not throw but reports
             // the opening interlock in the middle of the switch-on.
             test.system.device.log().script(0, "onStep2",
                                             {.thrower = [&test] { test.master().SetInterlockOpen(); }});
         },
         true,
         {"W19"},
         S::off,
         {"onStep1", "onStep2", "onStep3", "offStep1", "offStep2", "offStep3"},
         {S::onInProgress, S::off}},
        {"interlock opening reported while it is read",
         [](Rf& test) {
             // The reading itself returns false, as for a closed interlock, while the report made
             // during the reading says open. The report has to win, otherwise RF would go on.
             test.system.device.unit0.setInterlockQuery([&test] {
                 test.master().SetInterlockOpen();
                 return false;
             });
         },
         true,
         {"W19"},
         S::off,
         {},
         {S::onInProgress, S::off}},
        {"invalid system configuration",
         [](Rf& test) { test.system.local().States().hwConfigValid = false; },
         true,
         {"E17"},
         S::off,
         {},
         {S::onInProgress, S::off}},
        {"no device for the selected group",
         [](Rf& test) {
             // Replaces the group table by one whose only group belongs to device 9, which this
             // system does not have.
             SystemMasterAccess::presentGroups(test.master(), {{.device = 9, .number = 0}});
         },
         true,
         {},
         S::off,
         {},
         {S::onInProgress, S::off}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        Rf test;
        row.setUp(test);
        LogLines logs;
        test.master().SetRfOn(row.request);
        EXPECT_EQ(test.system.customer.texts(), row.entries);
        EXPECT_EQ(test.master().GetStateRfOperate(), row.state);
        EXPECT_EQ(test.unitOps(), row.unitOps);
        EXPECT_EQ(test.emitted(), row.emitted);
        EXPECT_EQ(test.lastRequests(), std::vector<bool>{row.request}) << "every request is the last one";
        // This condition holds for the two repeated requests only; the row without a device also
        // has no entries, but it emits states.
        if (row.entries.empty() && row.emitted.empty()) {
            EXPECT_THAT(logs.texts("info"),
                        Contains(HasSubstr(" -> nothing to do")));
        }
    }
}

// Checked apart from the table, whose rows compare unit operations and not the calls made to the
// unit itself.
TEST(SystemMasterRfOn, AnInvalidConfigurationSetsTheUnitsError)
{
    Rf test;
    test.system.local().States().hwConfigValid = false;
    test.master().SetRfOn(true);
    EXPECT_THAT(test.system.device.unit0.calls(), Contains("SetError()"));
}

// Before InitRfOn a request is logged as an error and dropped. It is not even remembered as the
// last request, so it cannot take effect later.
TEST(SystemMasterRfOn, NothingIsAcceptedBeforeTheStart)
{
    Rf test({}, false);
    LogLines logs;
    test.master().SetRfOn(true);
    EXPECT_FALSE(test.master().SelectRfPathGroup(0));
    EXPECT_THAT(logs.texts("error"), ElementsAre("SetRfOn systemMaster true not initialized",
                                                 "SelectRfPathGroup systemMaster 0 not initialized"));
    EXPECT_THAT(test.lastRequests(), IsEmpty());
    EXPECT_THAT(test.unitOps(), IsEmpty());
    EXPECT_EQ(test.master().GetStateRfOperate(), StateRfOperate::off);
}

// Groups are numbered across devices: group 0 is local, 1 belongs to device 1 and 2 to device 2.
// Switching on addresses only the owner of the selected group, while switching off addresses every
// device, so that none stays on after a change of group.
TEST(SystemMasterRfOn, OnlyTheSelectedGroupsDeviceGoesOnButEveryDeviceGoesOffLocalFirst)
{
    Rf test({.localGroups = 1, .remotes = {1, 2}});
    ASSERT_TRUE(test.master().SelectRfPathGroup(2));
    test.clear();
    test.master().SetRfOn(true);
    EXPECT_THAT(test.system.remoteCalls.texts(), ElementsAre("2 SetRfOn(true)"));
    EXPECT_THAT(test.unitOps(), IsEmpty());

    test.clear();
    // A device that fails to switch off must not keep device 2 from being told, nor the system
    // from reaching off.
    test.system.remoteCalls.answer(1, "SetRfOn", false);
    LogLines logs;
    test.master().SetRfOn(false);
    EXPECT_THAT(test.unitOps(), IsEmpty()) << "no local path is selected";
    EXPECT_THAT(logs.texts("info"), Contains("SetRfOn deviceMaster.0 \"off\""));
    EXPECT_THAT(test.system.remoteCalls.texts(), ElementsAre("1 SetRfOn(false)", "2 SetRfOn(false)"));
    EXPECT_THAT(test.system.customer.texts(), ElementsAre("I230")) << "whatever the devices reported";
    EXPECT_EQ(test.master().GetStateRfOperate(), StateRfOperate::off);
    EXPECT_THAT(logs.texts("debug"),
                Contains("src/system/SystemMaster:SetDevicesRfOff systemMaster deviceMaster.1 not ok"));
    // The local device's result comes first.
    auto const debug = logs.texts("debug");
    auto local = std::find(debug.begin(), debug.end(),
                           "src/system/SystemMaster:SetDevicesRfOff systemMaster deviceMaster.0 ok");
    auto remote = std::find(debug.begin(), debug.end(),
                            "src/system/SystemMaster:SetDevicesRfOff systemMaster deviceMaster.1 not ok");
    // If the local line were absent, local would be the end iterator and the comparison would fail
    // as well; the presence of the remote line was checked above.
    EXPECT_LT(local, remote);
}

// The exception must not leave the state at onInProgress, since that would block later requests.
// The service logbook gets the reason, and every device is switched off, including the one that
// threw.
TEST(SystemMasterRfOn, ARemoteSwitchThatThrowsEndsInStateOffAndALaterRequestWorks)
{
    Rf test({.localGroups = 1, .remotes = {3}});
    ASSERT_TRUE(test.master().SelectRfPathGroup(1));
    test.clear();
    test.system.remoteCalls.fail(3, "SetRfOn", "link down");
    LogLines logs;
    test.master().SetRfOn(true);
    EXPECT_EQ(test.master().GetStateRfOperate(), StateRfOperate::off);
    EXPECT_THAT(test.system.service.texts(), ElementsAre("E \"RfOn on failed: link down\""));
    EXPECT_THAT(test.system.remoteCalls.texts(), ElementsAre("3 SetRfOn(true)", "3 SetRfOn(false)"))
        << "every device switched off, each call on its own";
    EXPECT_THAT(logs.texts("info"), Contains("SetRfOn deviceMaster.0 \"off\""));
    // The four nodes are withdrawn when the request begins and published again when it ends, also
    // when it ends by an exception.
    EXPECT_THAT(test.system.hookCalls(),
                ElementsAre("setRfOn(false)", "biasCurrCalExecute(false)", "selectRfPathGroup(false)",
                            "activateMuteReady(false)", "setRfOn(true)", "biasCurrCalExecute(true)",
                            "selectRfPathGroup(true)", "activateMuteReady(true)"));

    // An empty script removes the failure, so that the next call succeeds.
    test.system.remoteCalls.script(3, "SetRfOn", {});
    test.master().SetRfOn(true);
    EXPECT_EQ(test.master().GetStateRfOperate(), StateRfOperate::on);
}

// The exception comes when the hardware is already on: all three on steps have run and writing the
// entry fails. Only switching the devices off again makes the reported state off true.
TEST(SystemMasterRfOn, AnExceptionAfterTheSwitchOnSwitchesEveryDeviceOff)
{
    Rf test({.localGroups = 1, .remotes = {3}});
    test.system.customer.setThrower([] { throw std::runtime_error("logbook gone"); });
    LogLines logs;
    test.master().SetRfOn(true);
    EXPECT_EQ(test.master().GetStateRfOperate(), StateRfOperate::off);
    EXPECT_EQ(test.unitOps(), (Strings{"onStep1", "onStep2", "onStep3", "offStep1", "offStep2", "offStep3"}));
    // Device 3 was not switched on, as group 0 is local, but the recovery does not rely on that
    // and switches it off too.
    EXPECT_THAT(test.system.remoteCalls.texts(), ElementsAre("3 SetRfOn(false)"));
    EXPECT_THAT(logs.texts("error"), Contains("RfOn on failed: logbook gone -> every device off"));
    test.system.customer.setThrower({});
    test.master().SetRfOn(true);
    EXPECT_EQ(test.master().GetStateRfOperate(), StateRfOperate::on) << "a later request works";
}

// A throwing local unit counts as a device that answered no, whereas a throwing remote call
// reaches the system master and is entered in the service logbook. The final state is off in both
// cases.
TEST(SystemMasterRfOn, AThrowingLocalUnitIsTheDevicesFailure)
{
    Rf test;
    test.system.device.log().fail(0, "onStep2", "board gone");
    test.master().SetRfOn(true);
    EXPECT_EQ(test.master().GetStateRfOperate(), StateRfOperate::off);
    EXPECT_THAT(test.system.service.texts(), IsEmpty()) << "caught by the device";
    test.system.device.log().script(0, "onStep2", {});
    test.master().SetRfOn(true);
    EXPECT_EQ(test.master().GetStateRfOperate(), StateRfOperate::on);
}

// An interlock that closes again may restart RF by itself, so a user's off request has to cancel
// that restart even though the state is already off and there is nothing to switch.
TEST(SystemMasterRfOn, AnOffRequestDropsThePendingRestartAlsoWhenRfIsOffAlready)
{
    Rf test;
    auto& acbIn = test.system.acbIn;
    // True reports a closed interlock; both have to be closed before RF is switched on.
    acbIn.SlotInterlockGr0Cntr(true);
    acbIn.SlotInterlockGr1Cntr(true);
    test.master().SetRfOn(true);
    ASSERT_EQ(test.master().GetStateRfOperate(), StateRfOperate::on);
    // Interlock 2 is automatic: RF goes off and would come back.
    test.system.device.unit0.setInterlockOpen(true);
    acbIn.SlotInterlockGr1Cntr(false);
    ASSERT_EQ(test.master().GetStateRfOperate(), StateRfOperate::off);
    EXPECT_THAT(test.system.customer.texts(), Contains("I206 device=0"));
    test.clear();

    LogLines logs;
    // Treated as a repeated request as far as entries go, but it is still signalled as the last
    // request and clears the pending restart.
    test.master().SetRfOn(false);
    EXPECT_EQ(acbIn.resetRfOnForInterlock, 1u);
    EXPECT_THAT(logs.texts("info"), Contains("ResetRfOnForInterlock rfOn no more pending"));
    EXPECT_THAT(test.lastRequests(), ElementsAre(false));
    EXPECT_THAT(test.system.customer.texts(), IsEmpty());

    // The unit has to read closed before the closing is reported. Otherwise an open reading could
    // be what keeps RF off, and the check below would prove nothing about the dropped restart.
    test.system.device.unit0.setInterlockOpen(false);
    acbIn.SlotInterlockGr1Cntr(true);
    EXPECT_EQ(test.master().GetStateRfOperate(), StateRfOperate::off) << "the requested off stays off";
    EXPECT_THAT(test.unitOps(), IsEmpty());
}

// The counterpart of the previous test: the same opening and closing without the off request
// brings RF back. It shows that the off state there is due to the request.
TEST(SystemMasterRfOn, AnAutomaticInterlockRestartsRfWithoutAnOffRequest)
{
    Rf test;
    auto& acbIn = test.system.acbIn;
    acbIn.SlotInterlockGr0Cntr(true);
    acbIn.SlotInterlockGr1Cntr(true);
    test.master().SetRfOn(true);
    test.system.device.unit0.setInterlockOpen(true);
    acbIn.SlotInterlockGr1Cntr(false);
    ASSERT_EQ(test.master().GetStateRfOperate(), StateRfOperate::off);
    test.system.device.unit0.setInterlockOpen(false);
    acbIn.SlotInterlockGr1Cntr(true);
    EXPECT_EQ(test.master().GetStateRfOperate(), StateRfOperate::on);
}

// The group given before the start is selected by the start, even if it is already the current
// one, so that every path gets a defined selection. RF is then brought to the requested state, and
// only after that do the nodes appear.
TEST(SystemMasterStart, InitRfOnAppliesTheGroupEstablishesTheStateAndPublishesOnce)
{
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        Rf test({.localGroups = 2}, false);
        test.master().InitSelectedRfPathGroup(1);
        test.master().InitRfOn(on);
        EXPECT_TRUE(test.master().RfOnInitialized());
        EXPECT_THAT(test.selections(), ElementsAre(1u)) << "applied although unchanged";
        EXPECT_TRUE(test.system.localPath(1).Selected());
        EXPECT_FALSE(test.system.localPath(0).Selected());
        EXPECT_THAT(test.lastRequests(), ElementsAre(on));
        EXPECT_EQ(test.master().GetStateRfOperate(), on ? StateRfOperate::on : StateRfOperate::off);
        // Starting with RF off performs no unit operation, since the units count as off already.
        EXPECT_EQ(test.unitOps(), on ? kOn : Strings{});
        // Only the publishing half appears; before the start there is nothing to withdraw.
        EXPECT_THAT(test.system.hookCalls(), ElementsAre("setRfOn(true)", "biasCurrCalExecute(true)",
                                                         "selectRfPathGroup(true)", "activateMuteReady(true)"));
    }
}

// The start waits a limited time for a device that is configured but not ready. After 60 seconds
// it logs an error and continues, so a dead remote cannot keep the system from starting.
TEST(SystemMasterStart, ARepresentativeThatNeverBecomesReadyDelaysTheStartBySixtySeconds)
{
    Rf test({.localGroups = 1}, false);
    test.system.addRemote(4, 1, false);
    // Replaces real time, so the minute passes without the test waiting for it.
    ManualTime time;
    auto const before = time.now();
    LogLines logs;
    test.master().InitRfOn(false);
    EXPECT_GE(time.now() - before, 60s);
    // The upper limit makes sure that the wait ends at the deadline and is not repeated.
    EXPECT_LT(time.now() - before, 61s);
    EXPECT_THAT(logs.texts("error"), Contains("WaitForDevicesReady devices not ready -> timed out"));
    EXPECT_TRUE(test.master().RfOnInitialized()) << "the start goes on";
}

TEST(SystemMasterStart, ARepresentativeBecomingReadyDuringTheWaitEndsIt)
{
    Rf test({.localGroups = 1}, false);
    auto& late = test.system.addRemote(4, 1, false);
    // Only one of the two nodes is published here; the device becomes ready when the SetRfOn node
    // follows during the wait.
    late.OnPublishedSelection();
    ManualTime time;
    auto const before = time.now();
    // The remote node appears a second into the wait, published from the
    // waiting thread's own sleep: a thread watching the clock from outside
    // may see the stepped minute run out before it gets to publish.
    bool published = false;
    // This sleep replaces the one of the manual clock, so it has to advance the time itself, or
    // the wait would never progress. The flag limits the publishing to one time.
    setTestClockSleep([&](std::chrono::nanoseconds duration) {
        testClock().advance(duration);
        if (!published && time.now() - before >= 1s) {
            published = true;
            late.OnPublishedSetRfOn();
        }
    });
    LogLines logs;
    test.master().InitRfOn(false);
    // Restores the default sleep while the variables captured by reference still exist.
    setTestClockSleep({});
    EXPECT_TRUE(published);
    // The node appears after one second, so ending before two shows that the wait noticed it and
    // did not run to the timeout.
    EXPECT_LT(time.now() - before, 2s);
    EXPECT_THAT(logs.texts("info"), Contains("WaitForDevicesReady waiting for required deviceMasters"));
    EXPECT_THAT(logs.texts("error"), IsEmpty());
}

// A group change with RF on is done as off, select, on, so that no path is switched while it
// carries RF. The entries appear in that order, I230, I236, I229.
TEST(SystemMasterGroups, SelectingWhileOnSwitchesOffSelectsAndSwitchesOnWithTheNodesWithdrawn)
{
    Rf test({.localGroups = 2});
    test.master().SetRfOn(true);
    test.clear();
    EXPECT_TRUE(test.master().SelectRfPathGroup(1));
    EXPECT_THAT(test.system.customer.texts(), ElementsAre("I230", "I236 {\"group\":1}", "I229"));
    EXPECT_THAT(test.selections(), ElementsAre(1u));
    EXPECT_EQ(test.master().SelectedRfPathGroup(), 1u);
    EXPECT_TRUE(test.system.localPath(1).Selected());
    EXPECT_EQ(test.master().GetStateRfOperate(), StateRfOperate::on);
    // Exactly one withdrawal and one publication: the inner off and on must not publish the nodes
    // in between, or another request could get in halfway.
    EXPECT_THAT(test.system.hookCalls(),
                ElementsAre("setRfOn(false)", "biasCurrCalExecute(false)", "selectRfPathGroup(false)",
                            "activateMuteReady(false)", "setRfOn(true)", "biasCurrCalExecute(true)",
                            "selectRfPathGroup(true)", "activateMuteReady(true)"))
        << "withdrawn for the whole sequence";
}

// A remote device receives its own group number and the number in the system. Group 1 of the
// system is group 0 of device 2, hence (0, 1); when the local group 0 is selected it gets (-1, 0),
// where -1 stands for none of its groups.
TEST(SystemMasterGroups, EveryOtherDeviceIsToldThatNoneOfItsGroupsIsSelected)
{
    Rf test({.localGroups = 1, .remotes = {2}});
    EXPECT_TRUE(test.master().SelectRfPathGroup(1));
    EXPECT_THAT(test.system.remoteCalls.texts(), ElementsAre("2 SelectRfPathGroup(0, 1)"));
    EXPECT_FALSE(test.system.localPath(0).Selected());
    test.clear();
    EXPECT_TRUE(test.master().SelectRfPathGroup(0));
    EXPECT_THAT(test.system.remoteCalls.texts(), ElementsAre("2 SelectRfPathGroup(-1, 0)"));
    EXPECT_TRUE(test.system.localPath(0).Selected());
}

// Selecting the current group again succeeds without doing anything. A group out of range, here 2
// with the groups 0 and 1, and a selection during a switch-on are refused with an entry in the
// service logbook.
TEST(SystemMasterGroups, RefusedSelectionsChangeNothing)
{
    Rf test({.localGroups = 2});
    LogLines logs;
    EXPECT_TRUE(test.master().SelectRfPathGroup(0));
    EXPECT_THAT(logs.texts("info"), Contains("SelectRfPathGroupMutex systemMaster 0 -> no change"));
    EXPECT_FALSE(test.master().SelectRfPathGroup(2));
    EXPECT_THAT(test.system.service.texts(),
                ElementsAre("E \"SelectRfPathGroupMutex: group 2 out of range, is not < 2\""));
    EXPECT_THAT(test.selections(), IsEmpty());
    EXPECT_THAT(test.system.customer.texts(), IsEmpty());
    EXPECT_EQ(test.master().SelectedRfPathGroup(), 0u);

    test.clear();
    auto& log = test.system.device.log();
    // Holds the switch-on inside its first step, so the state stays onInProgress for as long as
    // the test needs it.
    log.latch(0, "onStep1");
    std::thread rfOn([&] { test.master().SetRfOn(true); });
    // Without this wait the selection could run before the switch-on has begun and would then be
    // accepted.
    ASSERT_TRUE(kx::testing::waitUntil([&] { return log.held(0, "onStep1") == 1; }));
    EXPECT_FALSE(test.master().SelectRfPathGroup(1));
    EXPECT_THAT(test.system.service.texts(),
                ElementsAre("E \"SelectRfPathGroupMutex group 1: not possible while rfOperate is onInProgress\""));
    // Must come before the join, as the thread cannot finish while the step is held.
    log.release(0, "onStep1");
    rfOn.join();
    EXPECT_EQ(test.master().SelectedRfPathGroup(), 0u);
}

// With a single group there is no choice to record, so the customer logbook stays empty, but
// listeners still get the selection at the start.
TEST(SystemMasterGroups, AOneGroupSystemWritesNoI236ButSignalsTheSelection)
{
    Rf test({.localGroups = 1}, false);
    test.master().InitRfOn(false);
    EXPECT_THAT(test.selections(), ElementsAre(0u));
    EXPECT_THAT(test.system.customer.texts(), IsEmpty());
}

TEST(SystemMasterGroups, ARemoteSelectionThatThrowsIsRefusedWithAnEntry)
{
    Rf test({.localGroups = 1, .remotes = {2}});
    test.system.remoteCalls.fail(2, "SelectRfPathGroup", "no route");
    EXPECT_FALSE(test.master().SelectRfPathGroup(1));
    EXPECT_THAT(test.system.service.texts(), ElementsAre("E \"SelectRfPathGroupMutex group 1 failed: no route\""));
    // Four withdrawn and four published; the failure must not leave them withdrawn.
    EXPECT_EQ(test.system.hookCalls().size(), 8u) << "the nodes are published again";
    // Lets the remote answer again; a lock still held after the exception would stop the next
    // selection.
    test.system.remoteCalls.script(2, "SelectRfPathGroup", {});
    EXPECT_TRUE(test.master().SelectRfPathGroup(0)) << "the lock was released";
}

// A calibration is refused while RF is on or the interlock is open, and fails if a unit or the
// logbook does. After a failure as after a success the state goes back to off; a refusal leaves it
// as it was.
TEST(SystemMasterCalibration, RefusalsFailureAndSuccess)
{
    struct Row
    {
        std::string what;
        std::function<void(Rf&)> setUp;
        bool result;
        Strings entries;
        StateRfOperate state;
        // Whether the unit's error line is set: a failed run sets it, a refusal does not.
        bool errorLine;
    };
    using S = StateRfOperate;
    // W103 and W102 are refusals before any work, so they are not errors of the unit. E100 covers
    // a unit that answers false and one that throws. If the logbook itself throws no entry can be
    // made, and the error line is then the remaining sign of the failure.
    std::vector<Row> const rows{
        {"success", [](Rf&) {}, true, {"I101"}, S::off, false},
        {"RF on", [](Rf& test) { test.master().SetRfOn(true); }, false, {"W103"}, S::on, false},
        {"interlock open", [](Rf& test) { test.system.device.unit0.setInterlockOpen(true); }, false, {"W102"},
         S::off, false},
        {"a unit fails", [](Rf& test) { test.system.device.log().answer(0, "execute", false); }, false, {"E100"},
         S::off, true},
        {"a unit throws", [](Rf& test) { test.system.device.log().fail(0, "execute", "board gone"); }, false,
         {"E100"}, S::off, true},
        {"the logbook throws",
         [](Rf& test) { test.system.customer.setThrower([] { throw std::runtime_error("logbook gone"); }); }, false,
         {}, S::off, true},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        Rf test;
        row.setUp(test);
        // Removes the entries and states of the preparation, such as the I229 of the row with RF
        // on; the scripted failures remain in force.
        test.clear();
        EXPECT_EQ(test.master().BiasCurrCalExecute(), row.result);
        EXPECT_EQ(test.system.customer.texts(), row.entries);
        EXPECT_EQ(test.master().GetStateRfOperate(), row.state);
        auto const calls = test.system.device.unit0.calls();
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "setErrorLine()") != calls.end(), row.errorLine);
        if (row.result) {
            EXPECT_THAT(test.emitted(), ElementsAre(S::biasCurrCal, S::off));
            EXPECT_THAT(test.system.device.log().operations(0), Contains("execute"));
        }
        // Holds for every row: the nodes are withdrawn before the refusal is decided, so a refusal
        // has to publish them again as well.
        EXPECT_EQ(test.system.hookCalls().size(), 8u) << "withdrawn and published again";
    }
}

// The check and the change to biasCurrCal have to be one step as seen by an RF-on request. If
// RF-on could slip in between, both would run on the same hardware.
TEST(SystemMasterCalibration, AnRfOnAtTheMomentOfTheCheckWaitsAndIsRefused)
{
    Rf test;
    auto& unit = test.system.device.unit0;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> inCheck{false};
    unit.setInterlockQuery([&] {
        // Exchange returns the old value, so only the first query, the one made by the
        // calibration, is held. Later queries pass and cannot block the test.
        if (!inCheck.exchange(true)) {
            released.wait();
        }
        return false;
    });
    // A second stop, after the check: it keeps the calibration running so that the refused RF-on
    // can be observed while the state is still biasCurrCal.
    test.system.device.log().latch(0, "preparePowerSupplies");
    std::atomic<bool> calibrated{false};
    std::thread calibration([&] { calibrated = test.master().BiasCurrCalExecute(); });
    ASSERT_TRUE(kx::testing::waitUntil([&] { return inCheck.load(); }));

    std::atomic<bool> rfOnDone{false};
    std::thread rfOn([&] {
        test.master().SetRfOn(true);
        rfOnDone = true;
    });
    // The request is signalled before it waits for the check, so this shows that the RF-on has
    // really arrived.
    ASSERT_TRUE(kx::testing::waitUntil([&] { return test.lastRequests().size() == 1; }));
    // The RF-on waits for the calibration's check (bounded: it must not
    // finish while the check holds).
    EXPECT_FALSE(kx::testing::waitUntil([&] { return rfOnDone.load(); }, 200ms));
    release.set_value();
    // Returns although the calibration is still held, so the RF-on was refused and did not wait
    // for the calibration to end.
    rfOn.join();
    EXPECT_EQ(test.master().GetStateRfOperate(), StateRfOperate::biasCurrCal);
    // Only now may the calibration finish; releasing it earlier could let the state reach off
    // before it is compared above.
    test.system.device.log().release(0, "preparePowerSupplies");
    calibration.join();
    EXPECT_TRUE(calibrated);
    EXPECT_THAT(test.unitOps(), Not(Contains("onStep1"))) << "exactly one of them ran";
    EXPECT_EQ(test.master().GetStateRfOperate(), StateRfOperate::off);
}

// The setting and the signalled type are two separate enumerations, and the test covers the
// translation of both values. The remote calls are compared in order; the local device is
// recognized by its own log line.
TEST(SystemMasterSampleType, TheSettingIsSignalledAndReachesEveryDevice)
{
    Rf test({.localGroups = 1, .remotes = {2}});
    std::vector<RfSampleType> emitted;
    test.master().Signals().rfSampleType.connect([&](RfSampleType type) { emitted.push_back(type); });
    LogLines logs;
    test.master().SetRfSampleType(RfSampleTypeSetting::reflected);
    test.master().SetRfSampleType(RfSampleTypeSetting::forward);
    EXPECT_THAT(emitted, ElementsAre(RfSampleType::reflected, RfSampleType::forward));
    EXPECT_THAT(logs.texts("info"), Contains("SetRfSampleType systemMaster 1(reflected)"));
    EXPECT_THAT(logs.texts("info"), Contains("SetRfSampleType deviceMaster.0 1(reflected)"));
    EXPECT_THAT(test.system.remoteCalls.texts(),
                ElementsAre("2 SetRfSampleType(reflected)", "2 SetRfSampleType(forward)"));
}

} // namespace
} // namespace businesslogic::vtx::test
