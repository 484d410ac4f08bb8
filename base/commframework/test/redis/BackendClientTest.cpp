/*
 * Runs clients built by createBackendClient against a Redis server and checks what the server ends
 * up with, what comes back to the caller and on which thread callbacks run. One server serves the
 * whole suite, while each test gets a fresh client and uses its own name as key, so the keys one
 * test leaves behind do not disturb the next. Callbacks arrive on other threads and are gathered
 * in a Messages object, which the test polls with waitUntil before comparing. How many commands an
 * operation costs is read from the server's own statistics, which have to be reset right before
 * the measured part.
 */
#include "detail/redis/BackendClient.h"

#include "kx/testing/Net.h"
#include "kx/testing/RedisServer.h"
#include "kx/testing/Wait.h"
#include "tarvel/commframework/AliasServiceClient.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/system/IOService.h"
#include "tarvel/system/ProtectedRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using kx::testing::RedisServer;
using kx::testing::waitUntil;
using namespace tarvel::commframework;
using namespace tarvel::commframework::redis;

namespace {

/// An alias service that answers from a table (the text it was asked is
/// recorded).
class TableAliasClient : public IAliasServiceClient
{
public:
    explicit TableAliasClient(std::map<std::string, std::string> devices) : m_devices(std::move(devices)) {}
    std::string get(const std::string& name) override { return name; }
    // An unknown name gives an empty string, not an exception; the peer client test relies on this
    // to see the client fall back to the name it was given.
    std::string getDevice(const std::string& name) override
    {
        ++asked;
        const auto found = m_devices.find(name);
        return found == m_devices.end() ? std::string() : found->second;
    }
    // Counts device lookups only; get() leaves it unchanged.
    std::atomic<int> asked{0};

private:
    std::map<std::string, std::string> m_devices;
};

/// Thread-safe record of (message, thread) pairs.
class Messages
{
public:
    // Has to be called from the callback itself, since it notes the calling thread. Text and
    // thread id are added under one lock, so the same index in both lists belongs to the same
    // message.
    void add(const std::string& message)
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(message);
        m_threads.push_back(std::this_thread::get_id());
    }
    // Hands out a copy, so a test can compare or poll while callbacks go on adding.
    std::vector<std::string> get() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    // Locked separately from get(): a message may arrive between the two calls, so compare them
    // only once all the expected messages are in.
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
    std::vector<std::thread::id> m_threads;
};

class BackendClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = std::make_unique<RedisServer>(); }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        // Test names are unique within a suite, which keeps the keys apart on the shared server.
        // Tests that need several keys append a suffix.
        m_key = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // No alias service is given, so the server's address is used as it stands. With
        // errorForwarder a failed connection is thrown out of this call instead of being retried.
        m_client = createBackendClient(m_io, s_server->address(), s_server->port(), ConnectionManagers::errorForwarder,
                                       false, nullptr);
    }

    void TearDown() override
    {
        m_client->disconnect();
        m_client.reset();
    }

    /// How often the server ran `command` since the last reset.
    std::string calls(const std::string& command)
    {
        const std::string info = s_server->command("INFO commandstats");
        const std::string tag = "cmdstat_" + command + ":calls=";
        const auto at = info.find(tag);
        // The server lists only commands that have run since the reset, so a missing line means
        // zero calls.
        if (at == std::string::npos) {
            return "0";
        }
        const auto begin = at + tag.size();
        return info.substr(begin, info.find(',', begin) - begin);
    }

    static std::unique_ptr<RedisServer> s_server;
    std::string m_key;
    // Declared before m_client, so it is destroyed after it; the client is built on this service.
    tarvel::system::IOService m_io{0, tarvel::system::protectedRun};
    std::shared_ptr<IBackendClient> m_client;
};

std::unique_ptr<RedisServer> BackendClientTest::s_server;

} // namespace

TEST_F(BackendClientTest, CreatesOnlyMissingKeys)
{
    m_client->createNode(m_key, "1");
    // The refusal must also leave the stored value alone, which the following read confirms: still
    // "1", not "2".
    EXPECT_THROW(m_client->createNode(m_key, "2"), SetException);
    EXPECT_EQ(m_client->readNode(m_key), "1");
}

