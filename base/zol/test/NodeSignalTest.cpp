// The node notification signals on their own, with hooks the test plays
// the back end through.

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kx/testing/Wait.h"
#include "support/Helpers.h"
#include "support/Recorder.h"
#include "support/SpyClient.h"
#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/zol/NotifySignal.h"
#include "tarvel/zol/ValueNodeSignal.h"

using kx::commtest::messageOf;
using kx::commtest::Recorder;
using kx::commtest::SpyClient;
using tarvel::commframework::SubscriptionGuard;
using tarvel::zol::NotifySignal;
using tarvel::zol::ValueNodeSignal;
using ::testing::ElementsAre;

namespace {

// The exact text of the LogicError. It is expected for connecting and for emitting alike, and one
// test below also uses it to find out whether the signal is calling the current thread.
const std::string ownSignalRule = "a slot must not connect to, or write through, the signal that is calling it";

/// A spy client that runs `onUnsubscribe` at each unsubscription, as a Redis
/// client waits there for a callback under way.
class WaitingClient : public SpyClient
{
public:
    void unsubscribe(const Handle& handle) override
    {
        // Runs before the base class records the unsubscription. The check is needed because
        // calling an empty std::function throws.
        if (onUnsubscribe) {
            onUnsubscribe();
        }
        SpyClient::unsubscribe(handle);
    }

    std::function<void()> onUnsubscribe;
};

/// A back end of one channel: hooks subscribe there, deliver() plays a
/// notification, unsubscriptions are recorded. Single-threaded.
struct FakeBackend
{
    // Shared, because each SubscriptionGuard handed out by the hooks is given the client too.
    std::shared_ptr<WaitingClient> client = std::make_shared<WaitingClient>();
    // Counts calls of the subscribe hooks. It is not lowered by an unsubscription, so a value of 2
    // means that a signal subscribed, ended that and subscribed again.
    int subscriptions = 0;

    // The hook captures this and must not be called once the backend is gone. The guard it returns
    // is given the client, not the backend.
    NotifySignal::SubscribeHook notifyHook()
    {
        return [this](std::function<void()> callback) {
            ++subscriptions;
            // The notification's text is dropped, as a NotifySignal carries no value.
            const auto handle = client->subscribeChanged(
                "chan", [callback](const std::string&) { callback(); }, nullptr, false);
            return std::make_shared<SubscriptionGuard>(client, handle);
        };
    }

    ValueNodeSignal<int>::SubscribeHook valueHook()
    {
        return [this](std::function<void(int)> callback) {
            ++subscriptions;
            // The text is turned into the slot's value, so "3" arrives as 3. Text that is not a
            // number would make std::stoi throw out of the callback.
            const auto handle = client->subscribeChanged(
                "chan", [callback](const std::string& text) { callback(std::stoi(text)); }, nullptr, false);
            return std::make_shared<SubscriptionGuard>(client, handle);
        };
    }

    // The default text is for notify signals, whose hook ignores it. Value signals need a number
    // here.
    void deliver(const std::string& text = "0") { client->deliver("chan", text); }
};

} // namespace

TEST(NotifySignal, SubscribesOnceForAllSlotsAndAnewAfterDisconnectingThem)
{
    FakeBackend backend;
    NotifySignal signal;
    // Installing the hooks does not subscribe yet; that is left to the first connect.
    signal.setHooks(backend.notifyHook(), [] { return false; });
    EXPECT_EQ(backend.subscriptions, 0);

    Recorder events;
    // The first slot causes the subscription, and the next two share it. The second argument,
    // false, means that the slot is not called at once.
    signal.connect(events.event("a"), false);
    signal.connect(events.event("b"), false);
    signal.connect(events.event("c"), false);
    EXPECT_EQ(backend.subscriptions, 1);
    backend.deliver();
    EXPECT_THAT(events.all(), ElementsAre("a", "b", "c"));

    // Dropping the slots also ends the subscription, which is why the next delivery reaches nobody
    // and the following connect has to subscribe again.
    signal.disconnectAllSlots();
    EXPECT_THAT(backend.client->unsubscribed, ElementsAre("chan"));
    backend.deliver();
    EXPECT_EQ(events.size(), 3U);

    signal.connect(events.event("d"), false);
    EXPECT_EQ(backend.subscriptions, 2);
    backend.deliver();
    EXPECT_THAT(events.all(), ElementsAre("a", "b", "c", "d"));
}

