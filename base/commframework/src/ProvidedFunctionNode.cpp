/*
 * Offers a function to callers over publish/subscribe. A request arriving on the call channel is
 * queued to a worker, passes the newCall observers and runs through the handler, and its result
 * goes out on the channel derived from the result text. The shared impl holds handler and context,
 * so queued jobs do not need the node, while the observer signals are held weakly. publish sets
 * handler, subscription and marker key in that order, and unpublish undoes them in reverse.
 */
#include "tarvel/commframework/ProvidedFunctionNode.h"

#include <exception>

#include "tarvel/commframework/DataNode.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/PubSubChannel.h"
#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/commframework/WireFormat.h"
#include "tarvel/system/Log.h"

#include "CallbackProtection.h"
#include "LatencySteps.h"
#include "ProvidedFunctionNodeImpl.h"

namespace tarvel::commframework {

// m_signals has to be declared before the signal members, which are initialised from its contents.
IProvidedFunctionNode::IProvidedFunctionNode()
    : m_signals(std::make_shared<Signals>()),
      newCallSignal(m_signals->newCall),
      callResultSignal(m_signals->callResult),
      publishSignal(m_signals->published),
      unpublishSignal(m_signals->unpublished)
{
}

IProvidedFunctionNode::~IProvidedFunctionNode() = default;

// ---------------------------------------------------------------------------

ProvidedFunctionNodeImpl::ProvidedFunctionNodeImpl(std::shared_ptr<TransportContext> context)
    : m_context(std::move(context))
{
}

void ProvidedFunctionNodeImpl::setCallFunc(Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

// Returns a copy, so a call under way keeps its handler when unpublish clears the stored one.
ProvidedFunctionNodeImpl::Handler ProvidedFunctionNodeImpl::onCallFunc()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handler;
}

std::shared_ptr<TransportContext> ProvidedFunctionNodeImpl::transportContext()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_context;
}

void ProvidedFunctionNodeImpl::processNewCall(const std::string& request)
{
    // Copied, and called outside the lock: calls run concurrently.
    const Handler handler = onCallFunc();
    if (!handler) {
        return;
    }
    callResult(resultOf(handler, request));
}

std::string ProvidedFunctionNodeImpl::resultOf(const Handler& handler, const std::string& request)
{
    // Parsed before the step is passed, so a request whose parsing throws does not count as a
    // handler entry.
    wire::CallRequest call = wire::parseCallRequest(request);
    detail::passStep(detail::Step::CallHandlerEntered);
    return wire::callResultObject(call.callId, handler(call.args));
}

// ---------------------------------------------------------------------------

ProvidedFunctionNode::ProvidedFunctionNode(std::shared_ptr<TransportContext> context, const std::string& name,
                                           const std::string& metadata)
    : m_nodeName(name),
      m_context(std::move(context)),
      m_callChannel(std::make_shared<PubSubChannel>(*m_context, name, PubSubProtocol::Plain)),
      m_publishedMarker(std::make_shared<DataNode>(m_context, wire::publishedKey(name), true)),
      m_metaNode(std::make_shared<DataNode>(m_context, wire::metaKey(name), true)),
      m_impl(std::make_shared<ProvidedFunctionNodeImpl>(m_context))
{
    if (m_metaNode->available()) {
        m_metaNode->remove();
    }
    // Left by a provider that ended without unpublish: the function is not
    // callable until this one publishes it.
    if (m_publishedMarker->available()) {
        m_publishedMarker->remove();
    }
    m_metaNode->write(metadata);
    resetInternFlow();
}

ProvidedFunctionNode::~ProvidedFunctionNode()
{
    try {
        // Call observers go first so that they hear nothing more; the publish signals stay
        // connected until unpublish has told their observers. Clearing the impl's signals also
        // breaks a cycle: its newCall slot holds the impl itself.
        newCallSignal.disconnect_all_slots();
        callResultSignal.disconnect_all_slots();
        m_impl->newCall.disconnect_all_slots();
        m_impl->callResult.disconnect_all_slots();
        unpublish();
        publishSignal.disconnect_all_slots();
        unpublishSignal.disconnect_all_slots();
        m_metaNode->remove();
    } catch (const std::exception& e) {
        TARVEL_LOG(info, "libTarvelCommFramework",
                   "Got exception while destructing function node '" << m_nodeName << "' - " << detail::describe(e));
    }
}

