/*
 * Runs the reconnector against a real Redis server and checks that lost connections are noticed,
 * replaced and given their subscriptions back. The fixture counts the two reconnector signals in
 * atomics and gathers delivered messages in a list under a mutex, because both change while the
 * test thread is polling them. The tests break the link in different ways: by killing a
 * connection, putting the server to sleep or stopping it. They then wait for the counts to move.
 * Where subscriptions matter, a publication through the server's own command channel shows whether
 * delivery works again.
 */
#include "detail/redis/ClientWrapper.h"
#include "detail/redis/ConnectionManager.h"
#include "detail/redis/SubscriptionHandler.h"

#include "kx/testing/RedisServer.h"
#include "tarvel/commframework/Exceptions.h"
#include "kx/testing/Wait.h"
#include "tarvel/system/IOService.h"
#include "tarvel/system/ProtectedRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using kx::testing::RedisServer;
using kx::testing::waitUntil;
using namespace tarvel::commframework::redis;

namespace {

/// A wrapper, its reconnector and its subscription table on a private
/// server, wired as a back-end client wires them: a reconnection replays
/// the subscriptions.
class ReconnectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClientWrapperOptions options;
        // A sleeping server keeps its connections open, so no socket error tells of it. The sleep
        // test depends on the heartbeat to notice the silence.
        options.withHeartbeat = true;
        m_wrapper = std::make_unique<ClientWrapper>(m_io, m_server.address(), m_server.port(), options);
        m_reconnector = std::make_unique<Reconnector>(*m_wrapper);
        m_subscriptions = std::make_unique<SubscriptionHandler>(*m_wrapper);
        m_reconnector->connectionLost.connect([this] { ++m_lost; });
        // The replay runs before the count goes up, so a test that sees the count move knows that
        // the replay has already been run.
        m_reconnector->reconnected.connect([this] {
            m_subscriptions->replaySubscribtions();
            ++m_reconnected;
        });
        // Connecting comes last, when both signals have their handlers, so a loss right after it
        // is counted too.
        ASSERT_TRUE(m_wrapper->connect());
    }

    void TearDown() override
    {
        // The reconnector is shut down first, so that no reconnection replays into a table that is
        // being destroyed. The rest goes in reverse order of construction, as both helpers were
        // built on the wrapper. Leaving this to the destructors would end m_seen and m_mutex
        // first, because they are declared after the pointers.
        m_reconnector->shutdown();
        m_subscriptions.reset();
        m_reconnector.reset();
        m_wrapper.reset();
    }

    std::function<void(const std::string&)> record(const std::string& name)
    {
        return [this, name](const std::string& message) {
            std::lock_guard lock(m_mutex);
            m_seen.push_back(name + "=" + message);
        };
    }

    std::vector<std::string> seen()
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    bool publishReaches(const std::string& channel, const std::string& message)
    {
        // PUBLISH answers with the number of receivers. "1" means that the wrapper's subscription
        // is in place; until it has been replayed the answer is "0".
        return m_server.command("PUBLISH " + channel + " " + message) == "1";
    }

    RedisServer m_server;
    tarvel::system::IOService m_io{0, tarvel::system::protectedRun};
    std::unique_ptr<ClientWrapper> m_wrapper;
    std::unique_ptr<Reconnector> m_reconnector;
    std::unique_ptr<SubscriptionHandler> m_subscriptions;
    std::atomic<int> m_lost{0};
    std::atomic<int> m_reconnected{0};
    std::mutex m_mutex;
    std::vector<std::string> m_seen;
};

} // namespace

