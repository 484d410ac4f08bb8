#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/redis/IClientWrapper.h"
#include "tarvel/system/ConnectionGuard.h"

#include "detail/redis/ConnectionManager.h"
#include "detail/redis/SubscriptionHandler.h"

namespace tarvel::commframework {
class IAliasServiceClient;
} // namespace tarvel::commframework

namespace tarvel::commframework::redis {

/// The parts of one back-end client, built by createBackendClient.
struct BackendClientData
{
    std::unique_ptr<IClientWrapper> clientWrapper;
    std::unique_ptr<SubscriptionHandler> subscriptionHandler;
    std::shared_ptr<IConnectionManager> connectionManager;
    /// Resolves the host before each connection; empty for local clients.
    std::shared_ptr<IAliasServiceClient> aliasClient;
    tarvel::system::ConnectionGuard connections;
    std::string host;
    unsigned port = 0;
};

/// The key/value store on one Redis server: every node operation is one
/// command, change watching a subscription of the node's channel, deletion
/// watching a subscription of the key's keyspace channel
/// ("__keyspace@0__:<key>", which needs the server's keyspace
/// notifications).
///
/// Threads: any thread but the Redis I/O thread (see IClientWrapper);
/// commands run synchronously on the caller's thread. Messages arrive on
/// the Redis I/O thread and are posted to the subscriber's strand when one
/// is given. The signals are emitted on the connection manager's thread.
class BackendClient : public IBackendClient
{
public:
    /// Resolves the host, connects (a failure has gone to the connection
    /// manager already: thrown as CommunicationException by the error
    /// forwarder, retried by the reconnector) and follows the manager's
    /// signals.
    explicit BackendClient(std::unique_ptr<BackendClientData> data);
    /// Stops the connection manager first, so that none of its slots runs
    /// into a half-destroyed client.
    ~BackendClient() override;

    /// "SET name value NX"; SetException when the key exists.
    void createNode(const std::string& name, const std::string& value) override;
    /// "EXISTS", then "DEL" only for an existing key.
    void deleteNode(const std::string& name) override;
    /// "PUBLISH"; the number of receivers.
    std::int64_t publishNode(const std::string& name, const std::string& value) override;
    /// "SET name value", with "XX" unless `mayCreate`.
    void writeNode(const std::string& name, const std::string& value, bool mayCreate) override;
    /// One "EVAL" of a script that sets the key as writeNode would and, only
    /// when that succeeded, publishes: the two in one round trip, and no
    /// message for a refused write. SetException with the text writeNode's
    /// "SET" would give.
    std::int64_t writeAndPublishNode(const std::string& name, const std::string& value, bool mayCreate,
                                     const std::string& message) override;
    /// "GET"; GetException for a missing key.
    std::string readNode(const std::string& name) override;
    /// "EXISTS".
    bool nodeExists(const std::string& name) override;
    /// One "MGET" for all names (none for an empty list).
    std::vector<std::optional<std::string>> readNodes(const std::vector<std::string>& names) override;
    SubscriptionHandle subscribeChanged(const std::string& name, MessageCallback callback,
                                        std::shared_ptr<tarvel::system::Strand> strand, bool readOnReplay) override;
    SubscriptionHandle subscribeDeletion(const std::string& name, MessageCallback callback,
                                         std::shared_ptr<tarvel::system::Strand> strand) override;
    void unsubscribe(const SubscriptionHandle& handle) override;
    void unsubscribeLater(const SubscriptionHandle& handle, std::function<void()> confirmed) override;
    /// Drops the message callbacks of the connection; the subscription
    /// table stays.
    void clearSubscriptions() override;
    void stopConnectionManager() override;
    void disconnect() override;
    bool available() override;

    /// Points the next connection at the address the alias service gives
    /// for the host, if it gives one.
    void updateClientWrapperIp();

private:
    /// The gate of one subscription whose messages are posted to a strand:
    /// a message already posted when the subscription ends is dropped, and
    /// ending it waits for a callback under way, so that no callback runs
    /// after unsubscribe has returned. Recursive: a callback may end its
    /// own subscription.
    struct Delivery
    {
        std::recursive_mutex mutex; // held while the callback runs
        // Cleared before the mutex is taken: messages still queued behind a
        // running callback see it as soon as they get the mutex.
        std::atomic<bool> live{true};
    };

    /// Closes the gate of a strand subscription, if it has one.
    void _endDelivery(const SubscriptionHandle& handle);

    std::unique_ptr<BackendClientData> m_data;
    std::mutex m_deliveriesMutex; // guards m_deliveries
    std::map<unsigned, std::shared_ptr<Delivery>> m_deliveries;
};

/// The accepted reply of "DEL", "PUBLISH" and "EXISTS": not an error.
bool isCommandResultValidDefaultCheck(redisclient::RedisValue& reply);

/// A connected client of `host`:`port` whose connection runs on `io`.
std::shared_ptr<IBackendClient> createBackendClient(tarvel::system::IOService& io, const std::string& host,
                                                    unsigned port, ConnectionManagers managers, bool withHeartbeat,
                                                    std::shared_ptr<IAliasServiceClient> aliasClient);

} // namespace tarvel::commframework::redis
