#pragma once

#include <memory>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "tarvel/commframework/SubscriptionHandle.h"
#include "tarvel/system/ConnectionGuard.h"

namespace tarvel::commframework {

class IBackendClient;

/// Owns back-end subscriptions and the signal connections that belong to
/// them: every subscribe operation of the node layer returns one in a
/// std::shared_ptr, and the subscription lasts exactly as long as the guard.
///
/// Destruction first disconnects the related connections, then unsubscribes
/// each handle in the order it was added. It never throws: a back end that
/// fails to unsubscribe is logged and the next handle is still tried, and a
/// client that is gone already (transport torn down) is fine. It blocks for
/// as long as the client's unsubscribe does.
///
/// Threads: not synchronised; whichever owner lets go last destroys it, on
/// its own thread.
class SubscriptionGuard
{
public:
    /// Keeps only a weak reference to `client`.
    SubscriptionGuard(const std::shared_ptr<IBackendClient>& client, SubscriptionHandle handle);
    ~SubscriptionGuard();

    SubscriptionGuard(const SubscriptionGuard&) = delete;
    SubscriptionGuard& operator=(const SubscriptionGuard&) = delete;

    /// Appends `handle`; it is unsubscribed after those added before.
    void addSubscriptionHandle(SubscriptionHandle handle);

    /// Disconnects `connection` when the guard goes.
    void addRelatedConnection(const boost::signals2::connection& connection);

    /// Takes over `other`'s handles (appended, in their order) and its
    /// related connections; `other` keeps its client reference and owns
    /// nothing afterwards.
    void transferSubscriptions(SubscriptionGuard& other);

private:
    std::weak_ptr<IBackendClient> m_client;
    std::vector<SubscriptionHandle> m_handles;
    tarvel::system::ConnectionGuard m_connections;
};

} // namespace tarvel::commframework
