#pragma once

// A handler that withdraws its own function node while the business
// operation behind it runs, so a second call finds the node unpublished
// instead of starting the operation again.

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "tarvel/system/Exception.h"
#include "tarvel/system/Log.h"

#include "TarvelVop/detail/LogTag.h"

namespace businesslogic::vtx {

namespace detail {

template <class Node, class Object, class Member, class Handler = typename Node::handler_type>
struct UnpublishWhileExecution;

template <class Node, class Object, class Member, class R, class... A>
struct UnpublishWhileExecution<Node, Object, Member, std::function<R(A...)>>
{
    static std::function<R(A...)> make(Node& node, Object& object, Member member)
    {
        // Shared by every copy of the wrapper, the one the node stores included.
        auto mutex = std::make_shared<std::mutex>();
        return [&node, &object, member, mutex](A... args) -> R {
            std::lock_guard lock(*mutex);
            auto handler = node.handler();
            node.unpublish();
            // Published again on every way out: a member that throws must
            // not withdraw the node for good.
            struct Republish
            {
                Node& node;
                typename Node::handler_type& handler;
                ~Republish()
                {
                    try {
                        node.publish(handler);
                    } catch (const std::exception& e) {
                        TARVEL_LOG(error, KX_LOG_TAG, "publishing " << node.name() << " again failed: " << e.what());
                    }
                }
            } republish{node, handler};
            return std::invoke(member, object, std::forward<A>(args)...);
        };
    }
};

} // namespace detail

/// The handler for `node` that runs `member` of `object` with the call's
/// arguments: under a mutex shared by its copies it copies the node's
/// stored handler, unpublishes the node, runs the member and publishes the
/// node again with the copy, also when the member throws (the exception
/// then goes on; a failed publish is logged). Calls made meanwhile find the
/// node unpublished. `node` and `object` are held by reference and must
/// outlive the node's publication.
///
/// Throws tarvel::system::LogicError for a node with the waiting unpublish:
/// it would wait for the call the wrapper runs in.
template <class Node, class Object, class Member>
typename Node::handler_type createUnpublishWhileExecutionCallback(Node& node, Object& object, Member member)
{
    if (node.unpublishWaits()) {
        TARVEL_THROW(tarvel::system::LogicError,
                     "function node " + node.name() + " waits on unpublish: it cannot be withdrawn by its own call");
    }
    return detail::UnpublishWhileExecution<Node, Object, Member>::make(node, object, member);
}

} // namespace businesslogic::vtx
