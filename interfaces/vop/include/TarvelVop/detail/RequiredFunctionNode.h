#pragma once

// The required function-node family: the caller's side of one remote
// function, bound to the function type's call codec `<F>Sig`. Each
// `Required<F>Node` (one line, generated) derives from it. Needs the
// component framework.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <json/value.h>

#include "tarvel/commframework/RequiredFunctionNode.h"
#include "tarvel/zol/AccessNode.h"

namespace tarvel::vop::detail {

template <class Codec, class Call = typename Codec::Handler>
struct RequiredCalls;

/// The callables of a codec whose handler is std::function<R(A...)>: each
/// holds the framework node weakly and takes it strongly for one call.
template <class Codec, class R, class... A>
struct RequiredCalls<Codec, std::function<R(A...)>>
{
    using Node = tarvel::commframework::RequiredFunctionNode;
    using Call = std::function<R(A...)>;
    using AsyncCall = std::function<std::future<R>(A...)>;

    static Call blocking(std::weak_ptr<Node> weak)
    {
        return [weak = std::move(weak)](A... args) -> R {
            // std::bad_weak_ptr once the node is gone; nothing is sent.
            const std::shared_ptr<Node> node(weak);
            const std::string answer = node->call(Codec::encodeArgs(args...));
            return Codec::decodeResult(answer);
        };
    }

    static AsyncCall async(std::weak_ptr<Node> weak)
    {
        return [weak = std::move(weak)](A... args) -> std::future<R> {
            const std::shared_ptr<Node> node(weak);
            // The callback owns the promise: when decoding throws (on the
            // worker) or the answer never comes, its destruction breaks the
            // promise and the future reports std::future_error.
            auto promise = std::make_shared<std::promise<R>>();
            std::future<R> future = promise->get_future();
            node->call_async(Codec::encodeArgs(args...), [promise](std::string answer) {
                if constexpr (std::is_void_v<R>) {
                    promise->set_value();
                } else {
                    promise->set_value(Codec::decodeResult(answer));
                }
            });
            return future;
        };
    }
};

/// What a required function node does apart from its codec: the framework
/// node and the hooks of `created` and `deleted`. Compiled once per source
/// rather than once per function type.
class RequiredFunctionNodeCore : public tarvel::zol::RequiredAccessNode
{
public:
    /// `timeoutMs` bounds every blocking call (up to 4,294,967,295 ms).
    RequiredFunctionNodeCore(std::shared_ptr<tarvel::commframework::TransportContext> context, const std::string& name,
                             unsigned int timeoutMs, const std::string& metadata)
        : RequiredAccessNode(name, metadata),
          m_timeoutMs(timeoutMs),
          m_node(std::make_shared<tarvel::commframework::RequiredFunctionNode>(
              std::move(context), name, std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(timeoutMs)),
              metadata))
    {
        const std::shared_ptr<tarvel::commframework::RequiredFunctionNode> node = m_node;
        deleted.setHooks([node](std::function<void()> notify) { return node->subscribeNodeDeletion(std::move(notify)); },
                         [node] { return !node->callable(); });
        created.setHooks([node](std::function<void()> notify) { return node->subscribeNodePublish(notify); },
                         [node] { return node->callable(); });
    }

    ~RequiredFunctionNodeCore() override = default;

    /// The bound of a blocking call, as constructed.
    unsigned int timeoutMs() const { return m_timeoutMs; }

protected:
    const std::shared_ptr<tarvel::commframework::RequiredFunctionNode>& framework() const { return m_node; }

private:
    unsigned int m_timeoutMs;
    std::shared_ptr<tarvel::commframework::RequiredFunctionNode> m_node;
};

/// Base of every required function node of function type codec `Codec`.
///
/// `created` tells that the provider published the function (subscribed at
/// its first connection; with the flag set a slot runs at once while it is
/// published), `deleted` that it withdrew it. Construction and destruction
/// talk to the back end only for a connected signal.
///
/// The callables of getCall() and getCallAsync() may be kept, copied and
/// invoked from any thread, also at once; they hold the framework node
/// weakly and throw std::bad_weak_ptr once the node is gone. They throw
/// what the framework's call throws (std::invalid_argument for arguments
/// outside the schema, tarvel::commframework::SetException "Function call
/// '<name>' not provided", tarvel::commframework::TimeoutException "timeout
/// elapsed for node <name>") and what decoding the answer throws.
template <class Codec>
class RequiredFunctionNode : public RequiredFunctionNodeCore
{
    using Calls = RequiredCalls<Codec>;

public:
    using Call = typename Calls::Call;
    using AsyncCall = typename Calls::AsyncCall;

    RequiredFunctionNode(std::shared_ptr<tarvel::commframework::TransportContext> context, const std::string& name,
                         unsigned int timeoutMs, const std::string& metadata)
        : RequiredFunctionNodeCore(std::move(context), name, timeoutMs, metadata)
    {
    }

    /// A blocking callable: waits for the answer up to the time-out.
    Call getCall() { return Calls::blocking(framework()); }

    /// A callable that sends the call and returns its future at once; no
    /// time-out on this path, so wait on the future with a bound.
    AsyncCall getCallAsync() { return Calls::async(framework()); }
};

} // namespace tarvel::vop::detail
