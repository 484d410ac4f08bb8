// A peer device's framework server on 127.0.0.2:6379 that drops
// connections, falls asleep and restarts: the peer client reconnects, replays
// its subscriptions in their order and tells its context; the local process
// is never stopped by it.

#include "support/Helpers.h"

#include "kx/testing/ChildProcess.h"
#include "kx/testing/RedisServer.h"
#include "kx/testing/Wait.h"
#include "tarvel/commframework/BackendInfo.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/ProvidedNode.h"
#include "tarvel/commframework/RequiredNode.h"
#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/system/Process.h"
#include "tarvel/system/ProtectedRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using kx::testing::ChildProcess;
using kx::testing::RedisServer;
using kx::testing::RedisServers;
using kx::testing::waitUntil;
using namespace tarvel::commframework;

namespace {

const std::string anyMeta = R"({"accessNodeType":{}})";
// A second loopback address, so that the peer's server can be told from the local ones on the same
// machine.
const std::string peerAddress = "127.0.0.2";

/// The channels the peer server was asked to SUBSCRIBE, in order, from a
/// `redis-cli monitor` started before.
std::vector<std::string> subscribedChannels(const std::string& monitorOutput)
{
    std::vector<std::string> channels;
    std::istringstream lines(monitorOutput);
    std::string line;
    while (std::getline(lines, line)) {
        // The pattern ends with the channel's opening quote, and the text up to the next quote is
        // taken: a line with "SUBSCRIBE" "p:c" gives p:c. Only the first channel of a command is
        // read; lines of other commands are skipped.
        const auto at = line.find("\"SUBSCRIBE\" \"");
        if (at == std::string::npos) {
            continue;
        }
        const auto begin = at + std::string("\"SUBSCRIBE\" \"").size();
        channels.push_back(line.substr(begin, line.find('"', begin) - begin));
    }
    return channels;
}

class PeerReconnectionTest : public ::testing::Test
{
protected:
    // The local servers are shared by the suite because no test touches them. The peer is a
    // member, new for each test, since the tests kill its connections, put it to sleep or stop it.
    static void SetUpTestSuite() { s_local = std::make_unique<RedisServers>(); }
    static void TearDownTestSuite() { s_local.reset(); }

    void SetUp() override
    {
        m_transport = createTransporter(Transporters::redis, tarvel::system::protectedRun, 4);
        m_context = m_transport->createTransportContext(peerAddress);
        m_info = std::make_unique<BackendInfo>(m_context);
        // These slots capture the fixture and may run on the transport's threads, hence the atomic
        // counters.
        m_info->reconnected.connect([this] { ++m_reconnected; });
        m_info->connectionLost.connect([this] { ++m_lost; });
        // Contains the test's name, so that keys and channels of different tests do not meet.
        m_prefix = std::string("kxpeer:") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ":";
    }

    void TearDown() override
    {
        // Our own references go first, then the transport is stopped and joined. The check comes
        // last, so that trouble raised during the stop is noticed as well.
        m_info.reset();
        m_context.reset();
        m_transport->stopAndJoin();
        m_transport.reset();
        EXPECT_TRUE(kx::commtest::processUnharmed()) << "a peer's trouble stopped the local process";
    }

    std::unique_ptr<ChildProcess> monitor()
    {
        auto child = std::make_unique<ChildProcess>(
            std::vector<std::string>{"redis-cli", "-h", peerAddress, "-p", "6379", "monitor"});
        // redis-cli prints OK once monitoring is on; commands sent before that would be missing
        // from the output. EXPECT is used because ASSERT cannot return from a function with a
        // result.
        EXPECT_TRUE(child->waitForOutput("OK"));
        return child;
    }

    /// An enveloped value message from another writer on the peer.
    void publishOnPeer(const std::string& channel, const std::string& message)
    {
        // The outcome is not checked: callers repeat the message until it has arrived.
        kx::testing::runProgram({"redis-cli", "-h", peerAddress, "-p", "6379", "PUBLISH", channel, message});
    }

    static std::unique_ptr<RedisServers> s_local;
    // Declared before the transport and the context, so the server is destroyed after them.
    RedisServer m_peer{peerAddress, 6379};
    std::shared_ptr<ITransport> m_transport;
    std::shared_ptr<TransportContext> m_context;
    std::unique_ptr<BackendInfo> m_info;
    std::atomic<int> m_reconnected{0};
    std::atomic<int> m_lost{0};
    std::string m_prefix;
};

std::unique_ptr<RedisServers> PeerReconnectionTest::s_local;

} // namespace

