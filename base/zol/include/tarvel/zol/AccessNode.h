#pragma once

// The untyped node classes every interface is made of. An interface lists
// its nodes under these views (Interface.h): provided value nodes as
// GenericProvidedValueNode, provided function nodes as
// GenericProvidedFunctionNode, required nodes as AccessNode. The typed value
// nodes are in ValueNode.h; the generated function-node classes of the
// programs implement GenericProvidedFunctionNode.

#include <string>

#include "tarvel/system/Signals.h"
#include "tarvel/zol/NotifySignal.h"
#include "tarvel/zol/ValueNodeSignal.h"

namespace tarvel::commframework {
class ProvidedFunctionNode;
class ProvidedNode;
}

namespace tarvel::zol {

/// A member of an interface: its full name "<component>:<interface>:<node>"
/// and its metadata document (empty for the typed required nodes, whose
/// framework node keeps it). Not copyable: interfaces and data distribution
/// refer to nodes by address.
class AccessNode
{
public:
    AccessNode(std::string name, std::string metadata);
    virtual ~AccessNode();

    AccessNode(const AccessNode&) = delete;
    AccessNode& operator=(const AccessNode&) = delete;

    const std::string& name() const { return m_name; }
    const std::string& metadata() const { return m_metadata; }

private:
    std::string m_name;
    std::string m_metadata;
};

/// A node this component publishes.
class ProvidedAccessNode : public AccessNode
{
public:
    using AccessNode::AccessNode;
    ~ProvidedAccessNode() override;

    virtual bool published() const = 0;
    /// Removes the node from the back end (the metadata stays).
    virtual void unpublish() = 0;

    /// Emitted by each unpublish() on the calling thread.
    tarvel::system::signals::signal<void> unpublished;
};

/// A node another component provides.
class RequiredAccessNode : public AccessNode
{
public:
    using AccessNode::AccessNode;
    ~RequiredAccessNode() override;

    /// The provider publishes the node; connected with its flag set, a slot
    /// also runs at once when the node exists.
    NotifySignal created;
    /// The provider deletes the node or goes away; connected with its flag
    /// set, a slot also runs at once when the node does not exist.
    NotifySignal deleted;
};

/// The JSON-text view of a provided value node, for the framework's own
/// users (data distribution, proxies).
class GenericProvidedValueNode : public ProvidedAccessNode
{
public:
    using ProvidedAccessNode::ProvidedAccessNode;
    ~GenericProvidedValueNode() override;

    /// The value as JSON text.
    virtual std::string genericRead() const = 0;
    /// Writes JSON text and tells the typed view's local subscribers.
    virtual void genericWrite(const std::string& value) = 0;
    virtual bool persistent() const = 0;
    virtual void publish() = 0;
    /// Unpublishes without emitting `unpublished`.
    virtual void unpublishWithoutNotification() = 0;
    /// The framework node whose key genericRead reads first, if there is
    /// one: a reader of many nodes reads their keys in one step and asks
    /// genericRead only for the values it did not get. None by default.
    virtual const tarvel::commframework::ProvidedNode* valueNode() const { return nullptr; }

    /// The value as JSON text: writes of other components, and the local
    /// writes through the typed view.
    ValueNodeSignal<std::string> genericChanged;
};

/// The untyped view of a provided function node.
class GenericProvidedFunctionNode : public ProvidedAccessNode
{
public:
    using ProvidedAccessNode::ProvidedAccessNode;
    ~GenericProvidedFunctionNode() override;

    /// The framework node under it, valid as long as this node.
    virtual tarvel::commframework::ProvidedFunctionNode& internals() = 0;
    /// Announces the publication again when published.
    virtual void refreshPublishSignaling() = 0;
};

} // namespace tarvel::zol
