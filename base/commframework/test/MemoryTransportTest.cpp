// The in-memory transport: creation of the kinds, contexts and stores.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/Helpers.h"
#include "support/Recorder.h"
#include "tarvel/commframework/BackendInfo.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/commframework/Transporters.h"

using namespace tarvel::commframework;
using kx::commtest::messageOf;
using kx::commtest::Recorder;
using Texts = std::vector<std::string>;

namespace {

// Checks transports straight from createTransporter: which thread runs queued work, how contexts
// are kept by name, and what their stores return for reads, writes, subscriptions and publishing.
// The threaded kind hands jobs to workers, so its tests wait for results and finish with
// stopAndJoin. The store tests use the synchronous kind, where callbacks have run by the time a
// call returns and recorded events can be compared at once.
std::string currentThreadName()
{
    // Linux limits a thread name to 15 characters and a terminator, which "ioServiceWorker" fills
    // exactly. Zeroing the buffer gives an empty string if the name cannot be read.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

/// The main client of a synchronous transport's local context: every
/// callback runs at once, so the store can be checked step by step.
class MemoryStore : public ::testing::Test
{
protected:
    // The three members are initialised in the order of declaration and each is made from the one
    // before, so they must not be reordered. A new fixture is built for each test, so keys and
    // subscription ids start afresh.
    std::shared_ptr<ITransport> transport = createTransporter(Transporters::memorySynchronous, {}, 0);
    std::shared_ptr<TransportContext> context = transport->createTransportContext("127.0.0.1");
    std::shared_ptr<IBackendClient> client = context->backendClient;
};

} // namespace

// An unsupported value is refused by an exception, not by returning a null transport.
TEST(CreateTransporter, RefusesAnUnknownKind)
{
    EXPECT_EQ(messageOf<tarvel::system::LogicError>(
                  [] { createTransporter(static_cast<Transporters>(4), {}, 1); }),
              "unsupported transporter type");
}

TEST(CreateTransporter, SynchronousKindRunsWorkOnTheCallingThread)
{
    std::atomic<int> protectorCalls{0};
    const auto transport = createTransporter(
        Transporters::memorySynchronous, [&](std::function<void()> loop) { ++protectorCalls, loop(); }, 8);
    std::thread::id ranOn;
    transport->queueWork([&] { ranOn = std::this_thread::get_id(); });
    // A default-constructed id belongs to no thread, so this also fails if the job has not run by
    // the time queueWork() returns.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // An empty function is refused with the exception that calling it would give.
    EXPECT_THROW(transport->queueWork(nullptr), std::bad_function_call);
    EXPECT_EQ(protectorCalls, 0);
}

TEST(CreateTransporter, ThreadedKindRunsWorkOnItsWorkers)
{
    const auto transport = createTransporter(Transporters::memory, {}, 2);
    Recorder ranOn;
    transport->queueWork([&] { ranOn.add(currentThreadName()); });
    // The job runs on another thread, so its entry has to be waited for before it is read.
    ASSERT_TRUE(ranOn.waitForCount(1));
    EXPECT_EQ(ranOn.all(), (Texts{"ioServiceWorker"}));
    // Refused on the caller's thread: on a worker it would end the worker.
    EXPECT_THROW(transport->queueWork(nullptr), std::bad_function_call);
    transport->stopAndJoin();
}

TEST(MemoryTransport, KeepsOneContextPerNameWithStoresOfItsOwn)
{
    const auto transport = createTransporter(Transporters::memory, {}, 1);
    const auto local = transport->createTransportContext("127.0.0.1");
    // Asking again for a known name returns the same context object, not a second one with an
    // empty store.
    EXPECT_EQ(transport->createTransportContext("127.0.0.1"), local);
    const auto peer = transport->createTransportContext("10.0.0.2");
    EXPECT_NE(peer, local);

    local->backendClient->writeNode("k", "1", true);
    EXPECT_TRUE(local->backendClient->nodeExists("k"));
    EXPECT_FALSE(peer->backendClient->nodeExists("k"));
    // A context's backend and persistent clients do not share a store either, so the key written
    // to one is unknown to the other.
    EXPECT_FALSE(local->persistentClient->nodeExists("k"));
    EXPECT_EQ(transport->aliasServiceClient(), nullptr);
    transport->stopAndJoin();
}

TEST(MemoryTransport, StopDisconnectsButKeepsTheStores)
{
    const auto transport = createTransporter(Transporters::memory, {}, 1);
    const auto context = transport->createTransportContext("127.0.0.1");
    context->backendClient->writeNode("k", "1", true);
    EXPECT_TRUE(context->backendClient->available());
    transport->stopAndJoin();
    EXPECT_FALSE(context->backendClient->available());
    EXPECT_FALSE(context->persistentClient->available());
    EXPECT_EQ(context->backendClient->readNode("k"), "1");
    // Writing without the create flag succeeds only for a key that exists, so this also shows that
    // the stop did not empty the store.
    context->backendClient->writeNode("k", "2", false);
    EXPECT_EQ(context->backendClient->readNode("k"), "2");
}

// Both reads throw GetException but with different causes: a key never seen fails the map lookup,
// while a deleted one is found without a value.
TEST_F(MemoryStore, ReadOfAMissingOrDeletedKeyFails)
{
    EXPECT_EQ(messageOf<GetException>([&] { client->readNode("never"); }),
              "Get exception from node 'never' msg: map::at");
    client->writeNode("gone", "1", true);
    client->deleteNode("gone");
    EXPECT_FALSE(client->nodeExists("gone"));
    EXPECT_EQ(messageOf<GetException>([&] { client->readNode("gone"); }),
              std::string("Get exception from node 'gone' msg: ") + std::exception().what());
}

// The last argument of writeNode allows creation. Without it a deleted key is treated like one
// that never existed, and a refused write leaves nothing behind.
TEST_F(MemoryStore, WriteWithoutCreateNeedsAnExistingKey)
{
    EXPECT_EQ(messageOf<SetException>([&] { client->writeNode("k", "1", false); }), "Set exception from node: k");
    EXPECT_FALSE(client->nodeExists("k"));
    client->writeNode("k", "1", true);
    client->deleteNode("k");
    EXPECT_EQ(messageOf<SetException>([&] { client->writeNode("k", "2", false); }), "Set exception from node: k");
    client->writeNode("k", "3", true);
    EXPECT_TRUE(client->nodeExists("k"));
    EXPECT_EQ(client->readNode("k"), "3");
    // createNode does not overwrite: the key already holds "3" and keeps it, without an error.
    client->createNode("k", "4");
    EXPECT_EQ(client->readNode("k"), "3");
}

TEST_F(MemoryStore, DeletionSubscriptionOnAMissingKeyWaitsForIt)
{
    Recorder events;
    const auto handle = client->subscribeDeletion("p", events.texts(), nullptr);
    // Subscribing to an unknown key works and gives the first id for that key, but the key still
    // does not count as existing.
    EXPECT_EQ(handle, SubscriptionHandle(1, "p"));
    EXPECT_FALSE(client->nodeExists("p"));
    client->createNode("p", "v");
    EXPECT_EQ(client->readNode("p"), "v");
    client->deleteNode("p");
    // Deleting a key that is already deleted notifies again, hence two events for one stored
    // value.
    client->deleteNode("p");
    EXPECT_EQ(events.all(), (Texts{"del", "del"}));
}

TEST_F(MemoryStore, PublishReachesTheSubscribersInOrder)
{
    // With no subscribers publishing is not an error; it just reports 0 receivers.
    EXPECT_EQ(client->publishNode("c", "x"), 0);
    Recorder seen;
    const auto first = client->subscribeChanged("c", [&](const std::string& v) { seen.add("1:" + v); }, nullptr, false);
    const auto second = client->subscribeChanged("c", [&](const std::string& v) { seen.add("2:" + v); }, nullptr, true);
    const auto deletion = client->subscribeDeletion("c", [](const std::string&) {}, nullptr);
    // Ids are per key and shared by both kinds of subscription.
    EXPECT_EQ(first.id(), 1U);
    EXPECT_EQ(second.id(), 2U);
    EXPECT_EQ(deletion.id(), 3U);
    // Only change subscribers are counted and called. The deletion subscription on the same key
    // took an id but does not add to the 2.
    EXPECT_EQ(client->publishNode("c", "a"), 2);
    client->unsubscribe(first);
    EXPECT_EQ(client->publishNode("c", "b"), 1);
    // Dropping a handle that is already gone has no effect; in particular it must not throw or
    // remove the other subscriber.
    client->unsubscribe(first);
    EXPECT_EQ(seen.all(), (Texts{"1:a", "2:a", "2:b"}));
    // Published, not stored.
    EXPECT_FALSE(client->nodeExists("c"));
}

TEST_F(MemoryStore, SubscriberMayUnsubscribeOthersWhileAMessageIsDelivered)
{
    Recorder seen;
    // Declared before the first subscriber because its callback captures it by reference. The real
    // handle is filled in by the second subscription, before anything is published.
    SubscriptionHandle later;
    const auto first = client->subscribeChanged(
        "c",
        [&](const std::string& v) {
            seen.add("1:" + v);
            client->unsubscribe(later);
        },
        nullptr, false);
    later = client->subscribeChanged("c", [&](const std::string& v) { seen.add("2:" + v); }, nullptr, false);
    // The second subscriber is removed while the first is being served, so it is neither called
    // nor counted. Running through a copy of the list taken beforehand would give 2 and a stale
    // call.
    EXPECT_EQ(client->publishNode("c", "a"), 1);
    EXPECT_EQ(seen.all(), (Texts{"1:a"}));
}

TEST_F(MemoryStore, SubscriberThatThrowsEndsThatDeliveryAtTheStore)
{
    Recorder seen;
    client->subscribeChanged("c", [](const std::string&) { throw std::runtime_error("raw"); }, nullptr, false);
    client->subscribeChanged("c", [&](const std::string& v) { seen.add(v); }, nullptr, false);
    // The store passes the subscriber's exception on to the publisher unchanged, and subscribers
    // later in the order do not get the message.
    EXPECT_THROW(client->publishNode("c", "a"), std::runtime_error);
    EXPECT_EQ(seen.size(), 0U);
    // The store is not left locked.
    client->writeNode("k", "1", true);
    EXPECT_EQ(client->readNode("k"), "1");
}

// Reads and writes do not ask whether the client is connected, so callers that care must check
// available() themselves.
TEST_F(MemoryStore, DisconnectChangesOnlyTheAnswerOfAvailable)
{
    client->disconnect();
    EXPECT_FALSE(client->available());
    client->writeNode("k", "1", true);
    EXPECT_EQ(client->readNode("k"), "1");
}

TEST_F(MemoryStore, BackendInfoRelaysTheClientsEventsWhileItLives)
{
    auto info = std::make_unique<BackendInfo>(context);
    Recorder events;
    info->connectionLost.connect([&] { events.add("lost"); });
    info->reconnected.connect([&] { events.add("back"); });
    // The client's signals are fired by hand, as no real connection exists that could be lost.
    client->connectionLost();
    client->reconnected();
    EXPECT_EQ(events.all(), (Texts{"lost", "back"}));
    // The client outlives the relay, so the relay must cut its connections when destroyed. Firing
    // the signal again then adds no third event.
    info.reset();
    client->connectionLost();
    EXPECT_EQ(events.size(), 2U);
}
