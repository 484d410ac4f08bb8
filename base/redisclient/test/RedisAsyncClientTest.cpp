/*
 * Tests the asynchronous subscriber client against a Redis server. Client callbacks run on the
 * thread of IoThread, while the test thread publishes through a separate synchronous client and
 * polls a Recorder with waitUntil. One connection delivers in order, so several tests show that
 * something did not happen by first waiting for a later reply or message. Others block the I/O
 * thread to fix the order of queued calls and incoming data. The fixture's server is shared by its
 * tests, so channels are named after the running test.
 */
#include "Endpoints.h"

#include "redisclient/RedisAsyncClient.h"
#include "redisclient/RedisSyncClient.h"

#include "kx/testing/Net.h"
#include "kx/testing/RedisServer.h"
#include "kx/testing/Wait.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using kx::testing::waitUntil;
using redisclient::RedisAsyncClient;
using redisclient::RedisValue;
using redisclient::test::endpointOf;

namespace {

/// An io_context run by one thread, as the transport runs its Redis I/O.
class IoThread
{
public:
    // m_io and m_work are declared before m_thread, so both exist when run() starts. m_work keeps
    // run() from returning while there is nothing to do.
    IoThread() : m_thread([this] { m_io.run(); }) {}
    ~IoThread()
    {
        // Once the guard is gone, run() ends when its work is done; joining with the guard still
        // held would wait for ever.
        m_work.reset();
        m_thread.join();
    }
    boost::asio::io_context& io() { return m_io; }
    std::thread::id id() const { return m_thread.get_id(); }

