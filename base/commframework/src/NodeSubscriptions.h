#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tarvel/system/IOService.h"

namespace tarvel::commframework {
class IBackendClient;
class SubscriptionGuard;
} // namespace tarvel::commframework

// The deletion and creation subscriptions shared by DataNode and DataPoint.
namespace tarvel::commframework::detail {

/// `callback` runs when key `name` is deleted or expires (on `strand`) and
/// when the client loses its connection (on the client's thread).
std::shared_ptr<SubscriptionGuard> subscribeDeletion(const std::shared_ptr<IBackendClient>& client,
                                                     const std::string& name,
                                                     const std::shared_ptr<tarvel::system::Strand>& strand,
                                                     std::function<void()> callback);

/// `callback` runs at the first publication on `name` after the key was
/// absent. `deletion` makes the deletion subscription, `read` throws when
/// the key does not exist (both the node's own, virtual, operations).
std::shared_ptr<SubscriptionGuard> subscribeCreation(
    const std::shared_ptr<IBackendClient>& client, const std::string& name,
    const std::shared_ptr<tarvel::system::Strand>& strand, std::function<void()> callback,
    const std::function<std::shared_ptr<SubscriptionGuard>(std::function<void()>)>& deletion,
    const std::function<void()>& read);

} // namespace tarvel::commframework::detail