TEST_F(BackendClientTest, WritesAMissingKeyOnlyWhenAllowedToCreateIt)
{
    // With false the write may only replace: it is refused here, but the same flag succeeds
    // further down once the key exists.
    EXPECT_THROW(m_client->writeNode(m_key, "1", false), SetException);
    EXPECT_FALSE(m_client->nodeExists(m_key));
    m_client->writeNode(m_key, "2", true);
    EXPECT_TRUE(m_client->nodeExists(m_key));
    m_client->writeNode(m_key, "3", false);
    // Asks the server directly, so the check does not depend on the client's own reading.
    EXPECT_EQ(s_server->command("GET " + m_key), "3");
}

TEST_F(BackendClientTest, WritesAndPublishesInOneCommandAndPublishesNothingForARefusedWrite)
{
    // Both subscriptions write into this one list; two lists could not show whether the key event
    // came before the message.
    Messages seen; // key events and messages, in the order the server sent them
    m_client->subscribeDeletion(m_key, [&](const std::string& m) { seen.add(m); }, nullptr);
    m_client->subscribeChanged(m_key, [&](const std::string& m) { seen.add(m); }, nullptr, false);
    // Comes after the subscriptions, so that whatever they sent is not counted.
    s_server->command("CONFIG RESETSTAT");

    try {
        m_client->writeAndPublishNode(m_key, "1", false, "m1");
        ADD_FAILURE() << "a missing key was written";
    } catch (const SetException& e) {
        // The caller sees the refusal in the words of a plain SET with XX, although the server ran
        // an EVAL.
        EXPECT_EQ(tarvel::system::extractErrorMessage(e),
                  "Error while execution command 'SET' with parameter '" + m_key + " 1 XX': '(nil)'");
    }
    EXPECT_FALSE(m_client->nodeExists(m_key));
    // The result is the number of connections that received the message. The deletion subscription
    // listens on a different channel and so does not add to it.
    EXPECT_EQ(m_client->writeAndPublishNode(m_key, "2", true, "m2"), 1);
    EXPECT_EQ(m_client->writeAndPublishNode(m_key, "3", false, "m3"), 1);
    EXPECT_EQ(m_client->readNode(m_key), "3");
    // One refused and two accepted writes: each costs a single EVAL, the refused one included.
    EXPECT_EQ(calls("eval"), "3");

    // Peers see what a SET followed by a PUBLISH shows them; the refused
    // write shows nothing.
    ASSERT_TRUE(waitUntil([&] { return seen.get().size() == 4; }, 5s));
    // Two accepted writes give one key event and one message each, four entries in all. Had the
    // refused write published, "m1" would stand at the front.
    EXPECT_EQ(seen.get(), (std::vector<std::string>{"set", "m2", "set", "m3"}));
}

TEST_F(BackendClientTest, ReadsStringsOnlyAndDeletesOnlyWhatExists)
{
    EXPECT_THROW(m_client->readNode(m_key), GetException);
    s_server->command("RPUSH " + m_key + "list x");
    // The key exists but holds a list, so reading it fails just as for a missing key, while
    // nodeExists still reports it.
    EXPECT_THROW(m_client->readNode(m_key + "list"), GetException);
    EXPECT_TRUE(m_client->nodeExists(m_key + "list"));

    s_server->command("CONFIG RESETSTAT");
    m_client->deleteNode(m_key); // missing: no DEL sent
    EXPECT_EQ(calls("del"), "0");
    // Deleting looks for the key first. This count has to be read before the next deleteNode or
    // nodeExists adds to it.
    EXPECT_EQ(calls("exists"), "1");
    m_client->deleteNode(m_key + "list");
    EXPECT_EQ(calls("del"), "1");
    EXPECT_FALSE(m_client->nodeExists(m_key + "list"));
}

