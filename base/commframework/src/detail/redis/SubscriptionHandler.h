#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "tarvel/commframework/SubscriptionHandle.h"
#include "tarvel/commframework/redis/IClientWrapper.h"

namespace tarvel::commframework::redis {

/// The subscriptions of one back-end client, kept so that they survive a
/// reconnection: the handles given to the node layer stay valid while the
/// wrapper's subscriptions are made anew on every new connection.
///
/// Threads: any; one mutex serialises every operation and is held while the
/// wrapper subscribes, sends an unsubscription and reads, and while replayed
/// callbacks run (not while an unsubscription's answer is awaited, so that
/// ending one subscription does not hold up the others). Such a callback
/// must not subscribe or unsubscribe on the same client from that thread.
class SubscriptionHandler
{
public:
    using Callback = std::function<void(const std::string&)>;

    /// `wrapper` must outlive the handler.
    explicit SubscriptionHandler(IClientWrapper& wrapper);
    /// Forgets the table without unsubscribing.
    virtual ~SubscriptionHandler() = default;
    SubscriptionHandler(const SubscriptionHandler&) = delete;
    SubscriptionHandler& operator=(const SubscriptionHandler&) = delete;

    /// Subscribes on the wrapper and keeps the entry, also when the wrapper
    /// reported a failure without throwing (it is made again at the next
    /// replay). Handles are numbered from 0 in subscription order, failed
    /// ones included. An exception of the wrapper leaves no entry.
    SubscriptionHandle subscribeChanged(const std::string& channel, Callback callback, bool readOnReplay);

    /// Removes the entry with the handle's number, then unsubscribes it on
    /// the wrapper (UnsubscribeException passes on). An unknown number does
    /// nothing.
    void unsubscribe(const SubscriptionHandle& handle);

    /// As unsubscribe, without waiting for the server's answer; `confirmed`
    /// runs once it came (see IBackendClient::unsubscribeLater). A failure to
    /// send the request is logged: the subscription goes with its
    /// connection. An unknown number runs `confirmed` at once.
    void unsubscribeLater(const SubscriptionHandle& handle, std::function<void()> confirmed);

    /// Unsubscribes every entry in table order, then empties the table; an
    /// exception stops the loop and leaves the table as it was.
    void unsubscribeAll();

    /// Subscribes every entry again, in the order the subscriptions were
    /// first made, and after each one with readOnReplay reads the key of
    /// the same name ("GET") and hands its value to the callback; a failed
    /// read or callback is skipped. A failure to subscribe ends the replay
    /// and passes on. Run after each reconnection.
    void replaySubscribtions();

    /// Number of live entries.
    std::size_t size() const;

private:
    struct Entry
    {
        bool readOnReplay;
        Callback callback;
        SubscriptionHandle wrapperHandle;
    };

    IClientWrapper& m_wrapper;
    mutable std::mutex m_mutex; // guards the members below, held for each whole operation
    unsigned m_nextNumber = 0;
    // Handles order by number only: the table is in subscription order.
    std::map<SubscriptionHandle, Entry> m_subscriptions;
};

} // namespace tarvel::commframework::redis
