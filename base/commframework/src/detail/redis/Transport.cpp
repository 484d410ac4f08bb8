/*
 * Owns the Redis clients, the I/O service their connections run on and the workers that run node
 * callbacks. Construction makes the workers, then the local and persistence clients, then the
 * alias client, which needs a context of the local client. Peer clients join the same map when
 * they are first asked for. Shutting down takes two steps: stopAndJoin() brings the activity to an
 * end, and the destructor then releases the objects.
 */
#include "detail/redis/Transport.h"

#include <cstdlib>
#include <vector>

#include "tarvel/commframework/AliasServiceClient.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/Log.h"
#include "tarvel/system/ProtectedRun.h"

#include "CallbackWorkers.h"
#include "detail/redis/BackendClient.h"

namespace tarvel::commframework::redis {

namespace {

constexpr const char* kTag = "libTarvelCommFramework";
constexpr const char* kLocalPeer = "127.0.0.1";

unsigned portFromEnvironment(const char* variable, unsigned fallback)
{
    const char* text = std::getenv(variable);
    // An empty variable counts as unset.
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // strtoul accepts a sign and wraps negative numbers, so a leading sign is refused separately.
    // "6380" gives 6380, while "6380x" stops at the x and throws, as do "0" and "65536".
    if (*end != '\0' || value == 0 || value > 65535 || text[0] == '-' || text[0] == '+') {
        TARVEL_THROW(tarvel::system::LogicError,
                     std::string(variable) + " must be a port number from 1 to 65535, not '" + text + "'");
    }
    return static_cast<unsigned>(value);
}

} // namespace

RedisEndpoints endpointsFromEnvironment()
{
    RedisEndpoints endpoints;
    if (const char* host = std::getenv("KxRedisHost"); host != nullptr && *host != '\0') {
        endpoints.localHost = host;
    }
    endpoints.frameworkPort = portFromEnvironment("KxRedisFrameworkPort", endpoints.frameworkPort);
    endpoints.persistencePort = portFromEnvironment("KxRedisPersistencePort", endpoints.persistencePort);
    return endpoints;
}

// An empty factory selects createBackendClient. The I/O service is made in the initialiser list
// because each client made in _init() takes a share of it.
Transport::Transport(Protector workQueue, unsigned threads, bool reconnectLocal, RedisEndpoints endpoints,
                     BackendClientFactory factory)
    : m_endpoints(std::move(endpoints)),
      m_factory(factory ? std::move(factory) : BackendClientFactory(createBackendClient)),
      m_redisService(std::make_shared<tarvel::system::IOService>(0, tarvel::system::protectedRun))
{
    try {
        _init(std::move(workQueue), threads,
              reconnectLocal ? ConnectionManagers::reconnector : ConnectionManagers::errorForwarder);
        // Comes after _init(), since the context is built from the local client in the map and
        // from the workers' service.
        m_aliasClient = std::make_shared<AliasServiceClient>(createTransportContext(kLocalPeer));
    } catch (const std::exception&) {
        // The destructor does not run for an object whose constructor throws, so the stop has to
        // happen here. The workers and clients may still be unset at this point, which
        // stopAndJoin() allows for.
        stopAndJoin();
        throw;
    }
}

Transport::~Transport()
{
    // Dropping the pointers need not destroy the clients, because contexts may share them, so
    // their callbacks are cleared first.
    for (const auto& client : _clients()) {
        client->clearSubscriptions();
    }
    m_persistentClient.reset();
    {
        std::lock_guard lock(m_clientsMutex);
        m_clients.clear();
    }
    m_callbackWorkers.reset();
    m_redisService.reset();
    m_aliasClient.reset();
}

void Transport::_init(Protector workQueue, unsigned threads, ConnectionManagers managers)
{
    m_callbackWorkers = detail::CallbackWorkers::create(threads, std::move(workQueue));
    auto local = _makeClient(m_endpoints.localHost, m_endpoints.frameworkPort, managers, false, nullptr);
    {
        std::lock_guard lock(m_clientsMutex);
        m_clients.emplace(kLocalPeer, std::move(local));
    }
    m_persistentClient = _makeClient(m_endpoints.localHost, m_endpoints.persistencePort, managers, false, nullptr);
}

std::shared_ptr<IBackendClient> Transport::_makeClient(const std::string& host, unsigned port,
                                                       ConnectionManagers managers, bool withHeartbeat,
                                                       std::shared_ptr<IAliasServiceClient> aliasClient)
{
    auto client = m_factory(*m_redisService, host, port, managers, withHeartbeat, std::move(aliasClient));
    // The client owns a share of the service: the service is stopped and
    // destroyed only after the last client, also one that a context keeps
    // beyond the transport.
    IBackendClient* raw = client.get();
    return std::shared_ptr<IBackendClient>(raw, [client = std::move(client), service = m_redisService](
                                                    IBackendClient*) mutable {
        // Released explicitly and in this order, because the language leaves the order of a
        // lambda's captured members unspecified.
        client.reset();
        service.reset();
    });
}

std::shared_ptr<IBackendClient> Transport::getCommClient(const std::string& peer)
{
    // Held while a new peer client connects, so that two threads asking for
    // one peer never make two clients.
    std::lock_guard lock(m_clientsMutex);
    // For an unknown peer this inserts an empty pointer. The catch block below removes it again,
    // so a failed connection leaves no entry and the next request tries anew.
    auto& client = m_clients[peer];
    if (!client) {
        try {
            client = _makeClient(peer, m_endpoints.peerPort, ConnectionManagers::reconnector, true, m_aliasClient);
        } catch (...) {
            m_clients.erase(peer);
            throw;
        }
        TARVEL_LOG(info, kTag, "client of peer " << peer << " made");
    }
    return client;
}

std::shared_ptr<TransportContext> Transport::createTransportContext(const std::string& peer)
{
    auto client = getCommClient(peer);
    auto persistent = peer == kLocalPeer ? m_persistentClient : nullptr;
    // The weak pointer keeps this function from holding the workers alive in a context that
    // outlives the transport; a job posted after they are gone is dropped.
    auto postWork = [workers = std::weak_ptr<detail::CallbackWorkers>(m_callbackWorkers)](std::function<void()> job) {
        if (const auto w = workers.lock()) {
            w->post(std::move(job));
        }
    };
    return std::make_shared<TransportContext>(std::move(client), std::move(persistent), m_callbackWorkers->service(),
                                              std::move(postWork));
}

// Copies the pointers, so that callers work on the clients without holding m_clientsMutex. The
// persistence client goes in last, which gives stopAndJoin() its order.
std::vector<std::shared_ptr<IBackendClient>> Transport::_clients()
{
    std::vector<std::shared_ptr<IBackendClient>> clients;
    {
        std::lock_guard lock(m_clientsMutex);
        for (const auto& [name, client] : m_clients) {
            if (client) {
                clients.push_back(client);
            }
        }
    }
    if (m_persistentClient) {
        clients.push_back(m_persistentClient);
    }
    return clients;
}

void Transport::stopAndJoin()
{
    const auto clients = _clients();
    for (const auto& client : clients) {
        client->clearSubscriptions();
    }
    stopCallbackProcessing();
    // The persistence client's manager too: a reconnecting one would
    // otherwise reconnect after the stop and bring the I/O thread back.
    for (const auto& client : clients) {
        client->stopConnectionManager();
    }
    m_redisService->stop();
    for (const auto& client : clients) {
        client->disconnect();
    }
}

void Transport::stopCallbackProcessing()
{
    // Null when construction failed before the workers were made.
    if (m_callbackWorkers) {
        m_callbackWorkers->stop();
    }
}

void Transport::queueWork(const std::function<void()>& job)
{
    m_callbackWorkers->post(job);
}

std::shared_ptr<IAliasServiceClient> Transport::aliasServiceClient()
{
    return m_aliasClient;
}

} // namespace tarvel::commframework::redis
