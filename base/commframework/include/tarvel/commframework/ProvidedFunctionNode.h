#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <json/value.h>

#include "tarvel/system/Signals.h"

namespace tarvel::commframework {

class DataNode;
class ProvidedFunctionNodeImpl;
class PubSubChannel;
class SubscriptionGuard;
struct TransportContext;

/// The provider's side of a remote procedure, with its observable steps.
///
/// The signals are for observers (data distribution): newCallSignal gets
/// each request text before the handler runs, callResultSignal each result
/// object {"callId", "val"}; the node's own result publisher is a slot of
/// callResultSignal. resetInternFlow restores the node's own wiring and
/// drops every other slot. The signals live in a block the node shares with
/// the calls in flight, so a call that finishes while the node is destroyed
/// emits into a signal without slots instead of into freed memory.
class IProvidedFunctionNode
{
public:
    using Handler = std::function<Json::Value(Json::Value&)>;

    virtual ~IProvidedFunctionNode();

    IProvidedFunctionNode(const IProvidedFunctionNode&) = delete;
    IProvidedFunctionNode& operator=(const IProvidedFunctionNode&) = delete;

    virtual void publish(Handler handler) = 0;
    virtual void unpublish() = 0;
    virtual void processNewCall(const std::string& request) = 0;
    virtual void publishNewCallResult(const std::string& result) = 0;
    virtual void resetInternFlow() = 0;

protected:
    struct Signals
    {
        tarvel::system::signals::signal<std::string> newCall;
        tarvel::system::signals::signal<std::string> callResult;
        tarvel::system::signals::signal<void> published;
        tarvel::system::signals::signal<void> unpublished;
    };

    IProvidedFunctionNode();

    // Declared before the references below, which it backs.
    std::shared_ptr<Signals> m_signals;

public:
    /// Each request text, before the handler runs.
    tarvel::system::signals::signal<std::string>& newCallSignal;
    /// Each result object text {"callId": <call id>, "val": <result>}.
    tarvel::system::signals::signal<std::string>& callResultSignal;
    /// After each publish.
    tarvel::system::signals::signal<void>& publishSignal;
    /// At the start of each unpublish.
    tarvel::system::signals::signal<void>& unpublishSignal;
};

/// A function node as published by its provider: callers send requests on
/// the node's channel, each request runs as a job on the transport's worker
/// threads without a strand (so calls of one node run concurrently, and the
/// handler must be reentrant), and the result goes back on the channel the
/// request names. A request that is not a call request, or whose handler
/// throws, is logged and gets no result (the caller times out); the process
/// goes on. Arguments and results are not validated here.
///
/// Threads: publish, unpublish and refreshPublishSignaling from any thread,
/// serialised by the node.
class ProvidedFunctionNode : public IProvidedFunctionNode
{
public:
    /// Writes the metadata (replacing a stale document) and removes a stale
    /// publication marker; the node is then not callable.
    ProvidedFunctionNode(std::shared_ptr<TransportContext> context, const std::string& name,
                         const std::string& metadata);
    /// Unpublishes and removes "<node>.meta"; failures are logged. Calls in
    /// flight finish without reaching this object.
    ~ProvidedFunctionNode() override;

    /// Starts serving with `handler` and writes "<node>.published". Ignored,
    /// with the handler, when already published.
    void publish(Handler handler) override;

    /// Stops serving: deletes the marker; requests still queued are dropped.
    void unpublish() override;

    bool published() const;

    /// When published: deletes and writes the marker again, so callers see
    /// a new publication; returns whether it did.
    bool refreshPublishSignaling();

    /// Runs `request` through the handler on the calling thread and emits
    /// callResultSignal with the result object. Throws what parsing or the
    /// handler throws; nothing without a handler.
    void processNewCall(const std::string& request) override;

    /// Sends the "val" of the result object `result` on the channel its
    /// "callId" names.
    void publishNewCallResult(const std::string& result) override;

    void resetInternFlow() override;

    const std::string& name() const { return m_nodeName; }

private:
    std::string m_nodeName;
    std::shared_ptr<TransportContext> m_context;
    std::shared_ptr<PubSubChannel> m_callChannel;
    std::shared_ptr<DataNode> m_publishedMarker;
    std::shared_ptr<DataNode> m_metaNode;
    std::shared_ptr<ProvidedFunctionNodeImpl> m_impl;
    // Serialises publish, unpublish and refresh. Recursive: the publish and
    // unpublish signals are emitted under it, and an observer may call back.
    std::recursive_mutex m_controlMutex;
    std::shared_ptr<SubscriptionGuard> m_callSubscription;
    std::atomic<bool> m_published{false};
};

} // namespace tarvel::commframework