TEST(NotifySignal, CallsALateSlotAtOnceOnlyWhenTheStateHolds)
{
    FakeBackend backend;
    bool available = false;
    NotifySignal signal;
    // The state is asked for at the time of each connect that wants an immediate call, so changing
    // the variable between two connects is enough.
    signal.setHooks(backend.notifyHook(), [&] { return available; });
    Recorder events;
    signal.connect(events.event("absent"), true);
    EXPECT_EQ(events.size(), 0U);
    available = true;
    signal.connect(events.event("present"), true);
    signal.connect(events.event("unasked"), false);
    EXPECT_THAT(events.all(), ElementsAre("present"));
    // A direct emission does not look at the state and calls the slots in the order of their
    // connection: absent, present, unasked. With the one immediate call before it, that makes four
    // events.
    signal();
    EXPECT_THAT(events.all(), ElementsAre("present", "absent", "present", "unasked"));
}

TEST(NotifySignal, ASlotThatThrowsAtItsFirstCallStaysConnected)
{
    FakeBackend backend;
    NotifySignal signal;
    signal.setHooks(backend.notifyHook(), [] { return true; });
    int calls = 0;
    signal.connect(
        [&] {
            // Throws just in the immediate call. The connect swallows the exception and keeps the
            // slot, so the delivery below brings the count to 2.
            if (++calls == 1) {
                throw std::runtime_error("first call");
            }
        },
        true);
    EXPECT_EQ(calls, 1);
    backend.deliver();
    EXPECT_EQ(calls, 2);

    // A failing availability hook is dropped the same way.
    NotifySignal failing;
    // Here the question about the state fails, not the slot. The immediate call is left out, but
    // the slot is connected and hears the next emission.
    failing.setHooks(backend.notifyHook(), []() -> bool { throw std::runtime_error("no answer"); });
    Recorder events;
    EXPECT_NO_THROW(failing.connect(events.event("later"), true));
    failing();
    EXPECT_THAT(events.all(), ElementsAre("later"));
}

TEST(NotifySignal, TheFirstConnectionNeedsASubscribeHook)
{
    NotifySignal signal;
    // With no subscribe hook set, the signal calls an empty std::function, and the exception
    // reaches the caller.
    EXPECT_THROW(signal.connect([] {}, false), std::bad_function_call);
    // Nothing half-made: with hooks the next connect subscribes.
    FakeBackend backend;
    signal.setHooks(backend.notifyHook(), {});
    // An immediate call is requested although there is no state hook; that is accepted. The count
    // of 1 shows that the failed attempt above was not taken for a subscription.
    signal.connect([] {}, true);
    EXPECT_EQ(backend.subscriptions, 1);
}

TEST(NotifySignal, ASlotCannotConnectToOrEmitTheSignalCallingItButMayEndIt)
{
    FakeBackend backend;
    NotifySignal signal;
    signal.setHooks(backend.notifyHook(), [] { return true; });
    std::vector<std::string> refused;
    // The state holds, so the slot already runs inside this connect. The ban on using the signal
    // from its own slot applies there as much as during an emission.
    signal.connect(
        [&] {
            refused.push_back(messageOf<tarvel::system::LogicError>([&] { signal.connect([] {}, false); }));
            refused.push_back(messageOf<tarvel::system::LogicError>([&] { signal(); }));
        },
        true);
    EXPECT_THAT(refused, ElementsAre(ownSignalRule, ownSignalRule));

    Recorder events;
    NotifySignal ending;
    ending.setHooks(backend.notifyHook(), {});
    // Ending the signal is allowed from within a slot. It takes effect in the running emission:
    // the second slot, next in line, is no longer called.
    ending.connect([&] { ending.disconnectAllSlots(); }, false);
    ending.connect(events.event("after the end"), false);
    ending();
    EXPECT_EQ(events.size(), 0U);
}

TEST(NotifySignal, ALateNotificationAfterTheSignalIsGoneIsHarmless)
{
    std::function<void()> backendCallback;
    int calls = 0;
    {
        NotifySignal signal;
        signal.setHooks(
            [&](std::function<void()> callback) {
                // The callback is kept beyond the signal's life, as a back end might do with a
                // notification already on its way. The null guard means that there is no
                // subscription to end.
                backendCallback = std::move(callback);
                return std::shared_ptr<SubscriptionGuard>();
            },
            {});
        signal.connect([&] { ++calls; }, false);
        backendCallback();
        EXPECT_EQ(calls, 1);
    }
    // The signal is destroyed by now. The callback must notice that instead of touching it, and
    // the count stays at 1.
    backendCallback();
    EXPECT_EQ(calls, 1);
}

