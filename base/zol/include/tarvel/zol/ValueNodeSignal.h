#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "tarvel/zol/Converters.h"

namespace tarvel::commframework {
class SubscriptionGuard;
}

namespace tarvel::zol {

namespace detail {

class SignalMutex;

/// The part of ValueNodeSignal that does not depend on the value type,
/// built once in the library: the mutex, the lazily made signal (carrying
/// the address of the value), the back-end subscription and the teardown.
/// Sharing it keeps the per-type cost of a node signal small.
class ValueNodeSignalCore
{
public:
    /// One set-up signal with the mutex, shared with its back-end callback
    /// so that a change arriving late, after the signal was replaced or the
    /// owner is gone, only emits into a signal without slots.
    struct Emitter;
    using ErasedSlot = boost::signals2::slot<void(const void*)>;
    /// Subscribes at the back end a callback that hands each value to
    /// emitFrom with the given emitter.
    using Subscribe =
        std::function<std::shared_ptr<tarvel::commframework::SubscriptionGuard>(const std::shared_ptr<Emitter>&)>;

    ValueNodeSignalCore();
    ~ValueNodeSignalCore();

    ValueNodeSignalCore(const ValueNodeSignalCore&) = delete;
    ValueNodeSignalCore& operator=(const ValueNodeSignalCore&) = delete;

    /// Under the mutex: sets up on first use, connects `slot`, then runs
    /// `immediate` (when set) and drops the std::exception it throws.
    boost::signals2::connection connect(const ErasedSlot& slot, const Subscribe& subscribe,
                                        const std::function<void()>& immediate) const;
    /// Under the mutex: a new signal (the slots of an earlier one are
    /// dropped) and, with `subscribe` set, a new back-end subscription; the
    /// earlier one ends once the mutex is released.
    void setup(const Subscribe& subscribe) const;
    /// Under the mutex: emits the value at `value` when set up.
    void emit(const void* value);
    /// The back-end callback's emission, under the mutex.
    static void emitFrom(const Emitter& emitter, const void* value);
    bool callingThisThread() const;
    /// Disconnects every slot, then, once the mutex is free, ends the
    /// subscription (which waits for a callback under way); allowed from a
    /// slot of this signal.
    void teardown();

private:
    void _setup(const Subscribe& subscribe) const;

    std::shared_ptr<SignalMutex> m_mutex;
    // Guarded by m_mutex; empty until the first connect.
    mutable std::shared_ptr<Emitter> m_emitter;
    mutable std::shared_ptr<tarvel::commframework::SubscriptionGuard> m_subscription;
};

} // namespace detail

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

    ValueNodeSignal() = default;
    /// Disconnects every slot, then ends the back-end subscription.
    ~ValueNodeSignal() = default;

    ValueNodeSignal(const ValueNodeSignal&) = delete;
    ValueNodeSignal& operator=(const ValueNodeSignal&) = delete;

    /// Set by the owning node when it is built. Without a subscribe hook the
    /// signal only carries what the node emits itself.
    void setHooks(SubscribeHook subscribeHook, ValueHook valueHook)
    {
        m_subscribeHook = std::move(subscribeHook);
        m_valueHook = std::move(valueHook);
    }

    /// Connects `slot` (with the objects it tracks); the first connection
    /// subscribes at the back end (the hook's failures propagate). With
    /// `callNow` the slot gets the value that the value hook reads, once,
    /// before connect returns; a failed read, an expired tracked object or a
    /// throwing slot is dropped and the connection stands.
    boost::signals2::connection connect(const slot_type& slot, bool callNow) const
    {
        detail::ValueNodeSignalCore::ErasedSlot erased(
            [function = slot.slot_function()](const void* value) { function(*static_cast<const T*>(value)); });
        erased.track(slot);
        std::function<void()> immediate;
        if (callNow) {
            immediate = [this, &slot] {
                const T value = m_valueHook();
                const auto tracked = slot.lock();
                slot.slot_function()(value);
            };
        }
        return m_core.connect(erased, _subscribe(), immediate);
    }

    /// Creates the signal (dropping an earlier one with its slots) and
    /// subscribes at the back end when a subscribe hook is set.
    void setup_internal_signal() const { m_core.setup(_subscribe()); }

    /// Emits `value` to the connected slots; nothing before the first
    /// connect.
    void operator()(const T& value) { m_core.emit(&value); }

    /// Whether the calling thread is inside a slot of this signal (or its
    /// connect): the owning node refuses a write from there before it
    /// changes anything.
    bool callingThisThread() const { return m_core.callingThisThread(); }

    /// The destructor's teardown, for an owner that must silence the signal
    /// before its other parts go; allowed from a slot of this signal. Called
    /// outside a slot, no slot runs any more when it returns. The next
    /// connect subscribes anew.
    void teardown() { m_core.teardown(); }

private:
    detail::ValueNodeSignalCore::Subscribe _subscribe() const
    {
        if (!m_subscribeHook) {
            return nullptr;
        }
        return [this](const std::shared_ptr<detail::ValueNodeSignalCore::Emitter>& emitter) {
            return m_subscribeHook([emitter](T value) { detail::ValueNodeSignalCore::emitFrom(*emitter, &value); });
        };
    }

    SubscribeHook m_subscribeHook;
    ValueHook m_valueHook;
    // Last: it goes first, so the subscription ends and the slots are
    // disconnected before the hooks.
    detail::ValueNodeSignalCore m_core;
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
