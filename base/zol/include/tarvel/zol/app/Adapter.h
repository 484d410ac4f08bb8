#pragma once

// Adapters connect a program's own objects to the nodes of its interfaces
// and undo every connection when they go:
//
//     class FanAdapter : public tarvel::zol::app::Adapter
//     {
//     public:
//         FanAdapter(Fans& fans, FanInterface& iface)
//         {
//             connect(fans.speed, *iface.speed, true);   // value -> node
//             connect(fans.alarm, [this](bool on) { onAlarm(on); }, true);   // value -> callback
//             connect_accessnode(*iface.mode, create_callback(fans, &Fans::SetMode), true);
//             publish(*iface.reset, create_callback(fans, &Fans::Reset));
//         }
//     };
//
// An adapter is built after the component and its interfaces and destroyed
// before them: its undo calls touch the nodes.

#include <concepts>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include <boost/signals2/connection.hpp>

#include "tarvel/system/ScopeCall.h"

namespace tarvel::zol {

namespace detail {

template <typename T>
struct IsOptional : std::false_type
{
};

template <typename T>
struct IsOptional<std::optional<T>> : std::true_type
{
};

/// The type that a tarvel::system::signals::Value (constant or not) holds.
template <typename Value>
using ValueType = typename std::remove_cv_t<Value>::value_type;

/// A callback that takes what `Value` emits.
template <typename Callback, typename Value>
concept ValueCallback = std::invocable<Callback&, const ValueType<Value>&>;

/// A callback with the mutex that keeps its first call and the signalled
/// calls one at a time.
template <typename Callback>
struct SerialCallback
{
    explicit SerialCallback(Callback c) : callback(std::move(c)) {}

    std::mutex mutex;
    Callback callback;
};

/// Writes every value that `value` (a tarvel::system::signals::Value)
/// emits to `node` through its virtual write, on the assigning thread; an
/// empty std::optional unpublishes the node instead. With `writeNow` the
/// present value is written once at once, on the calling thread; when that
/// write fails, the slot is disconnected again and the failure propagates.
/// Returns the connection to the value's signal.
template <typename Value, typename Node>
    requires(!ValueCallback<Node, Value>)
boost::signals2::connection connect(Value& value, Node& node, bool writeNow)
{
    using T = typename std::remove_cv_t<Value>::value_type;
    const auto apply = [&node](const T& v) {
        if constexpr (IsOptional<T>::value) {
            if (v) {
                node.write(*v);
            } else {
                node.unpublish();
            }
        } else {
            node.write(v);
        }
    };
    auto connection = value.connect(apply);
    if (writeNow) {
        try {
            apply(value.value());
        } catch (...) {
            connection.disconnect();
            throw;
        }
    }
    return connection;
}

} // namespace detail

namespace app {

/// Base of every adapter: a list of undo calls run, the latest first, when
/// the adapter is destroyed. Undo calls must not throw.
///
/// Threads: build and destroy an adapter on one thread; the connected
/// callbacks run on the threads of their signals.
class Adapter
{
public:
    Adapter() : m_calls(std::make_unique<tarvel::system::utils::ScopeCallList>()) {}
    /// Runs the undo calls, the latest first.
    virtual ~Adapter() = default;

    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    /// A callable that calls `function` on `object`, which must outlive it.
    template <typename Object, typename Result, typename... Args>
    static std::function<Result(Args...)> create_callback(Object& object, Result (Object::*function)(Args...))
    {
        return [&object, function](Args... args) -> Result { return (object.*function)(std::forward<Args>(args)...); };
    }

    /// Connects `callback` to the typed change signal of `node` (a typed
    /// value node, provided or required); with `callNow` it also gets the
    /// present value at once (see ValueNodeSignal::connect). Undone by
    /// disconnecting exactly this connection. The subscribe hook's failures
    /// propagate.
    template <typename Node, typename Callback>
    void connect_accessnode(Node& node, Callback callback, bool callNow)
    {
        const auto connection = node.changed.connect(std::move(callback), callNow);
        m_calls->push_front([connection] { connection.disconnect(); });
    }

    /// Publishes `handler` on a generated provided function node (its
    /// publish converts arguments and result); undone by the node's
    /// unpublish.
    template <typename FunctionNode, typename Handler>
    void publish(FunctionNode& node, Handler handler)
    {
        node.publish(std::move(handler));
        m_calls->push_front([&node] { node.unpublish(); });
    }

    /// detail::connect of `value` and `node`; undone by disconnecting the
    /// connection (nothing when the value is gone already).
    template <typename Value, typename Node>
        requires(!detail::ValueCallback<Node, Value>)
    void connect(Value& value, Node& node, bool writeNow)
    {
        const auto connection = detail::connect(value, node, writeNow);
        m_calls->push_front([connection] { connection.disconnect(); });
    }

    /// Connects `callback` to the change signal of `value` (a
    /// tarvel::system::signals::Value, constant or not): it is called with
    /// every emitted value on the assigning thread. With `callNow` it is
    /// also called once at once, on the calling thread, with the present
    /// value copied under the value's lock; a value assigned meanwhile
    /// reaches the callback after that first call, never before it (it may
    /// then come twice). When the first call throws, the connection is cut
    /// again and the exception passes. Undone by disconnecting (nothing
    /// when the value is gone already); a callback running then finishes.
    template <typename Value, typename Callback>
        requires detail::ValueCallback<Callback, Value>
    void connect(Value& value, Callback callback, bool callNow)
    {
        using T = detail::ValueType<Value>;
        if (!callNow) {
            connect(value, std::move(callback));
            return;
        }
        // The first call holds the mutex from before the connection until it
        // returns, so an emission racing with it waits and cannot overtake
        // it with the newer value.
        auto serial = std::make_shared<detail::SerialCallback<Callback>>(std::move(callback));
        std::unique_lock lock(serial->mutex);
        const auto connection = value.connect([serial](const T& v) {
            std::lock_guard signalled(serial->mutex);
            serial->callback(v);
        });
        try {
            serial->callback(value.value());
        } catch (...) {
            lock.unlock();
            connection.disconnect();
            throw;
        }
        lock.unlock();
        m_calls->push_front([connection] { connection.disconnect(); });
    }

    /// Connects `callback` to `source`, a signal (or a value, without a
    /// first call): it is called on the emitting thread with every emitted
    /// value. Undone by disconnecting (nothing when the signal is gone).
    template <typename Source, typename Callback>
        requires requires(Source& source, Callback callback) {
            { source.connect(callback) } -> std::convertible_to<boost::signals2::connection>;
        }
    void connect(Source& source, Callback callback)
    {
        const auto connection = source.connect(std::move(callback));
        m_calls->push_front([connection] { connection.disconnect(); });
    }

private:
    std::unique_ptr<tarvel::system::utils::ScopeCallList> m_calls;
};

} // namespace app

} // namespace tarvel::zol
