#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "tarvel/system/IOService.h"

namespace tarvel::commframework {

class DataNodeValidator;
class IBackendClient;
class SubscriptionGuard;
struct TransportContext;

/// One key of a back end together with the channel of the same name, with
/// plain (unframed) change messages. The building block of the function
/// node's companion keys.
///
/// Callbacks of one node run one after the other on its strand; a callback
/// that throws is logged and the event dropped. Every subscription lasts as
/// long as the returned guard.
///
/// Threads: any thread; writes are serialised by the node's mutex.
class DataNode
{
public:
    /// `mayCreate` set: a write creates a missing key; clear: a write to a
    /// missing key throws SetException.
    DataNode(const std::shared_ptr<TransportContext>& context, std::string name, bool mayCreate);

    /// Validates every write against the "accessNodeType" of `metaData`.
    DataNode(const std::shared_ptr<TransportContext>& context, std::string name, const std::string& metaData,
             bool mayCreate);

    virtual ~DataNode();

    DataNode(const DataNode&) = delete;
    DataNode& operator=(const DataNode&) = delete;

    /// Each value published on the node's channel after the call.
    virtual std::shared_ptr<SubscriptionGuard> subscribeChanged(std::function<void(std::string)> callback);

    /// The key was deleted or expired, or the client lost its connection.
    virtual std::shared_ptr<SubscriptionGuard> subscribeDeletion(std::function<void()> callback);

    /// The first publication after the key was absent (at subscription
    /// time, after a deletion or after a lost connection). A key that exists
    /// at subscription time is not reported.
    virtual std::shared_ptr<SubscriptionGuard> subscribeCreation(std::function<void()> callback);

    /// Validates (std::invalid_argument, nothing written), stores, then
    /// publishes `value`. SetException from the back end: nothing published.
    virtual void write(const std::string& value);

    /// GetException when the key does not exist.
    virtual std::string read();

    void remove();
    bool available();

    std::string name() const { return m_nodeName; }
    std::string metaData() const { return m_nodeMetaData; }

private:
    std::mutex m_writeMutex; // serialises the store-and-publish pair
    std::shared_ptr<IBackendClient> m_client;
    std::string m_nodeName;
    std::string m_nodeMetaData;
    std::shared_ptr<tarvel::system::Strand> m_strand;
    std::shared_ptr<DataNodeValidator> m_validator;
    bool m_mayCreate;
};

} // namespace tarvel::commframework
