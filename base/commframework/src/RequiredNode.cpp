/*
 * Gives a consumer access to a named value that lives in the back end. Reads, availability and
 * subscriptions pass straight to one enveloped DataPoint, and a plain write reaches it after
 * validation. The guarded variant keeps the reading side but turns a write into a request under a
 * separate key, which a provider has to take up.
 */
#include "tarvel/commframework/RequiredNode.h"

#include "tarvel/commframework/DataNodeValidator.h"
#include "tarvel/commframework/DataPoint.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/commframework/WireFormat.h"

namespace tarvel::commframework {

RequiredNode::RequiredNode(std::shared_ptr<TransportContext> context, const std::string& name,
                           const std::string& metadata)
    : m_nodeName(name),
      m_validator(std::make_shared<DataNodeValidator>(name, metadata)),
      m_valuePoint(std::make_shared<DataPoint>(std::move(context), name, false, PubSubProtocol::Enveloped))
{
}

RequiredNode::~RequiredNode() = default;

std::string RequiredNode::read() const
{
    return m_valuePoint->read();
}

void RequiredNode::write(const std::string& value)
{
    // Must come first: the call's result is not used, so an exception is the one way it can keep
    // the value from being written.
    m_validator->validate(value);
    m_valuePoint->write(value);
}

bool RequiredNode::available() const
{
    return m_valuePoint->available();
}

std::shared_ptr<SubscriptionGuard> RequiredNode::subscribeChanged(std::function<void(std::string)> callback)
{
    return m_valuePoint->subscribeChanged(std::move(callback));
}

std::shared_ptr<SubscriptionGuard> RequiredNode::subscribeCreation(std::function<void()> callback)
{
    return m_valuePoint->subscribeCreation(std::move(callback));
}

std::shared_ptr<SubscriptionGuard> RequiredNode::subscribeDeletion(std::function<void()> callback)
{
    return m_valuePoint->subscribeDeletion(std::move(callback));
}

// The request key is derived once from the node name: "pump" gives "pump.writeRequest".
RequiredGuardedNode::RequiredGuardedNode(const std::shared_ptr<TransportContext>& context, const std::string& name,
                                         const std::string& metadata)
    : RequiredNode(context, name, metadata), m_context(context), m_writeRequestKey(wire::writeRequestKey(name))
{
}

RequiredGuardedNode::~RequiredGuardedNode() = default;

void RequiredGuardedNode::write(const std::string& value)
{
    // The key exists only while a guarded provider is published: a refused
    // set means nobody would take the request.
    m_context->backendClient->writeNode(m_writeRequestKey, value, false);
    // Storing alone need not wake anybody: the in-memory store's write runs no change callback,
    // its publish does. Storing first lets a subscriber that reads the key on this message find
    // the new value.
    m_context->backendClient->publishNode(m_writeRequestKey, value);
}

} // namespace tarvel::commframework
