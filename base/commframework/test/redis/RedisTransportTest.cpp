// The Redis transport: contexts, the order of its shutdown (with spy
// clients), the local servers' absence, the environment, and the guarded
// node's stale write-request key on a real server.

#include "detail/redis/Transport.h"

#include "kx/testing/Env.h"
#include "kx/testing/Net.h"
#include "kx/testing/RedisServer.h"
#include "kx/testing/Wait.h"
#include "tarvel/commframework/AliasServiceClient.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/ProvidedNode.h"
#include "tarvel/commframework/RequiredNode.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/system/ProtectedRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace std::chrono_literals;
using kx::testing::RedisServer;
using kx::testing::ScopedEnv;
using kx::testing::RedisServers;
using kx::testing::waitUntil;
using namespace tarvel::commframework;
using tarvel::commframework::redis::ConnectionManagers;
using tarvel::commframework::redis::RedisEndpoints;
using tarvel::commframework::redis::Transport;

namespace {

/// What the spy clients did, in order, as "<client>.<operation>".
class CallLog
{
public:
    void add(const std::string& entry)
    {
        // Contexts and shutdown may call the spies from different threads, so the entries are
        // guarded.
        std::lock_guard lock(m_mutex);
        m_entries.push_back(entry);
    }
    std::vector<std::string> entries() const
    {
        std::lock_guard lock(m_mutex);
        // The copy is made under the lock, so the caller can compare it while clients go on
        // logging.
        return m_entries;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    // Mutable, so that the const entries() can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

/// A back-end client that records the calls the transport makes and
/// otherwise behaves as an empty, always-reachable store.
class SpyClient : public IBackendClient
{
public:
    // The log is held by reference and has to outlive the client.
    SpyClient(std::string name, CallLog& log) : m_name(std::move(name)), m_log(log) {}
    void createNode(const std::string&, const std::string&) override {}
    void deleteNode(const std::string&) override {}
    std::int64_t publishNode(const std::string&, const std::string&) override { return 0; }
    void writeNode(const std::string&, const std::string&, bool) override {}
    // An empty store has no value to give, so each read fails as one of a missing key would.
    std::string readNode(const std::string& name) override { TARVEL_THROW(GetException, name); }
    bool nodeExists(const std::string&) override { return false; }
    SubscriptionHandle subscribeChanged(const std::string& name, MessageCallback, std::shared_ptr<tarvel::system::Strand>,
                                        bool) override
    {
        // The numbers are fixed, 1 here and 2 for deletions, which is enough because unsubscribe()
        // ignores its handle.
        return {1, name};
    }
    SubscriptionHandle subscribeDeletion(const std::string& name, MessageCallback,
                                         std::shared_ptr<tarvel::system::Strand>) override
    {
        return {2, name};
    }
    void unsubscribe(const SubscriptionHandle&) override {}
    // Only the three shutdown operations are logged, so the order test compares a list free of
    // other calls.
    void clearSubscriptions() override { m_log.add(m_name + ".clearSubscriptions"); }
    void stopConnectionManager() override { m_log.add(m_name + ".stopConnectionManager"); }
    void disconnect() override { m_log.add(m_name + ".disconnect"); }
    bool available() override { return true; }

private:
    std::string m_name;
    CallLog& m_log;
};

// The arguments with which the transport asked for one client. Of the alias client only its
// presence is kept.
struct Made
{
    std::string host;
    unsigned port;
    ConnectionManagers managers;
    bool heartbeat;
    bool withAliasClient;
};

/// A transport of spy clients: which clients it made, and what it did.
struct SpyTransport
{
    SpyTransport()
    {
        // The two local ports differ from each other and from the peer port, 6379, so the factory
        // below can tell the clients apart by port alone.
        RedisEndpoints endpoints;
        endpoints.frameworkPort = 16379;
        endpoints.persistencePort = 16380;
        transport = std::make_shared<Transport>(
            tarvel::system::protectedRun, 2, false, endpoints,
            [this](tarvel::system::IOService&, const std::string& host, unsigned port, ConnectionManagers managers,
                   bool heartbeat, std::shared_ptr<IAliasServiceClient> alias) {
                // The transport may call the factory from several threads at once, so the record
                // is guarded.
                std::lock_guard lock(mutex);
                made.push_back({host, port, managers, heartbeat, alias != nullptr});
                const std::string name = port == 16379 ? "local" : port == 16380 ? "persistence" : host;
                return std::make_shared<SpyClient>(name, log);
            });
    }
    // A test may have stopped the transport already, so stopAndJoin() is also called here on one
    // that has stopped.
    ~SpyTransport() { transport->stopAndJoin(); }

    std::vector<Made> madeClients()
    {
        std::lock_guard lock(mutex);
        return made;
    }

    // Declared before the transport and so destroyed after it, because the spies write to this log
    // until the end.
    CallLog log;
    std::mutex mutex;
    std::vector<Made> made;
    std::shared_ptr<Transport> transport;
};

} // namespace

TEST(RedisTransport, TheLocalContextHoldsBothLocalClientsAndAPeerContextOnlyItsOwn)
{
    SpyTransport spy;
    // Taken before any context is asked for: both local clients are made by the transport's
    // constructor.
    const auto made = spy.madeClients();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].port, 16379u);
    EXPECT_EQ(made[1].port, 16380u);
    for (const auto& m : made) {
        EXPECT_EQ(m.host, "127.0.0.1");
        // Local clients report their errors instead of reconnecting, and have neither heartbeat
        // nor alias client. The peer client further down is the opposite in all three.
        EXPECT_EQ(m.managers, ConnectionManagers::errorForwarder);
        EXPECT_FALSE(m.heartbeat);
        EXPECT_FALSE(m.withAliasClient);
    }
    EXPECT_NE(spy.transport->aliasServiceClient(), nullptr);

