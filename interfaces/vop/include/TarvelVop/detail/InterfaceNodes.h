#pragma once

// The steps every interface class takes with its nodes: create each in
// shared ownership under "<interface>:<node>" with the interface's
// transport context (fetched anew for every node), register them once all
// exist, and on destruction take them out of the interface's directory and
// release them, the last first. Needs the component framework.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "tarvel/zol/Interface.h"

namespace tarvel::commframework {
struct TransportContext;
}

namespace tarvel::vop::detail {

/// `Node` made with std::make_shared (node and control block in one
/// allocation) from its constructor's arguments: a provided value node's,
/// a required value node's or provided function node's, a required
/// function node's. Declared only: each node class the generated
/// interfaces use gets its definition once, in an area library, beside the
/// class's own instantiation (TarvelVop/detail/MakeSharedNode.h), so that an
/// interface source compiles neither a node's constructor nor its control
/// block.
template <class Node>
std::shared_ptr<Node> makeSharedNode(std::shared_ptr<tarvel::commframework::TransportContext> context,
                                     const std::string& name, const std::string& metadata, bool persistent);
template <class Node>
std::shared_ptr<Node> makeSharedNode(std::shared_ptr<tarvel::commframework::TransportContext> context,
                                     const std::string& name, const std::string& metadata);
template <class Node>
std::shared_ptr<Node> makeSharedNode(std::shared_ptr<tarvel::commframework::TransportContext> context,
                                     const std::string& name, unsigned int timeoutMs, const std::string& metadata);

/// A node of `iface` named "<interface>:<node>"; `extra` follows the
/// metadata (the persistent flag of a provided value node).
template <class Node, class... Extra>
std::shared_ptr<Node> makeNode(tarvel::zol::Interface& iface, std::string_view node, const std::string& metadata,
                               Extra&&... extra)
{
    std::string name = iface.name();
    name += ':';
    name += node;
    return std::make_shared<Node>(iface.transportContext(), name, metadata, std::forward<Extra>(extra)...);
}

/// Takes `node` out of the directory of `iface` and lets it go; nothing for
/// an empty pointer (a moved-from interface).
template <class Node>
void releaseNode(tarvel::zol::Interface& iface, std::shared_ptr<Node>& node) noexcept
{
    if (node) {
        iface.remove_node(*node);
        node.reset();
    }
}

} // namespace tarvel::vop::detail
