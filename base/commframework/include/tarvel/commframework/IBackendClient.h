#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tarvel/commframework/SubscriptionHandle.h"
#include "tarvel/system/IOService.h"
#include "tarvel/system/Signals.h"

namespace tarvel::commframework {

/// One key/value store with publish/subscribe channels and key deletion
/// events: a Redis server or an in-memory store. The node layer builds every
/// node from these operations; key and channel names are used unchanged.
///
/// Threads: every operation may be called from any thread. Failures throw
/// the exceptions of Exceptions.h.
class IBackendClient
{
public:
    using MessageCallback = std::function<void(const std::string&)>;

    virtual ~IBackendClient() = default;

    /// Emitted when the connection is lost and reconnection has started.
    tarvel::system::signals::signal<void> connectionLost;
    /// Emitted after a reconnection, once the subscriptions are replayed.
    tarvel::system::signals::signal<void> reconnected;

    /// Creates `name` with `value` only if it does not exist. What an
    /// existing key does depends on the store: Redis throws SetException,
    /// the in-memory store changes nothing.
    virtual void createNode(const std::string& name, const std::string& value) = 0;

    /// Removes the key; a missing key is not an error.
    virtual void deleteNode(const std::string& name) = 0;

    /// Sends `value` to the subscribers of channel `name` without storing
    /// it; returns how many received it.
    virtual std::int64_t publishNode(const std::string& name, const std::string& value) = 0;

    /// Stores `value`. With `mayCreate` clear only an existing key is
    /// written; a missing one throws SetException.
    virtual void writeNode(const std::string& name, const std::string& value, bool mayCreate) = 0;

    /// writeNode, then publishNode of `message` on the channel of the same
    /// name, as one step where the store allows it (Redis: one script, one
    /// round trip): when the write is refused nothing is published. Returns
    /// the number of receivers. The default makes the two calls.
    virtual std::int64_t writeAndPublishNode(const std::string& name, const std::string& value, bool mayCreate,
                                             const std::string& message);

    /// The stored value; GetException when the key does not exist.
    virtual std::string readNode(const std::string& name) = 0;

    virtual bool nodeExists(const std::string& name) = 0;

    /// The stored values of `names`, in their order, read in one step where
    /// the store allows it (Redis: one MGET, one round trip); empty for a key
    /// readNode would refuse (missing, or not a string). Other failures throw
    /// as readNode does. The default calls readNode for each.
    virtual std::vector<std::optional<std::string>> readNodes(const std::vector<std::string>& names);

    /// `callback` gets every text published on channel `name` from now on:
    /// posted to `strand` when one is given, else on the thread that
    /// delivers it (a store's caller, the Redis I/O thread). With
    /// `readOnReplay` a reconnecting client also reads key `name` and
    /// delivers its value after replaying the subscription.
    virtual SubscriptionHandle subscribeChanged(const std::string& name,
                                                MessageCallback callback,
                                                std::shared_ptr<tarvel::system::Strand> strand,
                                                bool readOnReplay) = 0;

    /// `callback` gets the name of every lifecycle event of key `name`;
    /// "del" and "expired" mean the key is gone.
    virtual SubscriptionHandle subscribeDeletion(const std::string& name,
                                                 MessageCallback callback,
                                                 std::shared_ptr<tarvel::system::Strand> strand) = 0;

    /// Ends a subscription; an unknown handle is ignored. Blocks until the
    /// back end confirms; throws UnsubscribeException when it cannot.
    virtual void unsubscribe(const SubscriptionHandle& handle) = 0;

    /// Ends a subscription as unsubscribe does, without waiting for the back
    /// end: no callback of it starts after the return. `confirmed`, when
    /// given, runs once the back end has confirmed, on the thread that learns
    /// it (it must not block), or is dropped when the connection goes first.
    /// A subscription the back end cannot be asked to end goes with its
    /// connection, so nothing is reported. The default unsubscribes at once.
    virtual void unsubscribeLater(const SubscriptionHandle& handle, std::function<void()> confirmed);

    /// Stops delivering subscription messages (shutdown).
    virtual void clearSubscriptions() = 0;

    /// Stops reconnection attempts (shutdown).
    virtual void stopConnectionManager() = 0;

    virtual void disconnect() = 0;

    /// Whether the client is connected.
    virtual bool available() = 0;
};

} // namespace tarvel::commframework
