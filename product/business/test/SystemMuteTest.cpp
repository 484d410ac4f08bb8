// Mute ready of the system: the published state with the RF state, the
// software and hardware requests with the contact's lock, the pending
// hardware request and its retry, one activation at a time, and devices
// that fail or throw.

#include "system/SystemMute.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kit/LogLines.h"
#include "kit/TestSystem.h"
#include "kx/testing/Wait.h"
#include "system/SystemMaster.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::StateMuteReady;
using tarvel::vop::vtx::enums::StateRfOperate;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

/// A started system (RF off) of the local device and device 3, recording
/// the published mute state.
struct Muting
{
    // The slot is connected in the body, when mutex and states already exist. clearRecords()
    // empties the records of the TestSystem but not states, so a case that starts afresh midway
    // calls clearPublished() as well.
    Muting() : system({.localGroups = 1, .remotes = {3}})
    {
        master().Signals().muteReady.connect([this](StateMuteReady state) {
            // Some cases switch from a second thread, so the slot can run there; published() hands
            // out a copy made under the same lock.
            std::lock_guard lock(mutex);
            states.push_back(state);
        });
        master().InitRfOn(false);
        system.clearRecords();
    }

    SystemMaster& master() { return system.master(); }
    SystemMute& mute() { return master().GetMute(); }
    std::vector<StateMuteReady> published()
    {
        std::lock_guard lock(mutex);
        return states;
    }
    void clearPublished()
    {
        std::lock_guard lock(mutex);
        states.clear();
    }
    /// The device calls of mute ready: the local unit's and device 3's.
    std::vector<std::string> deviceCalls()
    {
        // The local calls come first and device 3's after them, whatever order they really ran in.
        // The local texts get their "0 " here, while the remote texts already carry the device
        // number.
        std::vector<std::string> calls;
        for (auto const& call : system.device.unit0.calls()) {
            if (call.starts_with("ActivateMuteReady")) {
                calls.push_back("0 " + call);
            }
        }
        for (auto const& call : system.remoteCalls.texts()) {
            if (call.find("ActivateMuteReady") != std::string::npos) {
                calls.push_back(call);
            }
        }
        return calls;
    }

    TestSystem system;
    std::mutex mutex;
    std::vector<StateMuteReady> states;
};

// With mute ready active, on is published while RF is on and requested in the other RF states
// passed here. Of the five published states the first comes from the activation, the next two from
// switching RF on and the last two from switching it off.
TEST(SystemMute, TheActiveStateFollowsTheRfStateWithoutANewActivation)
{
    Muting test;
    EXPECT_TRUE(test.master().ActivateMuteReady(true));
    EXPECT_THAT(test.deviceCalls(), ElementsAre("0 ActivateMuteReady(true)", "3 ActivateMuteReady(true)"));
    EXPECT_THAT(test.system.customer.texts(), ElementsAre("I125"));
    test.master().SetRfOn(true);
    ASSERT_EQ(test.master().GetStateRfOperate(), StateRfOperate::on);
    test.master().SetRfOn(false);
    // Each RF state change publishes the mute state again.
    EXPECT_THAT(test.published(), ElementsAre(StateMuteReady::requested, StateMuteReady::requested,
                                              StateMuteReady::on, StateMuteReady::requested,
                                              StateMuteReady::requested));
    // Nothing was cleared since the activation, so these two are its own calls to device 0 and
    // device 3.
    EXPECT_EQ(test.deviceCalls().size(), 2u) << "no new activation";

    test.system.clearRecords();
    test.clearPublished();
    LogLines logs;
    EXPECT_TRUE(test.master().ActivateMuteReady(true)) << "the same state again";
    EXPECT_THAT(test.deviceCalls(), IsEmpty());
    EXPECT_THAT(test.system.service.texts(), IsEmpty());
    EXPECT_THAT(test.published(), IsEmpty());
    // The early way out for an unchanged state has to end the activation too; a mark left behind
    // would make this call return false as cancelled.
    EXPECT_TRUE(test.master().ActivateMuteReady(true)) << "the running mark was cleared";

    EXPECT_TRUE(test.master().ActivateMuteReady(false));
    EXPECT_THAT(test.system.customer.texts(), ElementsAre("I126"));
    EXPECT_THAT(test.published(), ElementsAre(StateMuteReady::off));
}

TEST(SystemMute, SoftwareCannotDeactivateWhileTheContactRequestsIt)
{
    Muting test;
    // The contact's request takes effect at once because no RF switching is running.
    test.system.acbIn.SlotMuteEnableCont(true);
    EXPECT_TRUE(test.mute().MuteReady()) << "the contact activated it";
    EXPECT_THAT(test.system.service.texts(), ElementsAre("I \"SlotMuteEnableCont true\"", "I125"));
    test.system.clearRecords();

    // The refusal ends before the devices are called: the state stays and the warning is the
    // single entry.
    EXPECT_FALSE(test.master().ActivateMuteReady(false));
    EXPECT_TRUE(test.mute().MuteReady());
    EXPECT_THAT(test.system.service.texts(),
                ElementsAre("W \"ActivateMuteReadyBySw false -> but locked by Control-IF\""));
    EXPECT_THAT(test.deviceCalls(), IsEmpty());
    EXPECT_TRUE(test.master().ActivateMuteReady(true)) << "activating stays possible";
}