TEST(ValueNodeSignal, ConnectsLazilyAndStaysObservingWithoutSlots)
{
    FakeBackend backend;
    ValueNodeSignal<int> signal;
    signal.setHooks(backend.valueHook(), [] { return 7; });
    EXPECT_EQ(backend.subscriptions, 0);
    std::vector<int> values;
    // Gets the current value 7 at once, then 3 from the delivery. The second slot skips the
    // immediate call and sees just the 3, as -3.
    auto first = signal.connect([&](const int& v) { values.push_back(v); }, true);
    auto second = signal.connect([&](const int& v) { values.push_back(-v); }, false);
    EXPECT_EQ(backend.subscriptions, 1);
    backend.deliver("3");
    EXPECT_THAT(values, ElementsAre(7, 3, -3));

    first.disconnect();
    second.disconnect();
    // Disconnecting the single slots has left the subscription in place, unlike
    // disconnectAllSlots() of a NotifySignal. The new slot therefore uses the old subscription,
    // and the delivered 4 arrives as 104.
    signal.connect([&](const int& v) { values.push_back(100 + v); }, false);
    EXPECT_EQ(backend.subscriptions, 1);
    backend.deliver("4");
    EXPECT_THAT(values, ElementsAre(7, 3, -3, 104));
}

TEST(ValueNodeSignal, AFailedImmediateCallLeavesAWorkingConnection)
{
    ValueNodeSignal<int> signal;
    // A value signal accepts a null subscribe hook, whereas a NotifySignal throws at its first
    // connect without one.
    signal.setHooks(nullptr, []() -> int { throw std::runtime_error("not published"); });
    std::vector<int> values;
    auto connection = signal.connect([&](const int& v) { values.push_back(v); }, true);
    EXPECT_TRUE(connection.connected());
    EXPECT_TRUE(values.empty());
    // Without a subscribe hook the node's own emissions still arrive.
    signal(5);
    EXPECT_THAT(values, ElementsAre(5));

    ValueNodeSignal<int> noHooks;
    // With no hooks there is no value to pass on, so the request for an immediate call is passed
    // over and the connection is still made.
    EXPECT_TRUE(noHooks.connect([&](const int& v) { values.push_back(v); }, true).connected());

    auto gone = std::make_shared<int>(0);
    // A slot tied to an object that is already gone when it gets connected. An immediate call
    // would have added 1001; the connect must neither make it nor throw. The slot connected after
    // it adds the plain 1.
    ValueNodeSignal<int>::slot_type tracked([&](const int& v) { values.push_back(1000 + v); });
    tracked.track_foreign(std::weak_ptr<int>(gone));
    gone.reset();
    ValueNodeSignal<int> withValue;
    withValue.setHooks(nullptr, [] { return 1; });
    EXPECT_NO_THROW(withValue.connect(tracked, true));
    withValue.connect([&](const int& v) { values.push_back(v); }, true);
    EXPECT_THAT(values, ElementsAre(5, 1));
}

TEST(ValueNodeSignal, ASlotCannotConnectToOrEmitTheSignalCallingIt)
{
    ValueNodeSignal<int> signal;
    signal.setHooks(nullptr, [] { return 1; });
    std::vector<std::string> refused;
    signal.connect(
        [&](const int&) {
            // True in the immediate call as well, since the slot runs while the signal is in use
            // by this thread. After the connect has returned it is false again.
            EXPECT_TRUE(signal.callingThisThread());
            refused.push_back(messageOf<tarvel::system::LogicError>([&] { signal.connect([](const int&) {}, false); }));
            refused.push_back(messageOf<tarvel::system::LogicError>([&] { signal(2); }));
        },
        true);
    EXPECT_THAT(refused, ElementsAre(ownSignalRule, ownSignalRule));
    EXPECT_FALSE(signal.callingThisThread());
}

