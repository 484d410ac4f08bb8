/*
 * Stores one node's value and announces each write in a message carrying this object's origin.
 * write frames the message, then gives value and message to the client in one call;
 * subscribeChanged drops messages with the object's own origin, so an instance does not hear its
 * own writes.
 */
#include "tarvel/commframework/DataPoint.h"

#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/system/UUIDGenerator.h"

#include "LatencySteps.h"
#include "NodeSubscriptions.h"

namespace tarvel::commframework {

// The origin is generated per object, not per node: two DataPoints on the same name hear each
// other's writes, even within one process. m_channel is built from *m_context, as context has been
// moved from, so m_context must stay declared ahead of it.
DataPoint::DataPoint(std::shared_ptr<TransportContext> context, const std::string& name, bool mayCreate,
                     PubSubProtocol protocol)
    : m_context(std::move(context)),
      m_nodeName(name),
      m_origin(tarvel::system::UUIDGenerator::generateUUID()),
      m_channel(*m_context, name, protocol),
      m_mayCreate(mayCreate)
{
}

DataPoint::~DataPoint() = default;

std::shared_ptr<SubscriptionGuard> DataPoint::subscribeChanged(std::function<void(std::string)> callback)
{
    // The origin is captured by copy, so the filter does not need this object. A message with an
    // empty origin differs from it and is delivered.
    return m_channel.subscribeChanged([origin = m_origin, callback = std::move(callback)](PubSubMessage message) {
        if (message.origin != origin) {
            detail::passStep(detail::Step::WriteDelivered);
            callback(std::move(message.payload));
        }
    });
}

std::shared_ptr<SubscriptionGuard> DataPoint::subscribeDeletion(std::function<void()> callback)
{
    return detail::subscribeDeletion(m_context->backendClient, m_nodeName, m_channel.strand(), std::move(callback));
}

std::shared_ptr<SubscriptionGuard> DataPoint::subscribeCreation(std::function<void()> callback)
{
    // Both lambdas work through this object and may be called only while it exists.
    return detail::subscribeCreation(
        m_context->backendClient, m_nodeName, m_channel.strand(), std::move(callback),
        [this](std::function<void()> onDeletion) { return subscribeDeletion(std::move(onDeletion)); },
        [this] { read(); });
}

void DataPoint::write(const std::string& value)
{
    detail::passStep(detail::Step::WriteStarted);
    // Framed before anything is stored: a payload that cannot travel must
    // not leave a stored value nobody was told about.
    const std::string message = m_channel.frame(PubSubMessage{value, m_origin});
    // Lets writers sharing this object store and publish one at a time; other DataPoints on the
    // same node are not held back. If the client throws, the WritePublished step is not passed.
    std::lock_guard<std::mutex> lock(m_writeMutex);
    m_context->backendClient->writeAndPublishNode(m_nodeName, value, m_mayCreate, message);
    detail::passStep(detail::Step::WritePublished);
}

std::string DataPoint::read()
{
    return m_context->backendClient->readNode(m_nodeName);
}

void DataPoint::remove()
{
    m_context->backendClient->deleteNode(m_nodeName);
}

bool DataPoint::available()
{
    return m_context->backendClient->nodeExists(m_nodeName);
}

} // namespace tarvel::commframework
