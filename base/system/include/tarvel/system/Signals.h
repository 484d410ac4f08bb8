#pragma once

#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/signals2/signal.hpp>

namespace tarvel::system::signals {

/// Marks a type as one of the system's signals; carries nothing.
class SignalBase
{
};

/// A Boost.Signals2 signal that carries one `const T&`. Slots run on the
/// emitting thread, in connection order, and must not throw. Not copyable;
/// moving hands the slots over.
template <typename T>
class signal : public boost::signals2::signal<void(const T&)>, SignalBase
{
};

/// The signal without payload.
template <>
class signal<void> : public boost::signals2::signal<void()>, SignalBase
{
};

/// Assignment policy: every assignment stores and emits, changed or not.
struct AssignAlways
{
};

/// Assignment policy: an assignment equal to the stored value (as
/// detail::is_equal with N decides) neither stores nor emits.
template <int N>
struct AssignOnlyOnChange
{
};

namespace detail {

/// Doubles are equal when they print alike in fixed notation with
/// `precision` decimals (classic locale): -0.00 differs from 0.00, NaNs of
/// the same sign are equal.
bool is_equal(const double& a, const double& b, int precision);

/// Every other type compares with its own operator==; the precision is not
/// used.
template <typename T>
bool is_equal(const T& a, const T& b, int /*precision*/)
{
    return a == b;
}

template <typename Policy>
struct PolicyTraits;

template <>
struct PolicyTraits<AssignAlways>
{
    static constexpr bool onlyOnChange = false;
    static constexpr int precision = 0;
};

template <int N>
struct PolicyTraits<AssignOnlyOnChange<N>>
{
    static constexpr bool onlyOnChange = true;
    static constexpr int precision = N;
};

} // namespace detail

/// A value with its own change signal. Assigning stores the value by the
/// policy and emits the signal on the assigning thread.
///
/// Threads: any thread may read, compare, assign and emit. Assignments and
/// emissions of one Value are serialised by its signal mutex, which is held
/// while the slots run; the value mutex, which guards the stored value, is
/// not. So a slot may read this Value (and any other) and may connect further
/// slots, but it must not assign to or emit the Value that called it: the
/// signal mutex is not recursive and the thread would block on itself.
/// Lock order: signal mutex, then value mutex.
///
/// Copies never copy connections: a copy gets a signal of its own without
/// slots.
template <typename T, typename Policy>
class Value
{
    using Traits = detail::PolicyTraits<Policy>;

    template <typename U>
    static constexpr bool isAssignableFrom =
        std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Value>;

public:
    using value_type = T;
    using signal_type = signal<T>;
    using slot_type = boost::signals2::slot<void(const T&)>;

    /// Value-initialised (0, false, 0.0, empty); nothing is emitted.
    Value() : m_value() {}

    /// Built from `initial`; nothing is emitted.
    template <typename U>
        requires isAssignableFrom<U>
    Value(U&& initial) : m_value(std::forward<U>(initial))
    {
    }

    /// Copies the stored value only; the copy has its own signal without slots.
    Value(const Value& other) : m_value(other.value()) {}

    /// Takes over `other`'s signal with its slots and its value, without
    /// locking. `other` is left without a signal and may only be destroyed.
    Value(Value&& other) noexcept
        : m_signal(std::move(other.m_signal)), m_value(std::move(other.m_value))
    {
    }

    ~Value() = default;

    /// Assigns `other`'s value by the policy; each object keeps its own slots.
    /// Self-assignment does nothing and emits nothing. Slots must not throw.
    Value& operator=(const Value& other) noexcept
    {
        if (this != &other) {
            _assign(other.value());
        }
        return *this;
    }

    /// As the copy assignment, reading `other` without locking it. Under
    /// AssignAlways the value is moved out of `other`.
    Value& operator=(Value&& other) noexcept
    {
        if (this != &other) {
            if constexpr (Traits::onlyOnChange) {
                _assign(static_cast<const T&>(other.m_value));
            } else {
                _assign(std::move(other.m_value));
            }
        }
        return *this;
    }

