/*
 * Ties back-end subscriptions to the lifetime of an object: handles are collected in a guard, and
 * its destructor unsubscribes each of them. The client is held weakly, so a guard neither keeps it
 * alive nor needs it to exist at the end. Access to the handle list is not locked, so adding,
 * transferring and destroying must not overlap between threads.
 */
#include "tarvel/commframework/SubscriptionGuard.h"

#include <exception>
#include <utility>

#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/system/Log.h"

namespace tarvel::commframework {

// Prints key before id: id 3 on key "a" gives {a, 3}.
std::ostream& operator<<(std::ostream& os, const SubscriptionHandle& handle)
{
    return os << '{' << handle.key() << ", " << handle.id() << '}';
}

SubscriptionGuard::SubscriptionGuard(const std::shared_ptr<IBackendClient>& client, SubscriptionHandle handle)
    : m_client(client)
{
    m_handles.push_back(std::move(handle));
}

SubscriptionGuard::~SubscriptionGuard()
{
    m_connections.clear();
    for (const auto& handle : m_handles) {
        // The try block sits inside the loop so that one failure does not strand the rest: if the
        // second of three handles throws, the third is still unsubscribed.
        try {
            TARVEL_LOG(debug, "libTarvelCommFramework", "un-subscribing: " << handle.key());
            // The locked pointer keeps the client alive until its unsubscribe call has returned.
            if (const auto client = m_client.lock()) {
                TARVEL_LOG(debug, "libTarvelCommFramework",
                           "calling synchronousUnsubscribe(t->comm(),h_); " << handle.key());
                client->unsubscribe(handle);
                TARVEL_LOG(debug, "libTarvelCommFramework",
                           "done synchronousUnsubscribe(t->comm(),h_); " << handle.key());
            } else {
                TARVEL_LOG(info, "libTarvelCommFramework",
                           "trying to un-subscribe, but the transport is destructed already. That's fine");
            }
            TARVEL_LOG(debug, "libTarvelCommFramework", "un-subscribing: " << handle.key() << " done");
        } catch (const CommunicationException& e) {
            TARVEL_LOG(info, "libTarvelCommFramework",
                       "ignorring exception while un-subscribing: " << handle.key() << " - "
                                                                    << tarvel::system::exceptionInspect(e));
        } catch (const std::exception& e) {
            TARVEL_LOG(info, "libTarvelCommFramework",
                       "ignorring exception while un-subscribing: " << handle.key() << " - " << e.what());
        } catch (...) {
            // A destructor must not throw; a back end that throws something
            // else is as broken as one that throws a std::exception.
            TARVEL_LOG(info, "libTarvelCommFramework",
                       "ignorring exception while un-subscribing: " << handle.key() << " - unknown exception");
        }
    }
}

void SubscriptionGuard::addSubscriptionHandle(SubscriptionHandle handle)
{
    // The handle must come from the client this guard was built with, because the destructor ends
    // every handle through that one client.
    m_handles.push_back(std::move(handle));
}

void SubscriptionGuard::addRelatedConnection(const boost::signals2::connection& connection)
{
    m_connections.addConnection(connection);
}

// Both guards must belong to the same client, and other must be a different guard: a vector cannot
// insert its own range into itself.
void SubscriptionGuard::transferSubscriptions(SubscriptionGuard& other)
{
    m_handles.insert(m_handles.end(), other.m_handles.begin(), other.m_handles.end());
    // Completes the change of owner. Without it both destructors would unsubscribe the same
    // handles.
    other.m_handles.clear();
    m_connections.transferConnections(other.m_connections);
}

} // namespace tarvel::commframework
