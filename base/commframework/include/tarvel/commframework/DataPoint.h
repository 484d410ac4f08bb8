#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "tarvel/commframework/PubSubChannel.h"

namespace tarvel::commframework {

class SubscriptionGuard;
struct TransportContext;

/// One key of a back end with its change channel, where each change message
/// carries the writer's identifier (its origin): a data point never sees
/// its own writes, but those of every other data point on the same name, in
/// this process or another. The value nodes are built from data points.
///
/// Callbacks run one after the other on the channel's strand; a callback
/// that throws, or a message that cannot be taken apart, is logged and
/// dropped. Every subscription lasts as long as the returned guard.
///
/// Threads: any thread; the messages of one writer leave in the order of
/// its writes (its mutex covers the store-and-publish pair).
class DataPoint
{
public:
    /// `mayCreate` as for DataNode; `protocol` frames the change messages.
    DataPoint(std::shared_ptr<TransportContext> context, const std::string& name, bool mayCreate,
              PubSubProtocol protocol);
    virtual ~DataPoint();

    DataPoint(const DataPoint&) = delete;
    DataPoint& operator=(const DataPoint&) = delete;

    /// Each value written by another data point.
    virtual std::shared_ptr<SubscriptionGuard> subscribeChanged(std::function<void(std::string)> callback);

    /// As DataNode::subscribeDeletion.
    virtual std::shared_ptr<SubscriptionGuard> subscribeDeletion(std::function<void()> callback);

    /// As DataNode::subscribeCreation.
    virtual std::shared_ptr<SubscriptionGuard> subscribeCreation(std::function<void()> callback);

    /// Stores `value` and publishes it with this point's origin; not
    /// validated. On an enveloped channel a value that is not JSON text
    /// throws std::invalid_argument before anything is stored; SetException
    /// from the back end: nothing published.
    virtual void write(const std::string& value);

    /// GetException when the key does not exist.
    virtual std::string read();

    void remove();
    bool available();

    std::string name() const { return m_nodeName; }
    const std::string& origin() const { return m_origin; }

private:
    std::mutex m_writeMutex; // serialises the store-and-publish pair
    std::shared_ptr<TransportContext> m_context;
    std::string m_nodeName;
    std::string m_origin;
    PubSubChannel m_channel;
    bool m_mayCreate;
};

} // namespace tarvel::commframework