TEST(ValueNodeSignal, AChangeDuringAConnectArrivesAfterTheImmediateCall)
{
    // Set inside connect on one thread and called on another. The wait for inImmediateCall makes
    // sure that it has been assigned before it is used, as the subscription comes before the
    // immediate call.
    std::function<void(int)> backendCallback;
    ValueNodeSignal<int> signal;
    signal.setHooks(
        [&](std::function<void(int)> callback) {
            backendCallback = std::move(callback);
            return std::shared_ptr<SubscriptionGuard>();
        },
        [] { return 1; });

    Recorder order;
    kx::commtest::Latch slowSlot;
    std::atomic<bool> inImmediateCall{false};
    // Needs a thread of its own, because the immediate call blocks this connect until the latch is
    // opened.
    std::thread connecting([&] {
        signal.connect(
            [&](const int& v) {
                order.add("slot " + std::to_string(v));
                inImmediateCall = true;
                if (v == 1) {
                    slowSlot.wait();
                }
            },
            true);
    });
    ASSERT_TRUE(kx::testing::waitUntil([&] { return inImmediateCall.load(); }));
    std::thread delivering([&] {
        // Noted before the callback is called, since that call may have to wait until the connect
        // is through. The main thread opens the latch once it has seen this entry.
        order.add("change sent");
        backendCallback(2);
    });
    ASSERT_TRUE(order.waitFor("change sent"));
    slowSlot.open();
    connecting.join();
    delivering.join();
    // The current value 1 comes first and the change to 2 last, so the slot ends on the newer
    // value.
    EXPECT_THAT(order.all(), ElementsAre("slot 1", "change sent", "slot 2"));
}

TEST(ValueNodeSignal, TeardownEndsTheSubscriptionAndSilencesTheSlots)
{
    FakeBackend backend;
    std::vector<int> values;
    {
        ValueNodeSignal<int> signal;
        signal.setHooks(backend.valueHook(), {});
        signal.connect([&](const int& v) { values.push_back(v); }, false);
        backend.deliver("1");
    }
    // Leaving the block has ended the subscription without an explicit call, and the 2 delivered
    // next reaches no slot.
    EXPECT_THAT(backend.client->unsubscribed, ElementsAre("chan"));
    backend.deliver("2");
    EXPECT_THAT(values, ElementsAre(1));
}

TEST(NodeSignals, EndTheirSubscriptionOutsideTheSignalMutex)
{
    // Ending a subscription waits for its callback under way, which may be
    // waiting for the signal's mutex: the mutex must be free by then, also
    // when a slot tears its own signal down.
    FakeBackend backend;
    std::vector<std::string> heldAtUnsubscribe;
    {
        ValueNodeSignal<int> signal;
        signal.setHooks(backend.valueHook(), {});
        // Runs in the middle of an unsubscription and notes whether this thread is still inside
        // the signal at that point, which would mean a held mutex.
        backend.client->onUnsubscribe = [&] {
            heldAtUnsubscribe.push_back(signal.callingThisThread() ? "held" : "free");
        };
        signal.connect(
            [&](const int& v) {
                if (v == 2) {
                    // teardown() called by the signal's own slot returns without ending the
                    // subscription there, so "slot done" is noted first. The unsubscription
                    // follows when the mutex has been released, hence "free".
                    signal.teardown();
                    heldAtUnsubscribe.push_back("slot done");
                }
            },
            false);
        signal(2);
        // Subscribes anew, so that leaving the block ends a second subscription. That accounts for
        // the second "free".
        signal.connect([](const int&) {}, false);
    }
    EXPECT_THAT(heldAtUnsubscribe, ElementsAre("slot done", "free", "free"));

    heldAtUnsubscribe.clear();
    {
        NotifySignal signal;
        signal.setHooks(backend.notifyHook(), {});
        backend.client->onUnsubscribe = [&] {
            // Finds out by emitting: from inside the signal this is refused with the known text,
            // otherwise it goes through. The slots are already disconnected at that point, so the
            // trial emission does not run them.
            const bool held = messageOf<tarvel::system::LogicError>([&] { signal(); }) == ownSignalRule;
            heldAtUnsubscribe.push_back(held ? "held" : "free");
        };
        signal.connect(
            [&] {
                signal.disconnectAllSlots();
                heldAtUnsubscribe.push_back("slot done");
            },
            false);
        // The slot runs from the subscription's own callback here, not from a direct emission, so
        // the signal is ended while its notification is being delivered.
        backend.deliver();
        signal.connect([] {}, false);
        // The probe above emits the signal, which must not happen while the signal is being
        // destroyed. It is replaced by a hook that leaves the signal alone.
        backend.client->onUnsubscribe = [&] { heldAtUnsubscribe.push_back("at destruction"); };
    }
    EXPECT_THAT(heldAtUnsubscribe, ElementsAre("slot done", "free", "at destruction"));
}