    const auto local = spy.transport->createTransportContext("127.0.0.1");
    EXPECT_NE(local->backendClient, nullptr);
    EXPECT_NE(local->persistentClient, nullptr);
    EXPECT_NE(local->backendClient, local->persistentClient);

    const auto peer = spy.transport->createTransportContext("10.0.0.7");
    const auto again = spy.transport->createTransportContext("10.0.0.7");
    EXPECT_EQ(peer->persistentClient, nullptr);
    // Each call gives a new context, but both contexts for one address share the same client.
    EXPECT_NE(peer, again);
    EXPECT_EQ(peer->backendClient, again->backendClient);
    const auto peers = spy.madeClients();
    // Two local clients and one peer make three: neither the local context nor the second peer
    // context added any.
    ASSERT_EQ(peers.size(), 3u) << "one client per peer";
    EXPECT_EQ(peers[2].host, "10.0.0.7");
    // The peer port was not set in the endpoints, so this is their default.
    EXPECT_EQ(peers[2].port, 6379u);
    EXPECT_EQ(peers[2].managers, ConnectionManagers::reconnector);
    EXPECT_TRUE(peers[2].heartbeat);
    EXPECT_TRUE(peers[2].withAliasClient);
}

TEST(RedisTransport, StopsInOrderMessagesCallbacksManagersIoThenConnections)
{
    SpyTransport spy;
    // The peer client has to exist before the stop, so that the order is checked across local and
    // remote clients. Clearing the log then leaves the shutdown calls alone.
    spy.transport->createTransportContext("10.0.0.7");
    spy.log.clear();
    spy.transport->stopAndJoin();
    // The map of clients is ordered by name: "10.0.0.7" before "127.0.0.1".
    EXPECT_EQ(spy.log.entries(), (std::vector<std::string>{
                                     "10.0.0.7.clearSubscriptions",
                                     "local.clearSubscriptions",
                                     "persistence.clearSubscriptions",
                                     "10.0.0.7.stopConnectionManager",
                                     "local.stopConnectionManager",
                                     "persistence.stopConnectionManager",
                                     "10.0.0.7.disconnect",
                                     "local.disconnect",
                                     "persistence.disconnect",
                                 }));
}

TEST(RedisTransport, StoppedCallbackWorkersRunNoQueuedJob)
{
    SpyTransport spy;
    std::atomic<int> ran{0};
    spy.transport->queueWork([&] { ++ran; });
    // The first job proves that the workers do run jobs, without which the unchanged count below
    // would mean nothing.
    ASSERT_TRUE(waitUntil([&] { return ran == 1; }, 5s));
    spy.transport->stopCallbackProcessing();
    spy.transport->queueWork([&] { ++ran; });
    // That a job does not run can't be waited for, so a worker still alive gets 100 ms to take it.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ran, 1);
}