    /// Keeps the I/O thread busy until the returned function is called, so
    /// that work posted meanwhile runs later in one go.
    std::function<void()> block()
    {
        auto release = std::make_shared<std::promise<void>>();
        std::promise<void> entered;
        boost::asio::post(m_io, [future = release->get_future().share(), &entered] {
            entered.set_value();
            future.wait();
        });
        // Returning only once the handler is running guarantees that whatever is posted next
        // queues up behind it.
        entered.get_future().wait();
        // To be called once: setting the promise a second time throws.
        return [release] { release->set_value(); };
    }

private:
    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work{m_io.get_executor()};
    std::thread m_thread;
};

/// Thread-safe record of what the handlers of one subscriber saw.
class Recorder
{
public:
    // The handler holds a plain pointer to this recorder, so the recorder must still exist
    // whenever the handler runs.
    RedisAsyncClient::MessageHandler onMessage()
    {
        return [this](const std::string& message) {
            std::lock_guard lock(m_mutex);
            m_messages.push_back(message);
        };
    }
    RedisAsyncClient::ConfirmHandler onConfirm()
    {
        return [this](const RedisValue& reply) {
            std::lock_guard lock(m_mutex);
            m_confirmations.push_back(reply);
        };
    }
    // Hands out a copy made under the lock, so a test can inspect it while the I/O thread goes on
    // recording.
    std::vector<std::string> messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    std::vector<RedisValue> confirmations() const
    {
        std::lock_guard lock(m_mutex);
        return m_confirmations;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
    std::vector<RedisValue> m_confirmations;
};

/// Connects and waits for the outcome; timed_out when none came.
boost::system::error_code connectAndWait(RedisAsyncClient& client, const boost::asio::ip::tcp::endpoint& to)
{
    // Shared with the handler because the wait may give up after 10 s and the handler run later,
    // when a local promise would be gone.
    auto done = std::make_shared<std::promise<boost::system::error_code>>();
    client.connect(to, [done](const boost::system::error_code& ec) { done->set_value(ec); });
    auto result = done->get_future();
    if (result.wait_for(10s) != std::future_status::ready) {
        return boost::asio::error::timed_out;
    }
    return result.get();
}

// Builds the three elements Redis answers a subscribe or unsubscribe with: kind, channel and the
// number of channels the connection is subscribed to afterwards. Comparing with it checks the
// element types too, since RedisValue equality includes them.
RedisValue confirmation(const char* kind, const std::string& channel, std::int64_t count)
{
    return RedisValue(std::vector<RedisValue>{RedisValue(std::string(kind)), RedisValue(channel), RedisValue(count)});
}

// One server serves the whole suite, while each test gets its own publisher and client, both
// connected in SetUp. Publishing needs a second connection because a subscribed one is normally
// limited to subscription commands.
class RedisAsyncClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = std::make_unique<kx::testing::RedisServer>("127.0.0.1"); }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        boost::system::error_code ec;
        ASSERT_TRUE(m_publisher.connect(endpoint(), ec)) << ec.message();
        connect(m_client);
    }

    static boost::asio::ip::tcp::endpoint endpoint() { return endpointOf("127.0.0.1", s_server->port()); }

    // Returns void because ASSERT_FALSE needs a plain return. A failed assertion leaves this
    // function only, and the caller goes on.
    static void connect(RedisAsyncClient& client, const boost::asio::ip::tcp::endpoint& to = endpoint())
    {
        const auto ec = connectAndWait(client, to);
        ASSERT_FALSE(ec) << ec.message();
        EXPECT_TRUE(client.isConnected());
    }

    // PUBLISH answers with the number of receiving connections, so several handles on one client
    // count as 1. An error reply becomes 0 through toInt().
    std::int64_t publish(const std::string& channel, const std::string& message)
    {
        return m_publisher.command("PUBLISH", {channel, message}).toInt();
    }

    /// Subscribes `recorder` to `channel` and waits for the confirmation.
    RedisAsyncClient::Handle subscribeConfirmed(const std::string& channel, Recorder& recorder)
    {
        // Expects a recorder that has seen nothing yet, as it waits for exactly one entry. A
        // refusal ends the wait too, since the error is handed to the same handler.
        const auto handle = m_client.subscribe(channel, recorder.onMessage(), recorder.onConfirm());
        EXPECT_TRUE(waitUntil([&] { return recorder.confirmations().size() == 1; }));
        return handle;
    }

    /// Subscribers the server counts for `channel`.
    std::int64_t serverSubscribers(const std::string& channel)
    {
        // NUMSUB answers with the channel followed by its count, so the count is element 1. For an
        // error reply, which has no elements, at() throws.
        return m_publisher.command("PUBSUB", {"NUMSUB", channel}).toArray().at(1).toInt();
    }

    static std::string channelName()
    {
        return ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    static std::unique_ptr<kx::testing::RedisServer> s_server;
    // Members are destroyed in reverse order: m_client goes while its I/O thread still runs, and
    // m_publisher before the context it uses. m_syncIo is never run, as RedisSyncClient does its
    // own waiting on the socket.
    IoThread m_ioThread;
    boost::asio::io_context m_syncIo;
    redisclient::RedisSyncClient m_publisher{m_syncIo};
    RedisAsyncClient m_client{m_ioThread.io()};
};

std::unique_ptr<kx::testing::RedisServer> RedisAsyncClientTest::s_server;

} // namespace

TEST_F(RedisAsyncClientTest, SubscriberGetsItsConfirmationAndMessagesOnTheIoThread)
{
    const std::string channel = channelName();
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    Recorder recorder;
    const auto handle = m_client.subscribe(
        channel,
        [&, inner = recorder.onMessage()](const std::string& message) {
            {
                // Recorded before the message itself, so once two messages are seen both thread
                // ids are in the list.
                std::lock_guard lock(mutex);
                threads.push_back(std::this_thread::get_id());
            }
            inner(message);
        },
        recorder.onConfirm());
    EXPECT_GE(handle.id, 1u);
    EXPECT_EQ(handle.channel, channel);

    ASSERT_TRUE(waitUntil([&] { return recorder.confirmations().size() == 1; }));
    EXPECT_EQ(recorder.confirmations().at(0), confirmation("subscribe", channel, 1));
    EXPECT_EQ(publish(channel, "first"), 1);
    EXPECT_EQ(publish(channel, "second"), 1);
    ASSERT_TRUE(waitUntil([&] { return recorder.messages().size() == 2; }));
    EXPECT_EQ(recorder.messages(), (std::vector<std::string>{"first", "second"}));
    std::lock_guard lock(mutex);
    for (const auto id : threads) {
        EXPECT_EQ(id, m_ioThread.id());
    }
}