    template <typename U>
        requires isAssignableFrom<U>
    Value& operator=(U&& newValue)
    {
        assign_and_signal(std::forward<U>(newValue));
        return *this;
    }

    /// Assigns by the policy and emits. An exception from a slot reaches the
    /// caller; the new value stays stored. Throws std::system_error when a
    /// mutex cannot be locked.
    template <typename U>
        requires isAssignableFrom<U>
    void assign_and_signal(U&& newValue)
    {
        _assign(std::forward<U>(newValue));
    }

    /// A copy of the stored value.
    T value() const
    {
        std::lock_guard<std::mutex> lock(m_valueMutex);
        return m_value;
    }

    operator T() const { return value(); }

    /// Exact comparison of the stored values with T's operator== (for a
    /// double the plain floating-point comparison, unlike the policy).
    bool operator==(const Value& other) const
    {
        if (this == &other) {
            return true;
        }
        // `other` is copied under its own mutex first, so the two value
        // mutexes are never held together.
        const T otherValue = other.value();
        std::lock_guard<std::mutex> lock(m_valueMutex);
        return m_value == otherValue;
    }

    bool operator==(const T& other) const
    {
        std::lock_guard<std::mutex> lock(m_valueMutex);
        return m_value == other;
    }

    /// Emits the current value again (any policy); nothing is assigned.
    /// Slots must not throw.
    Value& operator()() noexcept
    {
        std::lock_guard<std::mutex> signalLock(m_signalMutex);
        // Assignments are held off by the signal mutex, so the stored value
        // is stable without the value mutex and readers are not blocked.
        m_signal(m_value);
        return *this;
    }

    /// Connects `slot` at the back; it receives later emissions only. Takes
    /// the signal's own mutex, not the Value's, so it may be called from a
    /// slot of this Value.
    boost::signals2::connection connect(const slot_type& slot) const
    {
        return m_signal.connect(slot);
    }

private:
    template <typename U>
    void _assign(U&& newValue)
    {
        std::lock_guard<std::mutex> signalLock(m_signalMutex);
        {
            std::lock_guard<std::mutex> valueLock(m_valueMutex);
            if constexpr (Traits::onlyOnChange) {
                if constexpr (std::is_same_v<std::remove_cvref_t<U>, T>) {
                    if (detail::is_equal(m_value, static_cast<const T&>(newValue),
                                         Traits::precision)) {
                        return;
                    }
                    m_value = std::forward<U>(newValue);
                } else {
                    T converted(std::forward<U>(newValue));
                    if (detail::is_equal(m_value, static_cast<const T&>(converted),
                                         Traits::precision)) {
                        return;
                    }
                    m_value = std::move(converted);
                }
            } else if constexpr (std::is_assignable_v<T&, U&&>) {
                m_value = std::forward<U>(newValue);
            } else {
                m_value = T(std::forward<U>(newValue));
            }
        }
        // The value mutex is free while the slots run, so they can read this
        // Value; the signal mutex keeps the stored value stable meanwhile.
        m_signal(m_value);
    }

    // connect() is const: connecting does not change the value.
    mutable signal_type m_signal;
    // Guards m_value.
    mutable std::mutex m_valueMutex;
    // Serialises assignments and emissions; taken before m_valueMutex.
    mutable std::mutex m_signalMutex;
    T m_value;
};

extern template class Value<bool, AssignAlways>;
extern template class Value<bool, AssignOnlyOnChange<2>>;
extern template class Value<int, AssignAlways>;
extern template class Value<int, AssignOnlyOnChange<2>>;
extern template class Value<unsigned int, AssignAlways>;
extern template class Value<unsigned int, AssignOnlyOnChange<2>>;
extern template class Value<double, AssignAlways>;
extern template class Value<double, AssignOnlyOnChange<2>>;
extern template class Value<std::string, AssignAlways>;
extern template class Value<std::string, AssignOnlyOnChange<2>>;

} // namespace tarvel::system::signals