TEST_F(PeerReconnectionTest, AKilledSubscriptionConnectionIsReplayedInTheOriginalOrder)
{
    // The provider lives on the peer device; this process consumes.
    ProvidedNode provider(m_context, m_prefix + "value", anyMeta, false, "1");
    provider.publish();
    // c is subscribed before a, so a replay sorted by name would not pass for one in the original
    // order.
    RequiredNode c(m_context, m_prefix + "c", anyMeta);
    RequiredNode a(m_context, m_prefix + "a", anyMeta);
    RequiredNode value(m_context, m_prefix + "value", anyMeta);
    std::atomic<int> created{0};
    std::atomic<int> changes{0};
    const auto g1 = c.subscribeChanged([](std::string) {});
    const auto g2 = a.subscribeChanged([](std::string) {});
    const auto g3 = value.subscribeCreation([&] { ++created; });
    const auto g4 = value.subscribeChanged([&](std::string) { ++changes; });

    // Started after the first subscriptions and before the kill, so that it sees the replay alone.
    auto watch = monitor();
    const auto killed = std::chrono::steady_clock::now();
    // Cuts the subscription connections and leaves the command connection alone.
    m_peer.command("CLIENT KILL TYPE pubsub");
    ASSERT_TRUE(waitUntil([&] { return m_reconnected == 1; }, 10s));
    // The wait is a second; 900 ms leaves some tolerance for the moment at which the clock was
    // read.
    EXPECT_GE(std::chrono::steady_clock::now() - killed, 900ms) << "reconnected before the second's wait";
    EXPECT_GE(m_lost, 1);

    // Every subscription again, in the order it was first made; the
    // creation watch reads the value again and reports the node anew.
    ASSERT_TRUE(waitUntil([&] { return created == 1; }, 10s));
    ASSERT_TRUE(waitUntil([&] { return subscribedChannels(watch->stdoutText()).size() >= 5; }, 10s));
    const auto channels = subscribedChannels(watch->stdoutText());
    // Four subscriptions give five channels, because the creation watch needs the key's keyspace
    // channel in addition to the value channel. The value channel appears twice, once for the
    // watch and once for the change subscription.
    const std::vector<std::string> expected = {
        m_prefix + "c",
        m_prefix + "a",
        "__keyspace@0__:" + m_prefix + "value",
        m_prefix + "value",
        m_prefix + "value",
    };
    EXPECT_EQ(channels, expected);

    // Proves that the replayed subscription still leads to the original callback.
    provider.write("2");
    EXPECT_TRUE(waitUntil([&] { return changes == 1; }, 10s));
}

TEST_F(PeerReconnectionTest, AKilledCommandConnectionFailsOneCommandAndComesBack)
{
    const auto client = m_context->backendClient;
    client->writeNode(m_prefix + "k", "1", true);
    // Cuts ordinary clients, among them the command connection, but not those in subscription
    // mode.
    m_peer.command("CLIENT KILL TYPE normal");
    // The first command after the kill meets the dead connection and is not repeated by the
    // client: the caller gets the exception, and the write is lost.
    EXPECT_THROW(client->writeNode(m_prefix + "k", "2", true), SetException);
    ASSERT_TRUE(waitUntil([&] { return m_reconnected == 1; }, 10s));
    // Works only after the reconnected signal, so the wait above must come first.
    client->writeNode(m_prefix + "k", "3", true);
    EXPECT_EQ(m_peer.command("GET " + m_prefix + "k"), "3");
}

TEST_F(PeerReconnectionTest, APeerAsleepLongerThanTheHeartbeatIsLostAndFoundAgain)
{
    RequiredNode node(m_context, m_prefix + "n", anyMeta);
    std::atomic<int> changes{0};
    const auto guard = node.subscribeChanged([&](std::string) { ++changes; });
    // Runs on its own thread because the command returns only when the server wakes, while the
    // loss has to be noticed during the sleep.
    std::thread sleeper([&] { m_peer.command("DEBUG SLEEP 2.5"); });
    ASSERT_TRUE(waitUntil([&] { return m_lost >= 1; }, 6s)) << "the heartbeat found nothing";
    sleeper.join();
    // At least one, not exactly one, as a sleeping peer may be lost and found more than once.
    // available() is asked too, since a further loss may have followed the signal.
    ASSERT_TRUE(waitUntil([&] { return m_reconnected >= 1 && m_context->backendClient->available(); }, 15s));
    // The subscription stands again.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Published anew at every poll: Redis does not keep messages, so one sent before the
            // channel is subscribed again is gone.
            publishOnPeer(m_prefix + "n", R"({"payload":1,"origin":"x"})");
            return changes >= 1;
        },
        10s));
}

TEST_F(PeerReconnectionTest, AStoppedPeerIsRetriedEverySecondAndReportedBackOnce)
{
    RequiredNode node(m_context, m_prefix + "n", anyMeta);
    std::atomic<int> changes{0};
    const auto guard = node.subscribeChanged([&](std::string) { ++changes; });
    m_peer.stop();
    // Waits for several losses so that the peer has stayed away through repeated trouble before it
    // returns.
    ASSERT_TRUE(waitUntil([&] { return m_lost >= 3; }, 10s)) << "attempts: " << m_lost;
    EXPECT_EQ(m_reconnected, 0);
    // A read while the peer is away has to throw instead of answering with an older value.
    EXPECT_THROW(node.read(), GetException);
    m_peer.start();
    ASSERT_TRUE(waitUntil([&] { return m_reconnected == 1; }, 10s));
    ASSERT_TRUE(waitUntil(
        [&] {
            publishOnPeer(m_prefix + "n", R"({"payload":2,"origin":"x"})");
            return changes >= 1;
        },
        10s));
    // Longer than the one-second retry delay, so a superfluous attempt would have raised the count
    // to 2.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(m_reconnected, 1);
}
