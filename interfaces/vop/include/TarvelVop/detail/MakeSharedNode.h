#pragma once

// The definitions of the node factories that TarvelVop/detail/InterfaceNodes.h
// declares, for the generated sources of the area libraries that build each
// factory once (explicit instantiations). Nothing else includes this: an
// includer would make its own copies.

#include <memory>
#include <string>
#include <utility>

#include "TarvelVop/detail/InterfaceNodes.h"

namespace tarvel::vop::detail {

template <class Node>
std::shared_ptr<Node> makeSharedNode(std::shared_ptr<tarvel::commframework::TransportContext> context,
                                     const std::string& name, const std::string& metadata, bool persistent)
{
    return std::make_shared<Node>(std::move(context), name, metadata, persistent);
}

template <class Node>
std::shared_ptr<Node> makeSharedNode(std::shared_ptr<tarvel::commframework::TransportContext> context,
                                     const std::string& name, const std::string& metadata)
{
    return std::make_shared<Node>(std::move(context), name, metadata);
}

template <class Node>
std::shared_ptr<Node> makeSharedNode(std::shared_ptr<tarvel::commframework::TransportContext> context,
                                     const std::string& name, unsigned int timeoutMs, const std::string& metadata)
{
    return std::make_shared<Node>(std::move(context), name, timeoutMs, metadata);
}

} // namespace tarvel::vop::detail
