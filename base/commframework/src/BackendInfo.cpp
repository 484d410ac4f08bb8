/*
 * Passes the back-end client's reconnected and connectionLost signals on to the handlers of the
 * same names. The slots capture this, so the destructor clears the connections before the members
 * go.
 */
#include "tarvel/commframework/BackendInfo.h"

#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/ITransport.h"

namespace tarvel::commframework {

BackendInfo::BackendInfo(std::shared_ptr<TransportContext> context)
    : m_connections(std::make_shared<tarvel::system::ConnectionGuard>())
{
    m_connections->addConnection(context->backendClient->reconnected.connect([this] { reconnected(); }));
    m_connections->addConnection(context->backendClient->connectionLost.connect([this] { connectionLost(); }));
}

BackendInfo::~BackendInfo()
{
    m_connections->clear();
}

} // namespace tarvel::commframework
