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

namespace tarvel::vop::detail {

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
