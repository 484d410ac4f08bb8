#pragma once

// The common part of every provided function-node class: the framework's
// function node with the node's name and metadata, and the handler that was
// published last. The classes of each function type add publish(handler),
// which builds the call handler that decodes the argument object, runs the
// handler and encodes its result. Needs the component framework.

#include <memory>
#include <string>
#include <utility>

#include <json/value.h>

#include "tarvel/commframework/ProvidedFunctionNode.h"
#include "tarvel/zol/AccessNode.h"

namespace tarvel::vop::detail {

template <class Handler>
class ProvidedFunctionNode : public tarvel::zol::GenericProvidedFunctionNode
{
public:
    using handler_type = Handler;

    /// Writes the metadata; the node serves no call until published. The
    /// back end's failures propagate.
    ProvidedFunctionNode(std::shared_ptr<tarvel::commframework::TransportContext> context, const std::string& name,
                         const std::string& metadata)
        : GenericProvidedFunctionNode(name, metadata), m_node(std::move(context), name, metadata)
    {
    }

    ~ProvidedFunctionNode() override = default;

    bool published() const override { return m_node.published(); }

    /// Withdraws the framework node, forgets the handler, then emits
    /// `unpublished`.
    void unpublish() override
    {
        m_node.unpublish();
        m_handler = nullptr;
        unpublished();
    }

    tarvel::commframework::ProvidedFunctionNode& internals() override { return m_node; }

    void refreshPublishSignaling() override { m_node.refreshPublishSignaling(); }

protected:
    /// Serves `call`, which holds its own copy of `handler`, and keeps
    /// `handler` as the published one.
    void install(tarvel::commframework::IProvidedFunctionNode::Handler call, Handler handler)
    {
        m_node.publish(std::move(call));
        m_handler = std::move(handler);
    }

private:
    Handler m_handler;
    tarvel::commframework::ProvidedFunctionNode m_node;
};

} // namespace tarvel::vop::detail
