#include "tarvel/commframework/RequiredFunctionNode.h"

#include <future>
#include <optional>
#include <set>
#include <vector>

#include <json/value.h>

#include "tarvel/commframework/DataNode.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/FunctionNodeValidator.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/commframework/WireFormat.h"
#include "tarvel/system/Log.h"

#include "CallbackProtection.h"
#include "CallbackWorkers.h"
#include "LatencySteps.h"

namespace tarvel::commframework {

/// One call from its subscription to its end. Shared by the caller, the
/// subscription's callback and the result job; whoever takes the handle
/// unsubscribes, exactly once.
struct RequiredFunctionNode::PendingCall
{
    /// True for the one party that may act on the call's end: the first
    /// result after the request went out, or the caller giving up.
    bool claim(bool resultArrived)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (claimed || (resultArrived && !armed)) {
            return false;
        }
        claimed = true;
        return true;
    }

    void arm(SubscriptionHandle h)
    {
        std::lock_guard<std::mutex> lock(mutex);
        handle = std::move(h);
        subscribed = true;
        armed = true;
    }

    std::optional<SubscriptionHandle> takeHandle()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!subscribed) {
            return std::nullopt;
        }
        subscribed = false;
        return handle;
    }

    /// Ends the subscription if nobody did; a failure is logged.
    void unsubscribe(IBackendClient& client, const std::string& node)
    {
        _end(node, [&](const SubscriptionHandle& h) {
            client.unsubscribe(h);
            detail::passStep(detail::Step::CallUnsubscribed);
        });
    }

    /// As unsubscribe, without waiting for the back end's answer; the call's
    /// state is kept until it came.
    void unsubscribeLater(IBackendClient& client, const std::string& node, std::shared_ptr<PendingCall> self)
    {
        _end(node, [&](const SubscriptionHandle& h) {
            client.unsubscribeLater(h, [self = std::move(self)] { detail::passStep(detail::Step::CallUnsubscribed); });
        });
    }

    template <typename End>
    void _end(const std::string& node, End end)
    {
        const auto h = takeHandle();
        if (!h) {
            return;
        }
        try {
            end(*h);
        } catch (const std::exception& e) {
            TARVEL_LOG(info, "libTarvelCommFramework",
                       "ignorring exception while un-subscribing: " << h->key() << " of " << node << " - "
                                                                    << detail::describe(e));
        }
    }

    std::mutex mutex; // guards the members below
    SubscriptionHandle handle;
    bool subscribed = false;
    // Set just before the request is sent; a message before it is not an
    // answer (the channel name is unique, but anyone may publish on it).
    bool armed = false;
    bool claimed = false;
    std::function<void(std::string)> onResult;
};

/// The calls of a node still waiting, ended by the node's destructor.
struct RequiredFunctionNode::PendingCalls
{
    void add(const std::shared_ptr<PendingCall>& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.insert(call);
    }

    void remove(const std::shared_ptr<PendingCall>& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.erase(call);
    }

    std::vector<std::shared_ptr<PendingCall>> takeAll()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::shared_ptr<PendingCall>> all(calls.begin(), calls.end());
        calls.clear();
        return all;
    }

    std::mutex mutex; // guards calls
    std::set<std::shared_ptr<PendingCall>> calls;
};

RequiredFunctionNode::RequiredFunctionNode(std::shared_ptr<TransportContext> context, const std::string& name,
                                           const std::chrono::milliseconds& timeout, const std::string& metadata)
    : m_context(std::move(context)),
      m_nodeName(name),
      m_timeout(timeout),
      m_validator(std::make_shared<FunctionNodeValidator>(name, metadata)),
      m_publicationWatcher(std::make_shared<DataNode>(m_context, wire::publishedKey(name), false)),
      m_pending(std::make_shared<PendingCalls>())
{
}

RequiredFunctionNode::~RequiredFunctionNode()
{
    for (const auto& call : m_pending->takeAll()) {
        call->claim(false);
        call->unsubscribe(*m_context->backendClient, m_nodeName);
    }
}

