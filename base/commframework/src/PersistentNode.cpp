/*
 * Keeps a node's value in the persistence store, through a data point on the context's persistent
 * client. Reading turns an absent key into an empty string, and one write can be skipped through
 * writeEnabled.
 */
#include "tarvel/commframework/PersistentNode.h"

#include "tarvel/commframework/DataPoint.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/ITransport.h"

namespace tarvel::commframework {

PersistentNode::PersistentNode(const std::shared_ptr<TransportContext>& context, const std::string& name)
{
    if (!context->persistentClient) {
        TARVEL_THROW(tarvel::system::LogicError, "no persistence store for node '" + name + "'");
    }
    // The persistent client takes the ordinary client's place, so the data point works on the
    // store.
    auto persistence =
        std::make_shared<TransportContext>(context->persistentClient, nullptr, context->ioService, context->postWork);
    m_dataPoint = std::make_shared<DataPoint>(std::move(persistence), name, true, PubSubProtocol::Plain);
}

PersistentNode::~PersistentNode() = default;

std::string PersistentNode::read()
{
    if (!m_dataPoint->available()) {
        return {};
    }
    try {
        return m_dataPoint->read();
    } catch (const GetException&) {
        // Deleted between the two commands: as absent.
        return {};
    }
}

// With writeEnabled false, writing "a" and then "b" skips "a", sets the flag back and stores "b".
void PersistentNode::write(const std::string& value)
{
    // exchange: of two racing writes after a clear, exactly one is skipped.
    if (writeEnabled.exchange(true)) {
        m_dataPoint->write(value);
    }
}

void PersistentNode::remove()
{
    m_dataPoint->remove();
}

} // namespace tarvel::commframework
