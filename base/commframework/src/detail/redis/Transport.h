#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/Transporters.h"

#include "detail/redis/ConnectionManager.h"

namespace tarvel::commframework {
class IBackendClient;
} // namespace tarvel::commframework

namespace tarvel::commframework::detail {
class CallbackWorkers;
} // namespace tarvel::commframework::detail

namespace tarvel::commframework::redis {

/// Where the Redis servers are: the local framework and persistence servers
/// and the port of every peer device's framework server.
struct RedisEndpoints
{
    std::string localHost = "127.0.0.1";
    unsigned frameworkPort = 6379;
    unsigned persistencePort = 6380;
    unsigned peerPort = 6379;
};

/// The defaults, moved by the environment variables KxRedisHost,
/// KxRedisFrameworkPort and KxRedisPersistencePort (tests, simulated runs).
/// A port that is not a number from 1 to 65535 throws
/// tarvel::system::LogicError naming the variable.
RedisEndpoints endpointsFromEnvironment();

/// Makes one back-end client: createBackendClient, or a spy in tests.
using BackendClientFactory = std::function<std::shared_ptr<IBackendClient>(
    tarvel::system::IOService& io, const std::string& host, unsigned port, ConnectionManagers managers,
    bool withHeartbeat, std::shared_ptr<IAliasServiceClient> aliasClient)>;

/// The transport over Redis: the local framework server (context
/// "127.0.0.1") with the persistence server beside it, and one client per
/// peer device, made on demand, that watches its connection with a
/// heartbeat, reconnects by itself and resolves the peer's name through the
/// alias service before every attempt. All Redis I/O runs on one thread;
/// node callbacks on the callback workers.
///
/// Threads: createTransportContext, getCommClient and queueWork from any
/// thread (never from the Redis I/O thread: a new peer client connects and
/// asks the alias service while it is made); stopCallbackProcessing and
/// stopAndJoin from one controlling thread.
class Transport : public ITransport
{
public:
    /// Connects the local clients: with `reconnectLocal` they reconnect by
    /// themselves, else a lost or missing local server is a
    /// CommunicationException (here: "connection to DB failed ..."). A
    /// failed construction is stopped (stopAndJoin) before it throws.
    Transport(Protector workQueue, unsigned threads, bool reconnectLocal,
              RedisEndpoints endpoints = endpointsFromEnvironment(), BackendClientFactory factory = {});
    /// Forgets the message callbacks, then releases the clients; does not
    /// stop anything (stopAndJoin does). A client kept by a context lives
    /// on, and so does the Redis I/O service it runs on.
    ~Transport() override;

    std::shared_ptr<TransportContext> createTransportContext(const std::string& peer) override;
    /// In order: no more messages (clear every client's message callbacks,
    /// the persistence client's last), stop the callback workers, stop
    /// every connection manager (the persistence client's last), stop the
    /// Redis I/O service, disconnect every client (the persistence client
    /// last).
    void stopAndJoin() override;
    void stopCallbackProcessing() override;
    void queueWork(const std::function<void()>& job) override;
    std::shared_ptr<IAliasServiceClient> aliasServiceClient() override;

    /// The client of `peer`, made on first use.
    std::shared_ptr<IBackendClient> getCommClient(const std::string& peer);

private:
    void _init(Protector workQueue, unsigned threads, ConnectionManagers managers);
    std::shared_ptr<IBackendClient> _makeClient(const std::string& host, unsigned port, ConnectionManagers managers,
                                                bool withHeartbeat, std::shared_ptr<IAliasServiceClient> aliasClient);
    std::vector<std::shared_ptr<IBackendClient>> _clients();

    const RedisEndpoints m_endpoints;
    const BackendClientFactory m_factory;
    std::shared_ptr<IAliasServiceClient> m_aliasClient;
    // Shared with every client made on it: a client kept beyond the
    // transport must not outlive the service its connection runs on.
    std::shared_ptr<tarvel::system::IOService> m_redisService;
    std::shared_ptr<detail::CallbackWorkers> m_callbackWorkers;
    // Guards m_clients: contexts are made from any thread, peer clients
    // also from callback workers (a proxy injecting itself).
    std::mutex m_clientsMutex;
    std::map<std::string, std::shared_ptr<IBackendClient>> m_clients;
    std::shared_ptr<IBackendClient> m_persistentClient;
};

} // namespace tarvel::commframework::redis
