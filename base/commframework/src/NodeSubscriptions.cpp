#include "NodeSubscriptions.h"

#include <boost/signals2/connection.hpp>

#include "tarvel/commframework/CallbackTrigger.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/SubscriptionGuard.h"

#include "CallbackProtection.h"

namespace tarvel::commframework::detail {

std::shared_ptr<SubscriptionGuard> subscribeDeletion(const std::shared_ptr<IBackendClient>& client,
                                                     const std::string& name,
                                                     const std::shared_ptr<tarvel::system::Strand>& strand,
                                                     std::function<void()> callback)
{
    auto guarded = protect<>("deletion callback of", name, std::move(callback));
    // A lost connection counts as a deletion: the key may be gone when the
    // connection comes back. Scoped until the guard holds it.
    boost::signals2::scoped_connection lost = client->connectionLost.connect(guarded);
    const auto handle = client->subscribeDeletion(
        name,
        [guarded](const std::string& event) {
            if (event == "del" || event == "expired") {
                guarded();
            }
        },
        strand);
    auto guard = std::make_shared<SubscriptionGuard>(client, handle);
    guard->addRelatedConnection(lost.release());
    return guard;
}

std::shared_ptr<SubscriptionGuard> subscribeCreation(
    const std::shared_ptr<IBackendClient>& client, const std::string& name,
    const std::shared_ptr<tarvel::system::Strand>& strand, std::function<void()> callback,
    const std::function<std::shared_ptr<SubscriptionGuard>(std::function<void()>)>& deletion,
    const std::function<void()>& read)
{
    auto trigger = std::make_shared<CallbackTrigger>(std::move(callback));
    auto guard = deletion([trigger] { trigger->reset(); });
    // readOnReplay: after a reconnection the current value arrives as a
    // publication, so an existing node is reported as created again.
    const auto handle = client->subscribeChanged(
        name,
        protect<const std::string&>("creation callback of", name,
                                    [trigger](const std::string&) { trigger->set(true); }),
        strand, true);
    SubscriptionGuard changes(client, handle);
    guard->transferSubscriptions(changes);
    try {
        read();
        // Exists already: arm the trigger without reporting.
        trigger->set(false);
    } catch (...) {
        // Absent (or unreadable) now: the first publication reports it.
    }
    return guard;
}

} // namespace tarvel::commframework::detail