std::shared_ptr<RequiredFunctionNode::PendingCall> RequiredFunctionNode::_startCall(
    const Json::Value& args, std::function<void(std::string)> onResult, bool resultOnDeliveringThread)
{
    m_validator->validate(args);
    const std::string callId = wire::newCallId(m_nodeName);
    auto call = std::make_shared<PendingCall>();
    call->onResult = std::move(onResult);
    const auto& client = m_context->backendClient;

    // Runs on the thread that delivers the message (a store's publisher, a
    // back end's I/O thread): it must not block, so the unsubscription
    // happens in the waiting caller or in a job.
    auto onMessage = [call, name = m_nodeName, context = std::weak_ptr<TransportContext>(m_context),
                      pending = std::weak_ptr<PendingCalls>(m_pending),
                      resultOnDeliveringThread](const std::string& text) {
        detail::passStep(detail::Step::CallResultReceived);
        if (!call->claim(true)) {
            return;
        }
        if (resultOnDeliveringThread) {
            call->onResult(text);
            return;
        }
        const auto ctx = context.lock();
        if (!ctx) {
            return;
        }
        ctx->postWork([call, name, context, pending, text] {
            detail::runProtected("result callback of", name, [&] {
                if (const auto c = context.lock()) {
                    call->unsubscribe(*c->backendClient, name);
                }
                if (const auto p = pending.lock()) {
                    p->remove(call);
                }
                call->onResult(text);
            });
        });
    };
    const SubscriptionHandle handle = client->subscribeChanged(
        callId, detail::protect<const std::string&>("result of", m_nodeName, std::move(onMessage)), nullptr, false);
    detail::passStep(detail::Step::CallSubscribed);
    call->arm(handle);
    m_pending->add(call);

    std::int64_t receivers = 0;
    try {
        receivers = client->publishNode(m_nodeName, wire::callRequest(callId, args));
    } catch (...) {
        call->claim(false);
        call->unsubscribe(*client, m_nodeName);
        m_pending->remove(call);
        throw;
    }
    detail::passStep(detail::Step::CallPublished);
    if (receivers == 0) {
        call->claim(false);
        call->unsubscribe(*client, m_nodeName);
        m_pending->remove(call);
        TARVEL_THROW(SetException, "Function call '" + m_nodeName + "' not provided");
    }
    return call;
}

std::string RequiredFunctionNode::call(const Json::Value& args)
{
    detail::passStep(detail::Step::CallStarted);
    auto promise = std::make_shared<std::promise<std::string>>();
    std::future<std::string> future = promise->get_future();
    // The result is handed over on the delivering thread: waiting here needs
    // no worker to finish the call.
    const auto call = _startCall(
        args, [promise](std::string text) { promise->set_value(std::move(text)); }, true);

    std::future_status status;
    {
        const detail::CallbackWorkers::BlockingWait blocked;
        status = future.wait_for(m_timeout);
    }
    detail::passStep(detail::Step::CallCallerWoken);
    const bool gaveUp = status != std::future_status::ready && call->claim(false);
    if (gaveUp) {
        // Ended before the caller hears of it: a late result finds nobody.
        call->unsubscribe(*m_context->backendClient, m_nodeName);
        m_pending->remove(call);
        TARVEL_THROW(TimeoutException, "timeout elapsed for node " + m_nodeName);
    }
    // The result is in hand, or claimed just at the deadline and on its way:
    // the caller need not wait for the channel's end.
    call->unsubscribeLater(*m_context->backendClient, m_nodeName, call);
    m_pending->remove(call);
    if (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        TARVEL_THROW(TimeoutException, "timeout elapsed for node " + m_nodeName);
    }
    return future.get();
}

void RequiredFunctionNode::call_async(const Json::Value& args, const std::function<void(std::string)>& callback)
{
    _startCall(args, callback, false);
}

bool RequiredFunctionNode::callable()
{
    return m_publicationWatcher->available();
}

std::shared_ptr<SubscriptionGuard> RequiredFunctionNode::subscribeNodePublish(const std::function<void()>& callback)
{
    return m_publicationWatcher->subscribeCreation(callback);
}

std::shared_ptr<SubscriptionGuard> RequiredFunctionNode::subscribeNodeDeletion(std::function<void()> callback)
{
    return m_publicationWatcher->subscribeDeletion(std::move(callback));
}

} // namespace tarvel::commframework