// A contact request that arrives while RF is switching is marked as pending, and the next
// Periodic() takes it up with the contact's state of that moment. For {true, false} the mark stays
// set after the release, yet the retry finds the contact off, so mute ready stays off and no entry
// is written.
TEST(SystemMute, AHardwareRequestDuringASwitchingWaitsForTheRetryWithTheContactsStateThen)
{
    struct Row
    {
        std::string what;
        std::vector<bool> contactDuringSwitching;
        bool muteReadyAfterRetry;
        std::vector<std::string> entries;
    };
    std::vector<Row> const rows{
        {"contact still active", {true}, true, {"I125"}},
        {"contact released again", {true, false}, false, {}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        Muting test;
        auto& log = test.system.device.log();
        // The latch holds SetRfOn inside device 0's onStep1, which keeps the RF state at
        // onInProgress. The switching therefore needs its own thread, and the contact may change
        // only after held() shows that the thread has arrived there.
        log.latch(0, "onStep1");
        std::thread rfOn([&] { test.master().SetRfOn(true); });
        ASSERT_TRUE(kx::testing::waitUntil([&] { return log.held(0, "onStep1") == 1; }));
        LogLines logs;
        for (bool contact : row.contactDuringSwitching) {
            test.system.acbIn.SlotMuteEnableCont(contact);
        }
        EXPECT_TRUE(test.mute().PendingByHw());
        EXPECT_FALSE(test.mute().MuteReady());
        EXPECT_THAT(logs.texts("info"),
                    Contains("CheckExecutableAndSet ActivateMuteReadyByHw true not executable because "
                             "rfOperate=onInProgress"));
        // The latch has to be released before join(), or join() would wait for ever.
        log.release(0, "onStep1");
        rfOn.join();
        ASSERT_EQ(test.master().GetStateRfOperate(), StateRfOperate::on);
        // Drops the entries of switching RF on, so that row.entries is compared with those of the
        // retry alone.
        test.system.customer.clear();

        test.master().Periodic();
        EXPECT_FALSE(test.mute().PendingByHw());
        EXPECT_EQ(test.mute().MuteReady(), row.muteReadyAfterRetry);
        EXPECT_EQ(test.system.customer.texts(), row.entries);
        test.master().Periodic();
        EXPECT_EQ(test.system.customer.texts(), row.entries) << "nothing pending any more";
    }
}

// The first activation is held in device 3's call, so the second meets a running one and returns
// false without waiting. The single remote call at the end shows that the cancelled activation
// never reached the device.
TEST(SystemMute, OfTwoActivationsAtOnceOneRunsAndTheOtherIsCancelled)
{
    Muting test;
    test.system.remoteCalls.latch(3, "ActivateMuteReady");
    std::atomic<bool> first{false};
    std::thread running([&] { first = test.master().ActivateMuteReady(true); });
    ASSERT_TRUE(kx::testing::waitUntil([&] { return test.system.remoteCalls.held(3, "ActivateMuteReady") == 1; }));
    LogLines logs;
    EXPECT_FALSE(test.master().ActivateMuteReady(true));
    EXPECT_THAT(logs.texts("info"), Contains("CheckExecutableAndSet ActivateMuteReadyBySw true cancelled -> "
                                             "previous call is still in progress"));
    test.system.remoteCalls.release(3, "ActivateMuteReady");
    running.join();
    EXPECT_TRUE(first);
    EXPECT_EQ(test.system.remoteCalls.callsOf("ActivateMuteReady").size(), 1u);
}

TEST(SystemMute, ADeviceThatDoesNotFollowIsReportedAndTheActivationFails)
{
    Muting test;
    test.system.remoteCalls.answer(3, "ActivateMuteReady", false);
    LogLines logs;
    // A false answer from one device makes the result false but undoes nothing: I125 is entered
    // before the warning for device 3 follows.
    EXPECT_FALSE(test.master().ActivateMuteReady(true));
    EXPECT_TRUE(test.mute().MuteReady()) << "the system state changes all the same";
    EXPECT_THAT(test.system.service.texts(),
                ElementsAre("I125", "W \"SetMuteReady true failed for deviceMaster.3\""));
    EXPECT_THAT(logs.texts("warning"), Contains("SetMuteReady true failed for deviceMaster.3"));
}

TEST(SystemMute, ADeviceCallThatThrowsLeavesNoActivationRunning)
{
    Muting test;
    test.system.remoteCalls.fail(3, "ActivateMuteReady", "remote process gone");
    // Unlike a false answer, an exception passes through to the caller and the state stays off.
    // The running mark must be cleared on this way out too, or the next call would be cancelled.
    EXPECT_THROW(test.master().ActivateMuteReady(true), std::runtime_error);
    EXPECT_FALSE(test.mute().MuteReady());
    test.system.remoteCalls.answer(3, "ActivateMuteReady", true);
    LogLines logs;
    EXPECT_TRUE(test.master().ActivateMuteReady(true));
    EXPECT_TRUE(test.mute().MuteReady());
    EXPECT_THAT(logs.texts("info"), Not(Contains(HasSubstr("cancelled"))));

    // The timer's retry survives a throwing device.
    EXPECT_TRUE(test.master().ActivateMuteReady(false));
    test.system.remoteCalls.fail(3, "ActivateMuteReady", "remote process gone");
    // Sets the RF state by hand instead of switching, so that the contact's request becomes
    // pending; going back to off makes it executable for the retry.
    test.master().RfOperateState(StateRfOperate::onInProgress);
    test.system.acbIn.SlotMuteEnableCont(true);
    ASSERT_TRUE(test.mute().PendingByHw());
    test.master().RfOperateState(StateRfOperate::off);
    // Periodic() catches what the retry throws and logs its text. The pending mark is cleared
    // although the retry failed.
    EXPECT_NO_THROW(test.master().Periodic());
    EXPECT_THAT(logs.texts("error"), Contains("Periodic systemMaster mute ready by pending HW failed: remote process gone"));
    EXPECT_FALSE(test.mute().PendingByHw());
}

} // namespace
} // namespace businesslogic::vtx::test
