#pragma once

#include <functional>
#include <memory>

#include <boost/signals2/connection.hpp>

namespace tarvel::commframework {
class SubscriptionGuard;
}

namespace tarvel::system::signals {
template <typename T>
class signal;
}

namespace tarvel::zol::detail {
class SignalMutex;
}

namespace tarvel::zol {

/// An event of a node (the provider created it, deleted it) as a signal
/// that subscribes at the back end lazily: the first connect asks the
/// node's subscribe hook for a back-end subscription, which then serves
/// every slot until disconnectAllSlots or destruction.
///
/// Threads: any. One mutex per signal covers connect (with its immediate
/// call), emission and teardown, so slots of one signal never run at the
/// same time and a notification that arrives during a connect reaches the
/// new slot after its immediate call. A slot must not connect to or emit the
/// signal calling it: that throws tarvel::system::LogicError. Slots must not
/// throw.
class NotifySignal
{
public:
    /// Subscribes a callback at the back end; the subscription lasts as
    /// long as the returned guard.
    using SubscribeHook =
        std::function<std::shared_ptr<tarvel::commframework::SubscriptionGuard>(std::function<void()>)>;
    /// Whether the event's state holds now (for example: the node exists).
    using AvailableHook = std::function<bool()>;

    NotifySignal();
    /// disconnectAllSlots.
    ~NotifySignal();

    NotifySignal(const NotifySignal&) = delete;
    NotifySignal& operator=(const NotifySignal&) = delete;

    /// Set by the owning node before anything connects.
    void setHooks(SubscribeHook subscribeHook, AvailableHook availableHook);

    /// Connects `slot`; the first connection subscribes at the back end
    /// (std::bad_function_call without a subscribe hook; the hook's own
    /// failures propagate). With `callIfAvailable` the slot runs once before
    /// connect returns when the availability hook says the state holds; what
    /// the hook or that call throws is dropped and the connection stands.
    boost::signals2::connection connect(const std::function<void()>& slot, bool callIfAvailable) const;

    /// Emits to the connected slots, if any.
    void operator()();

    /// Disconnects every slot, then ends the back-end subscription (which
    /// waits for a notification under way); the next connect subscribes
    /// anew. Allowed from a slot of this signal.
    void disconnectAllSlots();

private:
    void _teardown();

    mutable std::shared_ptr<tarvel::system::signals::signal<void>> m_signal;
    std::shared_ptr<detail::SignalMutex> m_mutex;
    SubscribeHook m_subscribeHook;
    mutable std::shared_ptr<tarvel::commframework::SubscriptionGuard> m_subscription;
    AvailableHook m_availableHook;
};

} // namespace tarvel::zol
