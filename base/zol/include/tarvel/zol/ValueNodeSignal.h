#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tarvel/system/Signals.h"
#include "tarvel/zol/Converters.h"
#include "tarvel/zol/detail/SignalMutex.h"

namespace tarvel::commframework {
class SubscriptionGuard;
}

namespace tarvel::zol {

/// The changes of a node's value as a signal that subscribes at the back end
/// lazily: the first connect asks the node's subscribe hook for a back-end
/// subscription, which then serves every slot until the signal is
/// destroyed. The node also emits local writes itself (operator()).
///
/// Threads: any. One mutex per signal covers connect (with its immediate
/// call), every emission and the teardown, so slots of one signal never run
/// at the same time, and a change that arrives during a connect reaches the
/// new slot after its immediate call. A slot must not connect to, emit or
/// write through the signal calling it: that throws
/// tarvel::system::LogicError. Slots must not throw.
template <typename T>
class ValueNodeSignal
{
public:
    using slot_type = boost::signals2::slot<void(const T&)>;
    /// Subscribes a value callback at the back end; the subscription lasts
    /// as long as the returned guard.
    using SubscribeHook =
        std::function<std::shared_ptr<tarvel::commframework::SubscriptionGuard>(std::function<void(T)>)>;
    /// Reads the node's value now.
    using ValueHook = std::function<T()>;

    ValueNodeSignal() : m_mutex(std::make_shared<detail::SignalMutex>()) {}

    /// Ends the back-end subscription, then disconnects every slot.
    ~ValueNodeSignal() { teardown(); }

    ValueNodeSignal(const ValueNodeSignal&) = delete;
    ValueNodeSignal& operator=(const ValueNodeSignal&) = delete;

    /// Set by the owning node when it is built. Without a subscribe hook the
    /// signal only carries what the node emits itself.
    void setHooks(SubscribeHook subscribeHook, ValueHook valueHook)
    {
        m_subscribeHook = std::move(subscribeHook);
        m_valueHook = std::move(valueHook);
    }

    /// Connects `slot`; the first connection subscribes at the back end (the
    /// hook's failures propagate). With `callNow` the slot gets the value
    /// that the value hook reads, once, before connect returns; a failed
    /// read, an expired tracked object or a throwing slot is dropped and the
    /// connection stands.
    boost::signals2::connection connect(const slot_type& slot, bool callNow) const
    {
        std::lock_guard<detail::SignalMutex> lock(*m_mutex);
        if (!m_signal) {
            _setup();
        }
        auto connection = m_signal->connect(slot);
        if (callNow) {
            try {
                const T value = m_valueHook();
                const auto tracked = slot.lock();
                slot.slot_function()(value);
            } catch (const std::exception&) {
                // The late consumer only misses the present value.
            }
        }
        return connection;
    }

    /// Creates the signal (dropping an earlier one with its slots) and
    /// subscribes at the back end when a subscribe hook is set.
    void setup_internal_signal() const
    {
        std::lock_guard<detail::SignalMutex> lock(*m_mutex);
        _setup();
    }

    /// Emits `value` to the connected slots; nothing before the first
    /// connect.
    void operator()(const T& value)
    {
        std::lock_guard<detail::SignalMutex> lock(*m_mutex);
        if (m_signal) {
            (*m_signal)(value);
        }
    }

    /// Whether the calling thread is inside a slot of this signal (or its
    /// connect): the owning node refuses a write from there before it
    /// changes anything.
    bool callingThisThread() const { return m_mutex->heldByThisThread(); }

    /// The destructor's teardown, for an owner that must silence the signal
    /// before its other parts go; allowed from a slot of this signal. The
    /// next connect subscribes anew.
    void teardown()
    {
        const auto lock = detail::teardownLock(*m_mutex);
        if (m_signal) {
            m_subscription.reset();
            m_signal->disconnect_all_slots();
            m_signal.reset();
        }
    }

private:
    void _setup() const
    {
        auto signal = std::make_shared<tarvel::system::signals::signal<T>>();
        std::shared_ptr<tarvel::commframework::SubscriptionGuard> subscription;
        if (m_subscribeHook) {
            // The callback shares mutex and signal, so a change that comes
            // late, after this object is gone, only emits into an empty
            // signal.
            subscription = m_subscribeHook([mutex = m_mutex, signal](T value) {
                std::lock_guard<detail::SignalMutex> callbackLock(*mutex);
                (*signal)(value);
            });
        }
        m_subscription = std::move(subscription);
        m_signal = std::move(signal);
    }

    mutable std::shared_ptr<tarvel::system::signals::signal<T>> m_signal;
    std::shared_ptr<detail::SignalMutex> m_mutex;
    SubscribeHook m_subscribeHook;
    ValueHook m_valueHook;
    mutable std::shared_ptr<tarvel::commframework::SubscriptionGuard> m_subscription;
};

// The value types of the library's converters are built once, in the
// library.
extern template class ValueNodeSignal<bool>;
extern template class ValueNodeSignal<std::int64_t>;
extern template class ValueNodeSignal<std::uint64_t>;
extern template class ValueNodeSignal<double>;
extern template class ValueNodeSignal<std::string>;
extern template class ValueNodeSignal<Json::Value>;
extern template class ValueNodeSignal<std::vector<unsigned char>>;
extern template class ValueNodeSignal<IntDynamicMeta>;
extern template class ValueNodeSignal<UIntDynamicMeta>;
extern template class ValueNodeSignal<DecimalDynamicMeta>;

} // namespace tarvel::zol