TEST_F(RedisAsyncClientTest, SeveralHandlesOnOneChannelUnsubscribingOneKeepsTheOthers)
{
    const std::string channel = channelName();
    Recorder a, b, c;
    const auto ha = m_client.subscribe(channel, a.onMessage(), a.onConfirm());
    const auto hb = m_client.subscribe(channel, b.onMessage(), b.onConfirm());
    const auto hc = m_client.subscribe(channel, c.onMessage(), c.onConfirm());
    EXPECT_NE(ha.id, hb.id);
    EXPECT_NE(hb.id, hc.id);
    ASSERT_TRUE(waitUntil([&] {
        return a.confirmations().size() == 1 && b.confirmations().size() == 1 && c.confirmations().size() == 1;
    }));
    // The count is 1 in all three answers because Redis counts distinct channels, not requests.
    for (const Recorder* r : {&a, &b, &c}) {
        EXPECT_EQ(r->confirmations().at(0), confirmation("subscribe", channel, 1)) << "repeated SUBSCRIBE, own answer";
    }
    EXPECT_EQ(serverSubscribers(channel), 1);

    publish(channel, "to all");
    // Also makes sure that b has had its one message before its handle goes.
    ASSERT_TRUE(waitUntil([&] { return a.messages().size() == 1 && b.messages().size() == 1 && c.messages().size() == 1; }));

    std::promise<RedisValue> unsubscribed;
    m_client.unsubscribe(hb, [&](const RedisValue& reply) { unsubscribed.set_value(reply); });
    auto reply = unsubscribed.get_future();
    ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
    const RedisValue localReply = reply.get();
    EXPECT_TRUE(localReply.isOk());
    // Here the count of 1 means that the channel is still subscribed for a and c.
    EXPECT_EQ(localReply, confirmation("unsubscribe", channel, 1));
    EXPECT_EQ(serverSubscribers(channel), 1) << "no UNSUBSCRIBE while other handles listen";

    publish(channel, "to a and c");
    ASSERT_TRUE(waitUntil([&] { return a.messages().size() == 2 && c.messages().size() == 2; }));
    EXPECT_EQ(a.messages(), (std::vector<std::string>{"to all", "to a and c"}));
    EXPECT_EQ(c.messages(), a.messages());
    EXPECT_EQ(b.messages(), (std::vector<std::string>{"to all"}));

    std::promise<RedisValue> lastGone;
    // Removing ha still leaves hc, so only the next call empties the channel and brings an answer
    // from the server.
    m_client.unsubscribe(ha);
    m_client.unsubscribe(hc, [&](const RedisValue& r) { lastGone.set_value(r); });
    auto last = lastGone.get_future();
    ASSERT_EQ(last.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(last.get(), confirmation("unsubscribe", channel, 0)) << "the server's own answer";
    EXPECT_EQ(serverSubscribers(channel), 0);
    EXPECT_EQ(publish(channel, "nobody"), 0);
}

TEST_F(RedisAsyncClientTest, HandleUnsubscribedBeforeItsConfirmationRunsNoHandler)
{
    const std::string channel = channelName();
    Recorder early;
    std::promise<RedisValue> unsubscribed;
    {
        // Both calls are queued behind a busy I/O thread, so the UNSUBSCRIBE
        // leaves before the SUBSCRIBE's confirmation can come back.
        const auto release = m_ioThread.block();
        const auto handle = m_client.subscribe(channel, early.onMessage(), early.onConfirm());
        m_client.unsubscribe(handle, [&](const RedisValue& r) { unsubscribed.set_value(r); });
        release();
    }
    auto reply = unsubscribed.get_future();
    ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reply.get(), confirmation("unsubscribe", channel, 0));
    EXPECT_EQ(serverSubscribers(channel), 0);

    // A later handle on the channel pairs with its own confirmation.
    Recorder later;
    subscribeConfirmed(channel, later);
    publish(channel, "late");
    ASSERT_TRUE(waitUntil([&] { return later.messages().size() == 1; }));
    // Checked last: the message for later came over the same connection after the early answers,
    // so anything meant for early would have been delivered by now.
    EXPECT_TRUE(early.confirmations().empty());
    EXPECT_TRUE(early.messages().empty());
}