TEST_F(BackendClientTest, ReadsManyKeysInOneCommandAndLeavesOutWhatReadNodeWouldRefuse)
{
    m_client->writeNode(m_key + "a", "1", true);
    m_client->writeNode(m_key + "b", R"({"x":2})", true);
    s_server->command("RPUSH " + m_key + "list x");
    s_server->command("CONFIG RESETSTAT");
    // The result has one entry per requested key in the order asked: four keys give four entries,
    // with nullopt at the second place for the missing key and at the third for the list.
    const auto values =
        m_client->readNodes({m_key + "a", m_key + "missing", m_key + "list", m_key + "b"});
    EXPECT_EQ(values, (std::vector<std::optional<std::string>>{"1", std::nullopt, std::nullopt, R"({"x":2})"}));
    EXPECT_EQ(calls("mget"), "1");
    // Redis rejects an MGET without keys, so an empty request needs an empty answer rather than an
    // error.
    EXPECT_TRUE(m_client->readNodes({}).empty());
}

TEST_F(BackendClientTest, PublishesToEverySubscriberAndCountsReceivingConnections)
{
    // Nobody listens yet, so no connection receives it; this is not a failure.
    EXPECT_EQ(m_client->publishNode(m_key, "x"), 0);
    Messages first;
    Messages second;
    m_client->subscribeChanged(m_key, [&](const std::string& m) { first.add(m); }, nullptr, false);
    m_client->subscribeChanged(m_key, [&](const std::string& m) { second.add(m); }, nullptr, false);
    // The server counts connections: both subscriptions share this one.
    EXPECT_EQ(m_client->publishNode(m_key, "y"), 1);
    ASSERT_TRUE(waitUntil([&] { return first.get().size() == 1 && second.get().size() == 1; }, 5s));
    EXPECT_FALSE(m_client->nodeExists(m_key)) << "a publication stores nothing";
}

