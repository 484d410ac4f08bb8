#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tarvel::commframework {

class DataNodeValidator;
class DataPoint;
class IBackendClient;
class PersistentNode;
class PubSubChannel;
class SubscriptionGuard;
struct TransportContext;

/// The provider's side of a value node: owns "<node>" and "<node>.meta",
/// publishes a default or persisted value, writes new values and reports
/// the values other writers set. Values are JSON texts.
///
/// The constructor writes the metadata (replacing a stale document) and
/// removes a stale value key; the node is then unpublished. publish(), or a
/// first write(), publishes it. A persistent node keeps every change made by
/// anyone in the persistence store and publishes the stored value in place
/// of the default; a stored value that no longer passes the schema is
/// logged and the default is published.
///
/// Threads: any thread may call any operation; writes are serialised by the
/// value's data point, the node's own state by its mutex. publish, write and
/// unpublish racing one another are not ordered among themselves. Change
/// callbacks run on the node's strand; one that throws is logged and dropped.
class ProvidedNode
{
public:
    /// Throws the back end's failures (the metadata cannot be written).
    ProvidedNode(std::shared_ptr<TransportContext> context, const std::string& name, const std::string& metadata,
                 bool persistent, std::string defaultValue);

    /// Unpublishes and removes "<node>.meta"; failures are logged.
    virtual ~ProvidedNode();

    ProvidedNode(const ProvidedNode&) = delete;
    ProvidedNode& operator=(const ProvidedNode&) = delete;

    /// Writes the stored value (persistent node) or the default; does
    /// nothing when published. When that write fails the node stays
    /// unpublished and the failure propagates.
    void publish();

    /// Deletes the value key and ends the persistence watch; the metadata
    /// and the stored value stay.
    void unpublish();

    bool published() const;

    /// Validates (std::invalid_argument, nothing written) and writes
    /// `value`; publishes the node first when it is not. If the first write
    /// fails, the node stays unpublished.
    virtual void write(const std::string& value);

    /// The value now stored under the node's key; GetException when absent.
    std::string read() const;

    std::string getDefault() const;
    /// Changes only what a later publish writes.
    void setDefault(const std::string& value);

    /// The persisted value. CommunicationException "Node is not persistent"
    /// or "No value stored".
    std::string storedValue() const;

    /// Deletes the persisted value (persistent nodes only).
    void removePersistence();

    /// (Re)starts watching the node's changes into the persistence store.
    void createPersistentConnection();

    /// Each value written by another writer (not by this node's write).
    std::shared_ptr<SubscriptionGuard> subscribeChanged(std::function<void(std::string)> callback);

    const std::string& name() const { return m_nodeName; }
    /// The back-end client whose key `name` read() reads.
    const std::shared_ptr<IBackendClient>& client() const;

protected:
    const std::shared_ptr<TransportContext>& context() const { return m_context; }

private:
    void _writeValue(const std::string& value);
    /// Ends the persistence watch (outside the state lock: it unsubscribes).
    void _stopPersistence();

    std::shared_ptr<TransportContext> m_context;
    std::string m_nodeName;
    std::shared_ptr<DataPoint> m_metaPoint;
    std::shared_ptr<DataPoint> m_valuePoint;
    // Has an origin of its own, so it also sees this node's writes.
    std::shared_ptr<DataPoint> m_watcherPoint;
    std::shared_ptr<DataNodeValidator> m_validator;
    const bool m_persistent;
    std::atomic<bool> m_published{false};
    // Guards the members below; never held while a value is written.
    mutable std::mutex m_stateMutex;
    std::shared_ptr<PersistentNode> m_persistentStore;
    std::string m_defaultValue;
    std::shared_ptr<SubscriptionGuard> m_persistenceSubscription;
};

/// A provided value node whose consumers cannot write it directly: their
/// writes arrive as requests on "<node>.writeRequest", and an acceptance
/// handler decides. An accepted request is written as a consumer would, so
/// the provider's own change subscribers are told. Requests that the
/// handler refuses, that throw or that fail the schema are dropped (the
/// latter two logged).
///
/// A stale "<node>.writeRequest" (left by a provider that stopped without
/// unpublish) is removed by the constructor.
class ProvidedGuardedNode : public ProvidedNode
{
public:
    using AcceptHandler = std::function<bool(const std::string&)>;

    ProvidedGuardedNode(std::shared_ptr<TransportContext> context, const std::string& name,
                        const std::string& metadata, bool persistent, const std::string& defaultValue);
    ~ProvidedGuardedNode() override;

    /// Publishes the value and starts taking requests; every request is
    /// accepted until a handler is given.
    void publish();

    /// As publish(), with `handler` deciding (runs on the node's strand).
    /// Ignored, with the handler, when already published.
    void publish(AcceptHandler handler);

    /// Also deletes "<node>.writeRequest" and stops taking requests.
    void unpublish();

    void write(const std::string& value) override;

    /// Subscribes the request channel and creates "<node>.writeRequest"
    /// (an existing key counts as created).
    void createWriteRequestAndSetChannelSubscription();

private:
    struct RequestState;

    std::shared_ptr<RequestState> m_requests;
    std::shared_ptr<PubSubChannel> m_writeRequestChannel;
    std::atomic<bool> m_guardedPublished{false};
    std::mutex m_subscriptionMutex; // guards m_writeRequestSubscription
    std::shared_ptr<SubscriptionGuard> m_writeRequestSubscription;
    std::shared_ptr<IBackendClient> m_client;
    std::string m_writeRequestKey;
};

} // namespace tarvel::commframework
