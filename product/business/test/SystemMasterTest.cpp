// The system master's structure: its devices and their readiness, Init's
// lists, the logbook routing into the customer and service logbooks, the
// publish hooks and their brackets, the probe readings, the ACB inputs'
// way to it, and the system states over the devices.

#include "system/SystemMaster.h"

#include <atomic>
#include <functional>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "StatesSignals.h"
#include "device/DeviceMaster.h"
#include "device/DeviceMasterReq.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/LogLines.h"
#include "kit/SystemMasterAccess.h"
#include "kit/TestSystem.h"
#include "kit/UnitCallLog.h"
#include "kx/testing/Wait.h"
#include "lgb/Entry.h"
#include "lgb/code/Codes.h"
#include "system/SystemMute.h"
#include "system/SystemStates.h"
#include "tarvel/system/Exception.h"
#include "unit/hw/IAcbSystemMaster.h"

namespace businesslogic::vtx::test {

namespace {

using tarvel::vop::common::Tristate;
using tarvel::vop::vtx::enums::RfSampleTypeSetting;
using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::structs::DeviceAndNumber;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Groups = std::vector<DeviceAndNumber>;

// Builds one entry of the group and path lists: the device number first, then the group or path
// number within that device, so dn(3, 4) is number 4 on device 3. The local device has number 0.
DeviceAndNumber dn(unsigned device, unsigned number)
{
    return DeviceAndNumber{.device = device, .number = number};
}

// Because it is marked noreturn, a lambda with a declared result type can end in this call without
// a return statement, as the failing probe reader further down does. The tests expect the message
// alone, without a prefix, wherever the exception's text is passed on.
[[noreturn]] void throwPlatform(std::string const& message)
{
    TARVEL_THROW(tarvel::system::RuntimeError, message);
}

// Device() looks up by device number, not by position: device 5 stands third in the list. The
// closing exact match on the warnings also proves that the two successful lookups log no warning
// and that the missing one is reported once.
TEST(SystemMasterDevices, RepresentativesFollowTheLocalDeviceInCreationOrder)
{
    TestSystem system;
    auto& master = system.master();
    LogLines logs;
    auto& two = master.DeviceMasterReqCreate(2);
    auto& five = master.DeviceMasterReqCreate(5);
    EXPECT_THAT(master.Devices(), ElementsAre(&system.local(), &two, &five));
    EXPECT_THAT(logs.texts("info"), Contains("DeviceMasterReqCreate in SystemMaster: 5"));
    EXPECT_EQ(master.Device(5), &five);
    EXPECT_EQ(master.Device(0), &system.local());
    EXPECT_EQ(master.Device(7), nullptr);
    EXPECT_THAT(logs.texts("warning"), ElementsAre("Device deviceMaster.7 !found, returning 'nullptr'"));
}

// Readiness needs four calls here, two for each representative, and their order does not matter:
// device 2 reports its selection first, device 5 reports it last. After three of the four the
// system is still not ready.
TEST(SystemMasterDevices, AreReadyOnceBothRemoteNodesOfEveryRepresentativeArePublished)
{
    TestSystem system;
    auto& master = system.master();
    EXPECT_TRUE(master.DevicesReady()) << "the local device alone";
    auto& two = system.addRemote(2, 1, false);
    auto& five = system.addRemote(5, 1, false);
    EXPECT_FALSE(master.DevicesReady());
    two.OnPublishedSelection();
    two.OnPublishedSetRfOn();
    five.OnPublishedSetRfOn();
    EXPECT_FALSE(master.DevicesReady());
    five.OnPublishedSelection();
    EXPECT_TRUE(master.DevicesReady());

    // A null entry in the device list neither crashes the check nor holds back readiness; it is
    // passed over with one warning per check.
    SystemMasterAccess::addNullDevice(master);
    LogLines logs;
    EXPECT_TRUE(master.DevicesReady());
    EXPECT_THAT(logs.texts("warning"), ElementsAre("DevicesReady device skipped (nullptr)"));
}

TEST(SystemMasterInit, AOneDeviceSystemListsItsOwnGroupsAndPaths)
{
    TestSystem system({.localGroups = 3, .init = false});
    auto& master = system.master();
    std::vector<Groups> groups;
    std::vector<Groups> paths;
    std::vector<StateRfOperate> states;
    // The handlers are connected before Init because the lists are emitted during it. Each signal
    // appends to a vector, so the exact matches below also prove that Init emits each list once
    // and complete, not once per group.
    master.Signals().presentRfPathGroups.connect([&](Groups const& value) { groups.push_back(value); });
    master.Signals().presentRfPaths.connect([&](Groups const& value) { paths.push_back(value); });
    master.Signals().rfOperate.connect([&](StateRfOperate state) { states.push_back(state); });
    // With three groups the valid selections are 0 to 2. The value is stored without a range check
    // here; Init, which knows the group list, replaces 7 with 0.
    master.InitSelectedRfPathGroup(7);
    LogLines logs;
    master.Init();

    EXPECT_THAT(groups, ElementsAre(Groups{dn(0, 0), dn(0, 1), dn(0, 2)}));
    EXPECT_EQ(master.PresentRfPathGroups(), (Groups{dn(0, 0), dn(0, 1), dn(0, 2)}));
    EXPECT_THAT(paths, ElementsAre(Groups{dn(0, 0), dn(0, 1), dn(0, 2)}));
    EXPECT_THAT(states, ElementsAre(StateRfOperate::off)) << "emitted although the state did not change";
    EXPECT_EQ(master.SelectedRfPathGroup(), 0u) << "a stored selection beyond the groups is set to 0";
    EXPECT_THAT(logs.texts("error"), IsEmpty()) << "silently";
    EXPECT_THAT(logs.texts("warning"), IsEmpty());
    EXPECT_THAT(system.acbOutFunctions.calls(),
                ElementsAre("GlobalExceptionReset(true)", "GlobalExceptionReset(false)"))
        << "the error line is reset first";
}

// Groups and paths are counted separately: device 3 brings one group but two paths, so its extra
// path 4 appears as dn(3, 4) in the path list and leaves the group list at three entries.
TEST(SystemMasterInit, RepresentativesAddTheirGroupsAndPathsAfterTheLocalDevice)
{
    TestSystem system({.localGroups = 2, .remotes = {3}, .init = false});
    auto& master = system.master();
    // The path has to exist before Init, which gathers the lists.
    system.remote(3).PathCreate(4);
    std::vector<Groups> paths;
    master.Signals().presentRfPaths.connect([&](Groups const& value) { paths.push_back(value); });
    master.Init();
    EXPECT_EQ(master.PresentRfPathGroups(), (Groups{dn(0, 0), dn(0, 1), dn(3, 0)}));
    EXPECT_THAT(paths, ElementsAre(Groups{dn(0, 0), dn(0, 1), dn(3, 0), dn(3, 4)}));

    // Every device approves a path selection until the external switches
    // take part.
    auto* path = system.remote(3).PathsBase().get(4);
    // Stops the test here if the path was not found, since the next line dereferences the pointer.
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->Select(true));
}

// 2 is the highest valid index for three groups, so this guards the upper edge of the range check
// that resets a larger value to 0.
TEST(SystemMasterInit, AStoredSelectionWithinTheGroupsIsKept)
{
    TestSystem system({.localGroups = 3, .init = false});
    system.master().InitSelectedRfPathGroup(2);
    system.master().Init();
    EXPECT_EQ(system.master().SelectedRfPathGroup(), 2u);
}

TEST(SystemMasterLogbook, EachEntryReachesTheLogbooksItBelongsTo)
{
    // The two vectors are compared as whole lists, so an empty one claims that nothing at all
    // reached that logbook. An entry's text is its code, then the device if it has one, then the
    // parameters or the quoted description.
    struct Row
    {
        std::string what;
        std::function<void(SystemMaster&)> write;
        std::vector<std::string> customer;
        std::vector<std::string> service;
    };
    std::vector<Row> const rows{
        {"service-only with a description",
         [](SystemMaster& m) { m.LgbSystemService(lgb::code::WService(), "check off"); },
         {},
         {"W \"check off\""}},
        {"info entry", [](SystemMaster& m) { m.LgbSystem(lgb::code::I229(), ""); }, {"I229"}, {"I229"}},
        {"coded entry with parameters",
         [](SystemMaster& m) { m.LgbSystem(lgb::code::I236(), "{\"group\":1}"); },
         {"I236 {\"group\":1}"},
         {"I236 {\"group\":1}"}},
        {"local device", [](SystemMaster& m) { m.LgbDeviceLocal(lgb::code::I206(), ""); }, {"I206 device=0"},
         {"I206 device=0"}},
        {"local device, service-only",
         [](SystemMaster& m) { m.LgbDeviceLocalService(lgb::code::IService(), "x"); },
         {},
         {"I device=0 \"x\""}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        // A new system for each row keeps the entries of earlier rows out of the exact
        // comparisons.
        TestSystem system;
        row.write(system.master());
        EXPECT_EQ(system.customer.texts(), row.customer);
        EXPECT_EQ(system.service.texts(), row.service);
    }
}

TEST(SystemMasterLogbook, AServiceOnlyEntryWithoutDescriptionIsRefusedWithItsWholeForm)
{
    TestSystem system;
    LogLines logs;
    system.master().LgbSystemService(lgb::code::IService(), "");
    EXPECT_EQ(system.customer.count(), 0u);
    EXPECT_EQ(system.service.count(), 0u);
    auto const errors = logs.texts("error");
    ASSERT_EQ(errors.size(), 1u) << logs.output();
    // The pattern must match the whole line. It is a pattern because the times vary between runs;
    // the time since the epoch must start with a digit from 1 to 9 and so cannot be zero. Unit and
    // device are -1 because a system entry belongs to neither, and the two blanks after
    // "description:" enclose the empty text.
    EXPECT_TRUE(std::regex_match(
        errors[0], std::regex("AddLogbookEntryService service only with empty description: value: type: I - code: 0 - "
                              "description:  - details: unit: -1 - device: -1 - params:  - generation: VTx930 - "
                              "timestamp: sinceEpochInNs: [1-9][0-9]* - sinceStartUpInNs: [0-9]+ - "
                              "localTimeOffset: .*")))
        << errors[0];
}

TEST(SystemMasterLogbook, AMissingOrFailingWriterLosesOnlyItsOwnEntries)
{
    {
        TestSystem system;
        // An empty function takes the customer writer away. The entry still reaches the service
        // logbook, and the loss is logged as an error instead of being thrown at the caller.
        system.master().SetFuncLogbookCustomer({});
        LogLines logs;
        system.master().LgbSystem(lgb::code::I230(), "");
        EXPECT_THAT(system.service.texts(), ElementsAre("I230"));
        EXPECT_THAT(logs.texts("error"), ElementsAre("Output AddLogbookEntryCustomer -> but not connected!"));
    }
    {
        TestSystem system;
        // Here the writer is connected but throws. The exception is caught around this one output,
        // so its message ends up in the error line and the service output is still executed.
        system.customer.setThrower([] { throwPlatform("customer logbook gone"); });
        LogLines logs;
        system.master().LgbSystem(lgb::code::I230(), "");
        EXPECT_THAT(system.service.texts(), ElementsAre("I230")) << "the caller went on";
        EXPECT_THAT(logs.texts("error"), ElementsAre("Exec AddLogbookEntryCustomer: customer logbook gone"));
        EXPECT_THAT(logs.texts("debug"), Contains("src/helper/Out:Output AddLogbookEntryService"));
    }
}

TEST(SystemMasterLogbook, InitLogbookRoutesEveryDevicesEntriesAndWritesI20)
{
    TestSystem system({.remotes = {4}});
    auto& master = system.master();
    // Empties the records so that the exact match after InitLogbook sees just what that call
    // writes.
    system.clearRecords();
    master.InitLogbook();
    EXPECT_THAT(system.customer.texts(), ElementsAre("I20"));

    system.device.unit0.AddLogbookEntry(lgb::code::I230(), "");
    system.remote(4).AddLogbookEntry(lgb::Entry(lgb::code::W19()));
    auto const texts = system.service.texts();
    // The three entries are the one from InitLogbook at index 0, which is not compared here, then
    // the unit's and device 4's. The size is asserted first because the following lines index into
    // the vector.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_THAT(texts[1], HasSubstr("I230 device=0"));
    EXPECT_EQ(texts[2], "W19 device=4");
}

// The local device outlives the system master and can still be asked to write. It must then notice
// that its logbook target is gone and log an error, not call into a destroyed object.
TEST(SystemMasterLogbook, ADestroyedSystemMasterIsNoLongerTheLocalDevicesLogbook)
{
    TestSystem system;
    system.device.business.GetSystemMaster().reset();
    LogLines logs;
    system.local().AddLogbookEntry(lgb::Entry(lgb::code::I229()));
    EXPECT_EQ(system.service.count(), 0u);
    EXPECT_THAT(logs.texts("error"), Contains(HasSubstr("AddLogbookEntry deviceMaster.0: disconnected")));
}

// The full order is setRfOn, biasCurrCalExecute, selectRfPathGroup, activateMuteReady. Taking out
// the first and third leaves the other two in that order, and the unset ones are skipped without a
// call.
TEST(SystemMasterPublish, CallsTheHooksThatAreSetInTheirOrder)
{
    TestSystem system;
    auto& master = system.master();
    master.SetFuncPublishSetRfOn({});
    master.SetFuncPublishSelectRfPathGroup({});
    master.Publish(false);
    EXPECT_THAT(system.hookCalls(), ElementsAre("biasCurrCalExecute(false)", "activateMuteReady(false)"));
}

TEST(SystemMasterPublish, AThrowingHookIsLoggedAndTheOthersStillRun)
{
    TestSystem system;
    auto& master = system.master();
    // The throwing hook stands second in the order, so the two behind it run only if the exception
    // is caught for each hook and not around the whole round. It throws a plain standard exception
    // rather than the platform's own type.
    master.SetFuncPublishBiasCurrCalExecute([](bool) { throw std::runtime_error("adapter gone"); });
    LogLines logs;
    master.Publish(true);
    EXPECT_THAT(system.hookCalls(), ElementsAre("setRfOn(true)", "selectRfPathGroup(true)", "activateMuteReady(true)"));
    EXPECT_THAT(logs.texts("error"), ElementsAre("Publish systemMaster biasCurrCalExecute true failed: adapter gone"));
}

// An outer bracket publishes false to the hooks when it opens and true when it closes; one opened
// inside it publishes nothing at either end. Until InitRfOn has run, even an outer bracket stays
// silent.
TEST(SystemMasterPublish, NoBracketPublishesBeforeInitRfOnAndNestedOnesOnlyAtTheOuterEnd)
{
    TestSystem system;
    auto& master = system.master();
    {
        SystemMaster::Unpub outer(master);
        SystemMaster::Unpub inner(master);
    }
    EXPECT_THAT(system.hookCalls(), IsEmpty()) << "before InitRfOn the nodes are not published";

    // Just the round with true is recorded: nothing was published before, so there is nothing to
    // withdraw when InitRfOn begins.
    master.InitRfOn(false);
    EXPECT_THAT(system.hookCalls(), ElementsAre("setRfOn(true)", "biasCurrCalExecute(true)", "selectRfPathGroup(true)",
                                                "activateMuteReady(true)"))
        << "once, at the end of InitRfOn";
    system.clearRecords();

    // RF switching holds a bracket for its whole sequence; a hardware mute
    // request meanwhile is refused in a bracket of its own.
    auto& log = system.device.log();
    // The latch must be set before the thread starts, or the sequence could run through
    // unobserved. SetRfOn runs in its own thread because it blocks at the latch, while this thread
    // makes the mute request with the outer bracket still open.
    log.latch(0, "onStep1");
    std::thread rfOn([&] { master.SetRfOn(true); });
    ASSERT_TRUE(kx::testing::waitUntil([&] { return log.held(0, "onStep1") == 1; }));
    master.ActivateMuteReadyByHw(true);
    EXPECT_TRUE(master.GetMute().PendingByHw());
    EXPECT_THAT(system.hookCalls(), ElementsAre("setRfOn(false)", "biasCurrCalExecute(false)",
                                                "selectRfPathGroup(false)", "activateMuteReady(false)"))
        << "the inner bracket's end publishes nothing";
    // The release has to come before the join, which would otherwise wait forever for a thread
    // held at the latch.
    log.release(0, "onStep1");
    rfOn.join();
    EXPECT_EQ(master.GetStateRfOperate(), StateRfOperate::on);
    // Eight calls in total: one round with false when switching began and one with true after it
    // ended. A further round in between would mean that the mute request's bracket had published.
    EXPECT_THAT(system.hookCalls(),
                ElementsAre("setRfOn(false)", "biasCurrCalExecute(false)", "selectRfPathGroup(false)",
                            "activateMuteReady(false)", "setRfOn(true)", "biasCurrCalExecute(true)",
                            "selectRfPathGroup(true)", "activateMuteReady(true)"));
}

TEST(SystemMasterProbes, TheSelectedGroupsDeviceIsRead)
{
    TestSystem system({.localGroups = 1, .remotes = {5}});
    auto& master = system.master();
    // The selection is an index into the system's group list, here dn(0, 0) and dn(5, 0). Index 1
    // therefore leads to device 5, which is asked for its own group 0, as the recorded calls show.
    master.InitSelectedRfPathGroup(1);
    auto const fwd = master.PdFwdProbeMvGet();
    EXPECT_EQ(fwd.value, 500.0) << "device 5's group 0";
    EXPECT_EQ(fwd.errorMessage, "");
    EXPECT_EQ(master.PdRflProbeMvGet().value, 1000.0);
    EXPECT_THAT(system.remoteCalls.texts(), ElementsAre("5 PdFwdProbeMvGet(0)", "5 PdRflProbeMvGet(0)"));
}

TEST(SystemMasterProbes, AFailedReadingIsZeroWithItsReason)
{
    TestSystem system;
    auto& master = system.master();
    auto reader = [](DeviceMasterBase& device, unsigned group) { return device.PdFwdProbeMvGet(group); };
    // The rows share one system, so each must bring its own group list and selection and may not
    // rely on what the previous row left behind.
    struct Row
    {
        std::string what;
        Groups groups;
        unsigned selected;
        SystemMaster::ProbeReader reader;
        std::string error;
    };
    // In the third row index 1 gives dn(5, 1), but there is no device 5, so the device lookup
    // fails. In the last row two groups allow the indexes 0 and 1, so 2 fails at the range check
    // before any device is looked up.
    std::vector<Row> const rows{
        {"empty reader", {dn(0, 0)}, 0, {}, "parameter 'func' is EMPTY"},
        {"platform exception", {dn(0, 0)}, 0,
         [](DeviceMasterBase&, unsigned) -> double { throwPlatform("probe unreachable"); }, "probe unreachable"},
        {"no device master for the group", {dn(0, 0), dn(5, 1)}, 1, reader,
         "'device5', specified by 'selectedRfPathGroup' (1), doesn't exit"},
        {"selection beyond the groups", {dn(0, 0), dn(0, 1)}, 2, reader,
         "'selectedRfPathGroup' (2) out of range, is not < 2"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        // Puts the list in place directly, without Init, so a group can name a device that the
        // system does not have.
        SystemMasterAccess::presentGroups(master, row.groups);
        master.InitSelectedRfPathGroup(row.selected);
        auto const result = master.PdProbeMvGet_(row.reader);
        EXPECT_EQ(result.value, 0.0);
        EXPECT_EQ(result.errorMessage, row.error);
    }
}

TEST(SystemMasterProbes, TheSampleTypeTextIsItsNumberAndName)
{
    EXPECT_EQ(SystemMaster::RfSampleTypeStr(RfSampleTypeSetting::reflected), "1(reflected)");
    EXPECT_EQ(SystemMaster::RfSampleTypeStr(RfSampleTypeSetting::forward), "0(forward)");
}

// The lookup reflects the current state on each call and returns null before creation and again
// after the reset. Its result therefore has to be checked each time and not kept beyond the life
// of the system master.
TEST(SystemMasterAcb, TheInputsFindTheBusinesssSystemMasterOnlyWhileItHoldsOne)
{
    TestDevice device;
    EXPECT_EQ(acbSystemMasterOf(device.business), nullptr);
    SystemMaster& master = device.business.CreateSystemMaster();
    EXPECT_EQ(acbSystemMasterOf(device.business), &master);
    device.business.GetSystemMaster().reset();
    EXPECT_EQ(acbSystemMasterOf(device.business), nullptr);
}

TEST(SystemStates, FollowTheDevicesListedAtInit)
{
    // The record is declared before the states that report into it, so it is destroyed after them.
    StatesSignals record;
    SystemStates states("systemMaster", record);
    DeviceMasterReq local(0);
    DeviceMasterReq later(1);
    // Set before InitWithDevices, so the check after it proves that a device's present state is
    // taken over at once and not just on its next change.
    local.States().sumState = Tristate::okay;
    LogLines logs;
    states.InitWithDevices({&local, nullptr});
    EXPECT_THAT(logs.texts("warning"), ElementsAre("InitWithDevices device skipped (nullptr)"));
    EXPECT_EQ(record.sumState.value(), Tristate::okay) << "one device: follows it";

    struct Row
    {
        std::optional<Tristate> device;
        Tristate system;
    };
    // With one device, okay stays okay, while a warning or a state not yet known counts as a fault
    // for the system. The okay row between the faults also shows that the system state recovers.
    for (auto const& row : {Row{Tristate::warning, Tristate::fault}, Row{std::nullopt, Tristate::fault},
                            Row{Tristate::okay, Tristate::okay}, Row{Tristate::fault, Tristate::fault}}) {
        local.States().sumState = row.device;
        EXPECT_EQ(record.sumState.value(), row.system);
    }
    // The listed device is set to okay first, so that a fault from the other one would show if it
    // were counted.
    local.States().sumState = Tristate::okay;
    later.States().sumState = Tristate::fault;
    EXPECT_EQ(record.sumState.value(), Tristate::okay) << "a device added later does not count";

    local.States().hwConfigValid = false;
    EXPECT_EQ(record.hwConfigValid.value(), false);
}

} // namespace
} // namespace businesslogic::vtx::test