TEST_F(RedisAsyncClientTest, MessageArrivingAfterUnsubscribeIsNotDelivered)
{
    const std::string channel = channelName();
    Recorder recorder;
    const auto handle = subscribeConfirmed(channel, recorder);

    std::promise<void> done;
    {
        const auto release = m_ioThread.block();
        // The server still counts the subscription and sends the message;
        // the client reads it only after unsubscribe() has returned.
        EXPECT_EQ(publish(channel, "too late"), 1);
        m_client.unsubscribe(handle, [&](const RedisValue&) { done.set_value(); });
        release();
    }
    // The server sent the message before its answer to UNSUBSCRIBE, so by the time done is set the
    // message has been read.
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(RedisAsyncClientTest, UnsubscribeWaitsForARunningHandlerOfThatHandle)
{
    const std::string channel = channelName();
    std::promise<void> entered;
    std::promise<void> leave;
    auto leaveFuture = leave.get_future().share();
    std::atomic<int> calls{0};
    Recorder confirm;
    const auto handle = m_client.subscribe(
        channel,
        [&](const std::string&) {
            // Only the first call signals and blocks; a second set_value would throw.
            if (++calls == 1) {
                entered.set_value();
                leaveFuture.wait();
            }
        },
        confirm.onConfirm());
    ASSERT_TRUE(waitUntil([&] { return confirm.confirmations().size() == 1; }));

    // The first message holds the I/O thread inside the handler, so the second can be dispatched
    // only after leave is set.
    publish(channel, "one");
    publish(channel, "two");
    ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
    // Runs on a thread of its own, because unsubscribe() blocks until leave is set, which this
    // thread does below.
    auto unsubscribing = std::async(std::launch::async, [&] { m_client.unsubscribe(handle); });
    EXPECT_EQ(unsubscribing.wait_for(200ms), std::future_status::timeout) << "the handler still runs";
    leave.set_value();
    ASSERT_EQ(unsubscribing.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(calls, 1) << "the second message came after unsubscribe() returned";
    // Neither a new message nor the disconnect may raise the count.
    publish(channel, "three");
    m_client.disconnect();
    EXPECT_EQ(calls, 1);
}

TEST_F(RedisAsyncClientTest, ClearMsgHandlersSilencesEveryHandleButKeepsTheServerSubscription)
{
    const std::string channel = channelName();
    Recorder a, b;
    m_client.subscribe(channel, a.onMessage(), a.onConfirm());
    m_client.subscribe(channel + "2", b.onMessage(), b.onConfirm());
    ASSERT_TRUE(waitUntil([&] { return a.confirmations().size() == 1 && b.confirmations().size() == 1; }));

    m_client.clearMsgHandlers();
    // One receiver for each channel: the handlers went, not the subscriptions at the server.
    EXPECT_EQ(publish(channel, "x"), 1);
    EXPECT_EQ(publish(channel + "2", "y"), 1);

    // A marker subscriber added afterwards proves the messages were read.
    Recorder marker;
    subscribeConfirmed(channel, marker);
    publish(channel, "marker");
    ASSERT_TRUE(waitUntil([&] { return marker.messages().size() == 1; }));
    // The messages x and y were published before the marker's and travel on the same connection,
    // so they were read first.
    EXPECT_TRUE(a.messages().empty());
    EXPECT_TRUE(b.messages().empty());
}

TEST_F(RedisAsyncClientTest, PayloadOfMoreThan64KiBArrivesWhole)
{
    const std::string channel = channelName();
    std::string payload(256 * 1024, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // 31 is odd, so the pattern runs through all 256 byte values before it repeats: 0, 31, 62
        // and so on, with 279 becoming 23 at index 9. NUL, CR and LF are among them, so the
        // payload arrives whole only if its length, not its content, decides where it ends.
        payload[i] = static_cast<char>(i * 31 % 256);
    }
    Recorder recorder;
    subscribeConfirmed(channel, recorder);
    publish(channel, payload);
    // Arrives intact only if the big payload was consumed to its exact end.
    publish(channel, "small after big");
    ASSERT_TRUE(waitUntil([&] { return recorder.messages().size() == 2; }));
    // Compared with == inside EXPECT_TRUE, so a failure does not print 256 KiB.
    EXPECT_TRUE(recorder.messages().at(0) == payload);
    EXPECT_EQ(recorder.messages().at(1), "small after big");
}

TEST_F(RedisAsyncClientTest, ServerClosingTheConnectionReportsEndOfFileOnce)
{
    std::mutex mutex;
    std::vector<std::string> errors;
    m_client.installErrorHandler([&](const std::string& text) {
        std::lock_guard lock(mutex);
        errors.push_back(text);
    });
    const std::string channel = channelName();
    Recorder recorder;
    subscribeConfirmed(channel, recorder);

    // The kill picks connections in subscriber mode, so the confirmed subscription is needed
    // first. m_publisher is not in that mode and stays usable. The answer is the number of
    // connections killed.
    EXPECT_EQ(s_server->command("CLIENT KILL TYPE pubsub"), "1");
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return !errors.empty();
    }));
    EXPECT_FALSE(m_client.isConnected());
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(errors, (std::vector<std::string>{"End of file"}));
    }

    // A subscription on the dead connection is refused at once.
    Recorder refused;
    subscribeConfirmed(channel, refused);
    EXPECT_TRUE(refused.confirmations().at(0).isError());
    EXPECT_EQ(refused.confirmations().at(0).toString(), "Transport endpoint is not connected");

    // connect() again brings a fresh connection; old handles are gone.
    connect(m_client);
    Recorder fresh;
    subscribeConfirmed(channel, fresh);
    EXPECT_EQ(publish(channel, "again"), 1);
    ASSERT_TRUE(waitUntil([&] { return fresh.messages().size() == 1; }));
    EXPECT_TRUE(recorder.messages().empty());
    // Neither the refused subscription nor the reconnect may have reported a second error.
    std::lock_guard lock(mutex);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(RedisAsyncClientTest, DisconnectStopsEveryHandlerAndReportsNoError)
{
    std::atomic<int> errors{0};
    m_client.installErrorHandler([&](const std::string&) { ++errors; });
    const std::string channel = channelName();
    Recorder recorder;
    subscribeConfirmed(channel, recorder);

    m_client.disconnect();
    EXPECT_FALSE(m_client.isConnected());
    // Polled, because the server notices the closed socket in its own time.
    ASSERT_TRUE(waitUntil([&] { return serverSubscribers(channel) == 0; })) << "the socket was closed";
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(RedisAsyncClientTest, ConnectFailuresReachTheConnectHandler)
{
    RedisAsyncClient client(m_ioThread.io());
    // The test starts no server on this port, so the connect is refused rather than left to time
    // out.
    const auto ec = connectAndWait(client, endpointOf("127.0.0.1", kx::testing::freeTcpPort()));
    EXPECT_EQ(ec, boost::asio::error::connection_refused);
    EXPECT_EQ(ec.message(), "Connection refused");
    EXPECT_FALSE(client.isConnected());

    // A second connect is turned down without disturbing the live connection.
    EXPECT_EQ(connectAndWait(m_client, endpoint()), boost::asio::error::already_connected);
    EXPECT_TRUE(m_client.isConnected());
}

TEST_F(RedisAsyncClientTest, ClientDestroyedWhileConnectingToAFullBacklogCallsNothing)
{
    redisclient::test::FullBacklogListener listener;
    std::atomic<int> calls{0};
    {
        RedisAsyncClient client(m_ioThread.io());
        // The full backlog keeps the connect pending, so the client is destroyed at the end of the
        // scope with both requests unfinished. All three handlers raise the same counter, so a
        // final 0 rules out each of them.
        client.connect(listener.endpoint(), [&](const boost::system::error_code&) { ++calls; });
        client.subscribe("queued", [&](const std::string&) { ++calls; }, [&](const RedisValue&) { ++calls; });
        EXPECT_FALSE(client.isConnected());
    }
    // Anything the client would still run is behind this marker.
    std::promise<void> marker;
    boost::asio::post(m_ioThread.io(), [&] { marker.set_value(); });
    marker.get_future().wait();
    EXPECT_EQ(calls, 0);
}

TEST_F(RedisAsyncClientTest, SubscriptionRefusedByTheServerGetsTheErrorAndLaterOnesPairCorrectly)
{
    // A server of its own, because the ACL change would hit the default user of the shared one.
    // resetchannels withdraws all channels, then &allowed* admits those that begin with allowed.
    kx::testing::RedisServer guarded("127.0.0.1");
    EXPECT_EQ(guarded.command("ACL SETUSER default resetchannels &allowed*"), "OK");
    RedisAsyncClient client(m_ioThread.io());
    connect(client, endpointOf("127.0.0.1", guarded.port()));

    Recorder denied, allowed;
    // The refused channel goes first: answers matched out of step would hand its error to allowed.
    client.subscribe("secret", denied.onMessage(), denied.onConfirm());
    client.subscribe("allowed.one", allowed.onMessage(), allowed.onConfirm());
    ASSERT_TRUE(waitUntil([&] { return denied.confirmations().size() == 1 && allowed.confirmations().size() == 1; }));
    EXPECT_TRUE(denied.confirmations().at(0).isError());
    // rfind limited to position 0 tests for a prefix.
    EXPECT_EQ(denied.confirmations().at(0).toString().rfind("NOPERM", 0), 0u) << denied.confirmations().at(0).inspect();
    // The count is 1, not 2, as the refused channel does not add to it.
    EXPECT_EQ(allowed.confirmations().at(0), confirmation("subscribe", "allowed.one", 1));
    EXPECT_TRUE(client.isConnected());
}

TEST_F(RedisAsyncClientTest, HandlesSubscribedAndUnsubscribedFromManyThreadsAllGetTheirAnswers)
{
    const std::string channel = channelName();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 25;
    std::atomic<int> confirmations{0};
    std::atomic<int> messages{0};
    std::atomic<int> completions{0};
    // Sized up front, so that each thread appends to its own inner vector and no lock is needed.
    std::vector<std::vector<RedisAsyncClient::Handle>> handles(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                handles[t].push_back(m_client.subscribe(
                    channel, [&](const std::string&) { ++messages; }, [&](const RedisValue&) { ++confirmations; }));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    threads.clear();
    // All 100 handles (4 threads with 25 each) must be confirmed before publishing, otherwise a
    // late one could miss the message.
    ASSERT_TRUE(waitUntil([&] { return confirmations == kThreads * kPerThread; }));
    publish(channel, "once each");
    ASSERT_TRUE(waitUntil([&] { return messages == kThreads * kPerThread; }));

    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (const auto& handle : handles[t]) {
                m_client.unsubscribe(handle, [&](const RedisValue& r) {
                    // Accepts answers made locally and the server's final one alike, since it is
                    // open which thread removes the last handle.
                    if (r.isOk()) {
                        ++completions;
                    }
                });
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(waitUntil([&] { return completions == kThreads * kPerThread; }));
    EXPECT_EQ(serverSubscribers(channel), 0);
    // Still 100, so no handle got the single message twice.
    EXPECT_EQ(messages, kThreads * kPerThread);
}

class RedisAsyncClientEndpointTest : public redisclient::test::AddressTest
{
};

TEST_P(RedisAsyncClientEndpointTest, SubscribesAndReceivesOnTheAddress)
{
    IoThread ioThread;
    RedisAsyncClient client(ioThread.io());
    const auto ec = connectAndWait(client, m_endpoint);
    ASSERT_FALSE(ec) << m_address << ": " << ec.message();

    Recorder recorder;
    client.subscribe("where", recorder.onMessage(), recorder.onConfirm());
    ASSERT_TRUE(waitUntil([&] { return recorder.confirmations().size() == 1; }));
    // The answer 1 shows that the subscriber is connected to this very server. The address doubles
    // as the payload.
    EXPECT_EQ(m_server->command("PUBLISH where " + m_address), "1");
    ASSERT_TRUE(waitUntil([&] { return recorder.messages().size() == 1; }));
    EXPECT_EQ(recorder.messages().at(0), m_address);
}

// Runs the test once per address kind; a kind the machine lacks is reported as skipped.
INSTANTIATE_TEST_SUITE_P(Addresses, RedisAsyncClientEndpointTest, ::testing::ValuesIn(redisclient::test::kAddressKinds),
                         [](const auto& info) { return redisclient::test::addressKindName(info.param); });