// Eight threads ask for the same 20 addresses, 160 requests in all. Looking up a client and making
// it have to be one step in the transport, or two threads could both find none and make two.
TEST(RedisTransport, ContextsForManyPeersFromManyThreadsMakeOneClientEach)
{
    SpyTransport spy;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&spy] {
            for (int peer = 0; peer < 20; ++peer) {
                spy.transport->createTransportContext("10.0.1." + std::to_string(peer));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The 2 are the local clients made by the constructor. The threads are joined first, so the
    // count is final.
    EXPECT_EQ(spy.madeClients().size(), 2u + 20u);
}

TEST(RedisTransport, WithoutLocalServersTheReportingKindFailsAndTheReconnectingKindWaits)
{
    // Ports on which nothing listens yet. They are kept in variables because the servers started
    // later must use the same ones.
    const auto frameworkPort = kx::testing::freeTcpPort();
    const auto persistencePort = kx::testing::freeTcpPort();
    ScopedEnv framework("KxRedisFrameworkPort", std::to_string(frameworkPort));
    ScopedEnv persistence("KxRedisPersistencePort", std::to_string(persistencePort));
    ScopedEnv host("KxRedisHost", "127.0.0.1");

    try {
        createTransporter(Transporters::redis, tarvel::system::protectedRun, 2);
        FAIL() << "no exception";
    } catch (const CommunicationException& e) {
        // Only the start of the message is fixed, as the rest may depend on the system's own error
        // text.
        EXPECT_TRUE(tarvel::system::extractErrorMessage(e).starts_with("connection to DB failed"))
            << tarvel::system::extractErrorMessage(e);
    }

    // The same environment, but this kind must return although nothing answers. Its context can be
    // used at once and reports itself unavailable.
    auto transport = createTransporter(Transporters::redisReconnecting, tarvel::system::protectedRun, 2);
    const auto context = transport->createTransportContext("127.0.0.1");
    EXPECT_FALSE(context->backendClient->available());
    RedisServer frameworkServer("127.0.0.1", frameworkPort);
    RedisServer persistenceServer("127.0.0.1", persistencePort);
    // The two clients belong to different servers and reconnect independently, so both have to be
    // awaited.
    EXPECT_TRUE(waitUntil([&] { return context->backendClient->available() && context->persistentClient->available(); },
                          10s));
    context->backendClient->writeNode("k", "1", true);
    EXPECT_EQ(frameworkServer.command("GET k"), "1");
    // The servers were declared after the transport and are destroyed before it. Stopping here
    // spares the transport from seeing them go and trying to reconnect.
    transport->stopAndJoin();
}

TEST(RedisTransport, PortsComeFromTheEnvironmentAndBadOnesAreNamed)
{
    {
        ScopedEnv host("KxRedisHost", "127.0.0.9");
        ScopedEnv framework("KxRedisFrameworkPort", "7001");
        ScopedEnv persistence("KxRedisPersistencePort", "7002");
        const auto endpoints = tarvel::commframework::redis::endpointsFromEnvironment();
        EXPECT_EQ(endpoints.localHost, "127.0.0.9");
        EXPECT_EQ(endpoints.frameworkPort, 7001u);
        EXPECT_EQ(endpoints.persistencePort, 7002u);
        // None of the three variables sets the peer port, so it keeps its default.
        EXPECT_EQ(endpoints.peerPort, 6379u);
    }
    // "0" and "65536" lie just outside the range. "6379x" begins with a good number, so a parser
    // that stops at the first bad character would let it through; "-1" and "+5" show that signs
    // are refused.
    for (const std::string bad : {"abc", "0", "65536", "-1", "6379x", "+5"}) {
        SCOPED_TRACE(bad);
        ScopedEnv framework("KxRedisFrameworkPort", bad);
        try {
            tarvel::commframework::redis::endpointsFromEnvironment();
            FAIL() << "accepted";
        } catch (const tarvel::system::LogicError& e) {
            EXPECT_EQ(tarvel::system::extractErrorMessage(e),
                      "KxRedisFrameworkPort must be a port number from 1 to 65535, not '" + bad + "'");
        }
    }
}

TEST(RedisTransport, AGuardedProviderGoneWithoutUnpublishPublishesAgain)
{
    RedisServers servers;
    auto transport = createTransporter(Transporters::redis, tarvel::system::protectedRun, 2);
    const auto context = transport->createTransportContext("127.0.0.1");
    const std::string name = "kxtest:guarded:stale";
    const std::string meta = R"({"accessNodeType":{"type":"integer"}})";
    {
        ProvidedGuardedNode first(context, name, meta, false, "1");
        first.publish();
    } // destroyed without unpublish: "<node>.writeRequest" stays behind
    // Confirms the starting point: without the key left behind, the second provider would have
    // nothing to overcome.
    EXPECT_EQ(servers.framework().command("EXISTS " + name + ".writeRequest"), "1");

    // The initial value differs from the first provider's "1", so reading "2" proves that this
    // publication took effect.
    ProvidedGuardedNode second(context, name, meta, false, "2");
    EXPECT_NO_THROW(second.publish());
    EXPECT_EQ(servers.framework().command("GET " + name), "2");

    RequiredGuardedNode consumer(transport->createTransportContext("127.0.0.1"), name, meta);
    // The write reaches the stored value some time after the call returns, so the server is
    // polled. It shows that the second provider really serves its node and has not merely
    // published it.
    consumer.write("3");
    EXPECT_TRUE(waitUntil([&] { return servers.framework().command("GET " + name) == "3"; }, 5s));
    transport->stopAndJoin();
}
