/*
 * Gives access to one node's value by passing each operation to the back-end client under the
 * node's name. A write is validated if metadata was given, then stored, then published under the
 * same name that subscribeChanged listens on. The change, deletion and creation subscriptions are
 * all given the node's one strand.
 */
#include "tarvel/commframework/DataNode.h"

#include "tarvel/commframework/DataNodeValidator.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/SubscriptionGuard.h"

#include "CallbackProtection.h"
#include "NodeSubscriptions.h"
#include "Strands.h"

namespace tarvel::commframework {

DataNode::DataNode(const std::shared_ptr<TransportContext>& context, std::string name, bool mayCreate)
    : m_client(context->backendClient),
      m_nodeName(std::move(name)),
      m_strand(detail::makeStrand(*context)),
      m_mayCreate(mayCreate)
{
}

// Only this constructor creates a validator; nodes made without metadata write unchecked. The
// validator is built from m_nodeName because name has already been moved from, so m_nodeName must
// stay declared ahead of m_validator.
DataNode::DataNode(const std::shared_ptr<TransportContext>& context, std::string name, const std::string& metaData,
                   bool mayCreate)
    : m_client(context->backendClient),
      m_nodeName(std::move(name)),
      m_nodeMetaData(metaData),
      m_strand(detail::makeStrand(*context)),
      m_validator(std::make_shared<DataNodeValidator>(m_nodeName, metaData)),
      m_mayCreate(mayCreate)
{
}

DataNode::~DataNode() = default;

std::shared_ptr<SubscriptionGuard> DataNode::subscribeChanged(std::function<void(std::string)> callback)
{
    // The wrapper holds its own copies of the name and the callback and does not refer to this
    // object.
    const auto handle = m_client->subscribeChanged(
        m_nodeName,
        detail::protect<const std::string&>("change callback of", m_nodeName,
                                            [callback = std::move(callback)](const std::string& value) {
                                                callback(value);
                                            }),
        m_strand, false);
    return std::make_shared<SubscriptionGuard>(m_client, handle);
}

std::shared_ptr<SubscriptionGuard> DataNode::subscribeDeletion(std::function<void()> callback)
{
    return detail::subscribeDeletion(m_client, m_nodeName, m_strand, std::move(callback));
}

std::shared_ptr<SubscriptionGuard> DataNode::subscribeCreation(std::function<void()> callback)
{
    // Both lambdas capture this, so they may be called only while the node exists.
    return detail::subscribeCreation(
        m_client, m_nodeName, m_strand, std::move(callback),
        [this](std::function<void()> onDeletion) { return subscribeDeletion(std::move(onDeletion)); },
        [this] { read(); });
}

void DataNode::write(const std::string& value)
{
    // The result is ignored because false means that validation is disabled, not that the value is
    // bad. A refusal arrives as an exception, before anything is stored.
    if (m_validator) {
        m_validator->validate(value);
    }
    // Held over both calls so that writers sharing this object publish in the order they stored.
    // Otherwise one could store 1, another store and publish 2, and the first then publish 1,
    // leaving subscribers with 1 while 2 is stored.
    std::lock_guard<std::mutex> lock(m_writeMutex);
    m_client->writeNode(m_nodeName, value, m_mayCreate);
    m_client->publishNode(m_nodeName, value);
}

std::string DataNode::read()
{
    return m_client->readNode(m_nodeName);
}

void DataNode::remove()
{
    m_client->deleteNode(m_nodeName);
}

bool DataNode::available()
{
    return m_client->nodeExists(m_nodeName);
}

} // namespace tarvel::commframework