TEST_F(BackendClientTest, CallbacksRunOnTheSubscribersStrandOrElseOnTheRedisThread)
{
    // Two workers, so that callbacks could really run side by side if the strand did not serialise
    // them.
    tarvel::system::IOService callbacks(2, tarvel::system::protectedRun);
    auto strand = std::make_shared<tarvel::system::Strand>(callbacks);
    Messages onStrand;
    Messages direct;
    std::atomic<bool> strandBusy{false};
    std::atomic<bool> overlapped{false};
    const auto onStrandHandle = m_client->subscribeChanged(
        m_key,
        [&](const std::string& m) {
            // exchange returns the previous value: true means another callback had set the flag
            // and not yet cleared it. The sleep that follows widens the window in which an overlap
            // would show.
            overlapped = overlapped || strandBusy.exchange(true);
            std::this_thread::sleep_for(5ms);
            onStrand.add(m);
            strandBusy = false;
        },
        strand, false);
    m_client->subscribeChanged(m_key, [&](const std::string& m) { direct.add(m); }, nullptr, false);
    for (int i = 0; i < 5; ++i) {
        m_client->publishNode(m_key, std::to_string(i));
    }
    ASSERT_TRUE(waitUntil([&] { return onStrand.get().size() == 5 && direct.get().size() == 5; }, 5s));
    EXPECT_EQ(onStrand.get(), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_FALSE(overlapped);
    // The direct ones ran on one thread, the Redis I/O thread, which is
    // none of the strand's workers.
    const auto redisThread = direct.threads().front();
    for (const auto id : direct.threads()) {
        EXPECT_EQ(id, redisThread);
    }
    for (const auto id : onStrand.threads()) {
        EXPECT_NE(id, redisThread);
        EXPECT_NE(id, std::this_thread::get_id());
    }
    // The strand must not outlive its service, which goes first here.
    m_client->unsubscribe(onStrandHandle);
}

TEST_F(BackendClientTest, NoStrandCallbackRunsAfterUnsubscribeReturned)
{
    // A single worker: while the callback for "1" blocks it, the later messages can only queue.
    tarvel::system::IOService callbacks(1, tarvel::system::protectedRun);
    auto strand = std::make_shared<tarvel::system::Strand>(callbacks);
    Messages received;
    // entered tells the test that the callback is running; release lets that callback finish when
    // the test decides.
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    const auto handle = m_client->subscribeChanged(
        m_key,
        [&](const std::string& m) {
            received.add(m);
            if (m == "1") {
                entered.set_value();
                // Bounded, so a test that fails before releasing does not block the worker
                // forever.
                released.wait_for(10s);
            }
        },
        strand, false);
    for (const std::string m : {"1", "2", "3"}) {
        m_client->publishNode(m_key, m);
    }
    ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
    // "2" and "3" are on the strand now, behind the running callback.
    std::this_thread::sleep_for(50ms);
    // Runs on its own thread because it is expected to block until the running callback has ended.
    auto unsubscribed = std::async(std::launch::async, [&] { m_client->unsubscribe(handle); });
    EXPECT_EQ(unsubscribed.wait_for(200ms), std::future_status::timeout) << "returned while the callback ran";
    release.set_value();
    ASSERT_EQ(unsubscribed.wait_for(10s), std::future_status::ready);
    // Rethrows here whatever unsubscribe may have thrown on its thread.
    unsubscribed.get();
    // Leaves time for a queued "2" or "3" to show up if it were still delivered.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(received.get(), std::vector<std::string>{"1"});
    callbacks.stop(); // the dropped messages' jobs go with the service, before the strand's owner
}

TEST_F(BackendClientTest, DeletionWatchingDeliversTheKeysEventsUnfiltered)
{
    Messages events;
    const auto handle =
        m_client->subscribeDeletion(m_key, [&](const std::string& event) { events.add(event); }, nullptr);
    // The handle carries the keyspace channel of database 0, not the bare key.
    EXPECT_EQ(handle.key(), "__keyspace@0__:" + m_key);
    s_server->command("SET " + m_key + " 1");
    s_server->command("DEL " + m_key);
    s_server->command("SET " + m_key + " 2");
    // A lifetime of 20 ms yields two events: "expire" when it is set and "expired" when the server
    // drops the key. With set, del and set before them that makes five.
    s_server->command("PEXPIRE " + m_key + " 20");
    ASSERT_TRUE(waitUntil([&] { return events.get().size() == 5; }, 5s)) << events.get().size();
    EXPECT_EQ(events.get(), (std::vector<std::string>{"set", "del", "set", "expire", "expired"}));

    m_client->unsubscribe(handle);
    // Would be a sixth event if the subscription were still alive.
    s_server->command("SET " + m_key + " 3");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(events.get().size(), 5u);
}

TEST_F(BackendClientTest, ALocalClientWithoutServerFailsToBeBuilt)
{
    try {
        // Nothing listens on a free port, so the connection is refused at once, and errorForwarder
        // turns that into an exception from the factory: the caller gets no client at all.
        createBackendClient(m_io, "127.0.0.1", kx::testing::freeTcpPort(), ConnectionManagers::errorForwarder, false,
                            nullptr);
        FAIL() << "no exception";
    } catch (const CommunicationException& e) {
        EXPECT_EQ(tarvel::system::extractErrorMessage(e),
                  "connection to DB failed: sync connection: Connection refused");
    }
}

TEST_F(BackendClientTest, APeerClientAsksTheAliasServiceForItsAddressBeforeConnecting)
{
    // Has its own loopback address, so a client that ignored the alias answer could not reach it
    // by chance.
    RedisServer peer("127.0.0.2");
    auto aliases = std::make_shared<TableAliasClient>(std::map<std::string, std::string>{{"device2", "127.0.0.2"}});
    auto client = createBackendClient(m_io, "device2", peer.port(), ConnectionManagers::reconnector, true, aliases);
    // One lookup, made while the client was being built and before any command was sent.
    EXPECT_EQ(aliases->asked, 1);
    ASSERT_TRUE(client->available());
    client->writeNode(m_key, "1", true);
    EXPECT_EQ(peer.command("GET " + m_key), "1");

    // A name the alias service does not know stays as given: here no
    // address, so the client keeps retrying without ever connecting.
    auto unknown = createBackendClient(m_io, "nowhere", peer.port(), ConnectionManagers::reconnector, true, aliases);
    EXPECT_FALSE(unknown->available());
    // Fails at once with the usual read exception; the caller does not wait for a retry to
    // succeed.
    EXPECT_THROW(unknown->readNode(m_key), GetException);
    // TearDown only handles m_client, so these two are disconnected here, while peer and m_io
    // still exist.
    client->disconnect();
    unknown->disconnect();
}