void ProvidedFunctionNode::resetInternFlow()
{
    // Starts from empty signals so that a repeated call does not send each result twice; observers
    // connected from outside are dropped as well.
    newCallSignal.disconnect_all_slots();
    callResultSignal.disconnect_all_slots();
    m_impl->newCall.disconnect_all_slots();
    m_impl->callResult.disconnect_all_slots();
    publishSignal.disconnect_all_slots();
    unpublishSignal.disconnect_all_slots();

    // Weak: a call that finishes after the node is gone reaches no signal.
    const std::weak_ptr<Signals> signals = m_signals;
    // Slots of one signal run in connection order: observers of
    // newCallSignal see a request before the handler runs, and the result is
    // published before observers connected later to callResultSignal run.
    m_impl->callResult.connect([signals](const std::string& result) {
        if (const auto s = signals.lock()) {
            s->callResult(result);
        }
    });
    m_impl->newCall.connect([signals](const std::string& request) {
        if (const auto s = signals.lock()) {
            s->newCall(request);
        }
    });
    m_impl->newCall.connect([impl = m_impl](const std::string& request) { impl->processNewCall(request); });
    callResultSignal.connect([client = m_context->backendClient](const std::string& result) {
        // The target channel is taken from the result text, so concurrent calls share this slot
        // without state of their own.
        const wire::CallResult onWire = wire::resultOnWire(result);
        client->publishNode(onWire.channel, onWire.text);
        detail::passStep(detail::Step::CallResultSent);
    });
}

// Ignored while published, and the new handler is then not installed. The handler is set before
// the subscription so that the first request finds it, and the marker is written last so that
// callers who see it reach a live subscription.
void ProvidedFunctionNode::publish(Handler handler)
{
    std::lock_guard<std::recursive_mutex> lock(m_controlMutex);
    if (m_published) {
        return;
    }
    m_published = true;
    m_impl->setCallFunc(std::move(handler));
    try {
        m_callSubscription = m_callChannel->subscribeHandOver([impl = m_impl, name = m_nodeName](PubSubMessage message) {
            // On the delivering thread: only queue, so that calls of this
            // node run concurrently on the workers, one hop after arrival.
            impl->transportContext()->postWork([impl, name, request = std::move(message.payload)] {
                detail::runProtected("call of", name, [&] { impl->newCall(request); });
            });
        });
        m_publishedMarker->write("");
    } catch (...) {
        // Undoes the steps above, so a failed publish can be tried again.
        m_published = false;
        m_callSubscription.reset();
        m_impl->setCallFunc({});
        throw;
    }
    // Sent with the recursive lock still held, so a slot may call publish or unpublish on the same
    // thread.
    publishSignal();
}

void ProvidedFunctionNode::unpublish()
{
    std::lock_guard<std::recursive_mutex> lock(m_controlMutex);
    if (!m_published) {
        return;
    }
    // Observers are told while the function is still callable.
    unpublishSignal();
    std::exception_ptr failure;
    try {
        m_publishedMarker->remove();
    } catch (...) {
        // Kept until the local state is cleared: a marker that cannot be removed must not keep the
        // handler installed.
        failure = std::current_exception();
    }
    m_published = false;
    m_callSubscription.reset();
    // Requests already queued find no handler and are dropped.
    m_impl->setCallFunc({});
    if (failure) {
        std::rethrow_exception(failure);
    }
}

bool ProvidedFunctionNode::published() const
{
    return m_published;
}

bool ProvidedFunctionNode::refreshPublishSignaling()
{
    std::lock_guard<std::recursive_mutex> lock(m_controlMutex);
    if (!m_published) {
        return false;
    }
    // Removing and rewriting the marker shows watchers of the key a deletion and a creation;
    // handler and subscription stay, and publishSignal is not sent.
    m_publishedMarker->remove();
    m_publishedMarker->write("");
    return true;
}

// Runs the request on the calling thread and past newCallSignal, so its observers see nothing; the
// result still goes out through callResultSignal.
void ProvidedFunctionNode::processNewCall(const std::string& request)
{
    const Handler handler = m_impl->onCallFunc();
    if (!handler) {
        return;
    }
    callResultSignal(ProvidedFunctionNodeImpl::resultOf(handler, request));
}

// Sends a finished result straight to the back end, without telling the observers of
// callResultSignal.
void ProvidedFunctionNode::publishNewCallResult(const std::string& result)
{
    const wire::CallResult onWire = wire::resultOnWire(result);
    m_context->backendClient->publishNode(onWire.channel, onWire.text);
}

} // namespace tarvel::commframework