TEST_F(ReconnectorTest, AKilledSubscriptionConnectionComesBackWithItsSubscriptionsAndValues)
{
    m_subscriptions->subscribeChanged("b", record("b"), true);
    m_subscriptions->subscribeChanged("a", record("a"), false);
    // A plain SET sends nothing on channel "b", so "b=42" can only be seen if the replay reads the
    // key.
    m_server.command("SET b 42");

    const auto killed = std::chrono::steady_clock::now();
    m_server.command("CLIENT KILL TYPE pubsub");
    ASSERT_TRUE(waitUntil([&] { return m_reconnected == 1; }, 10s));
    // The lower bound shows that the reconnector pauses for about a second instead of reconnecting
    // at once.
    EXPECT_GE(std::chrono::steady_clock::now() - killed, 900ms);
    EXPECT_GE(m_lost, 1);
    // Replayed with the value of "b", read right after its subscription.
    ASSERT_TRUE(waitUntil([&] { return !seen().empty(); }, 5s));
    EXPECT_EQ(seen(), std::vector<std::string>{"b=42"});
    // "a" was subscribed without reading its value, so it added nothing to the replay. Only a new
    // message shows that its subscription is back.
    EXPECT_TRUE(publishReaches("a", "1"));
    EXPECT_TRUE(publishReaches("b", "2"));
    ASSERT_TRUE(waitUntil([&] { return seen().size() == 3; }, 5s));
    EXPECT_EQ(seen(), (std::vector<std::string>{"b=42", "a=1", "b=2"}));
}

TEST_F(ReconnectorTest, AKilledCommandConnectionIsFoundByTheNextCommandAndReplaced)
{
    // CLIENT KILL spares the connection that issues it, so the test's own command channel keeps
    // working.
    m_server.command("CLIENT KILL TYPE normal");
    // The first command meets the dead connection and fails, which also sets off the reconnection.
    // The same command must pass once that is done.
    EXPECT_THROW(m_wrapper->sendSetCommand("SET", {"k", "1"}, [](auto&) { return true; }),
                 tarvel::commframework::SetException);
    ASSERT_TRUE(waitUntil([&] { return m_reconnected == 1; }, 10s));
    EXPECT_NO_THROW(m_wrapper->sendSetCommand("SET", {"k", "1"}, [](auto&) { return true; }));
}

TEST_F(ReconnectorTest, AServerThatSleepsPastTheHeartbeatIsReconnectedWhenItWakesEveryTime)
{
    m_subscriptions->subscribeChanged("c", record("c"), false);
    // Twice: every connection gets a heartbeat of its own.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const int lostBefore = m_lost;
        const int reconnectedBefore = m_reconnected;
        // DEBUG SLEEP blocks the server and its caller for 2.5 s, so it runs on a thread of its
        // own while the test watches for the loss.
        std::thread sleeper([&] { m_server.command("DEBUG SLEEP 2.5"); });
        ASSERT_TRUE(waitUntil([&] { return m_lost > lostBefore; }, 5s)) << "the heartbeat found nothing";
        sleeper.join();
        const std::string message = "awake" + std::to_string(round);
        // The count is tested first, so nothing is published before the reconnection. The round
        // number in the message keeps "awake1" from passing for the second round.
        ASSERT_TRUE(waitUntil([&] { return m_reconnected > reconnectedBefore && publishReaches("c", message); }, 10s));
        ASSERT_TRUE(waitUntil([&] { return !seen().empty() && seen().back() == "c=" + message; }, 5s));
        // Settled: nothing more to report until the next sleep.
        ASSERT_TRUE(waitUntil([&] { return m_wrapper->available(); }, 5s));
        // Late reports of this round get time to arrive before the next round takes its starting
        // counts.
        std::this_thread::sleep_for(1500ms);
    }
}

TEST_F(ReconnectorTest, AStoppedServerIsRetriedEverySecondUntilItIsBack)
{
    m_subscriptions->subscribeChanged("d", record("d"), false);
    m_server.stop();
    // Failed attempts raise the lost signal again, so a count of three shows that the retries go
    // on.
    ASSERT_TRUE(waitUntil([&] { return m_lost >= 3; }, 10s)) << "retries: " << m_lost;
    EXPECT_EQ(m_reconnected, 0);
    m_server.start();
    ASSERT_TRUE(waitUntil([&] { return m_reconnected == 1; }, 10s));
    ASSERT_TRUE(waitUntil([&] { return publishReaches("d", "back"); }, 5s));
    ASSERT_TRUE(waitUntil([&] { return seen() == std::vector<std::string>{"d=back"}; }, 5s));
    // This wait is longer than the retry interval, so a retry timer still running after the
    // success would show up as a second reconnection.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(m_reconnected, 1);
}
