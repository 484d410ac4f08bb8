#pragma once

// The local end of data distribution: watches the provided nodes of a
// component's interfaces, turns their events into messages on
// newUpdateSignal, and applies the messages other devices send.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "tarvel/system/Signals.h"
#include "tarvel/zol/AccessNode.h"
#include "tarvel/zol/dd/Messages.h"

namespace tarvel::commframework {
class ITransport;
class ProvidedFunctionNode;
class ProvidedNode;
class SubscriptionGuard;
struct TransportContext;
} // namespace tarvel::commframework

namespace tarvel::zol {
class Interface;
}

namespace tarvel::zol::dd {

class IComponentLink
{
public:
    virtual ~IComponentLink() = default;
    virtual void setAsMaster(bool master) = 0;
    virtual void addInterface(const Interface& interface) = 0;
    virtual void removeInterface(const Interface& interface) = 0;
    virtual void onNewMessage(const DDMessage& message) = 0;

    /// Every outgoing message, one at a time.
    tarvel::system::signals::signal<DDMessage> newUpdateSignal;
};

/// Threads: local node events arrive on the transport's worker threads,
/// incoming messages on the threads of the inter-component communication.
/// The node maps are guarded by a recursive node mutex (taken for every
/// incoming message too); emissions are serialised by the publish mutex.
/// Lock order: node mutex, then publish mutex, then the controllers' mutex
/// of the inter-component link (an update is passed on under it). Messages
/// from peers arrive under their node's signal mutex, which therefore comes
/// before all three: nothing subscribes to a peer's node while holding them.
class ComponentLink : public IComponentLink
{
public:
    ComponentLink(std::string componentName, const std::vector<std::string>& criticalNodeNames);
    /// Stops watching every node: the value nodes' slots are disconnected and
    /// each function node gets its own wiring back, so it answers its callers
    /// again and never reaches this link.
    ~ComponentLink() override;

    ComponentLink(const ComponentLink&) = delete;
    ComponentLink& operator=(const ComponentLink&) = delete;

    void setAsMaster(bool master) override;
    void addInterface(const Interface& interface) override;
    void removeInterface(const Interface& interface) override;
    void onNewMessage(const DDMessage& message) override;

    void addNode(GenericProvidedValueNode& node);
    void addNode(GenericProvidedFunctionNode& node);
    void removeNode(GenericProvidedValueNode& node);
    void removeNode(GenericProvidedFunctionNode& node);

    void updateValueNode(const std::string& name, const std::string& value);
    void unpublishValueNode(const std::string& name);
    void triggerFunctionCall(const std::string& name, const std::string& request);
    void publishFunctionCallResult(const std::string& name, const std::string& result);
    void refreshCriticalData();

    /// (component, interface, node) of "<c>:<i>:<n>"; three empty texts for
    /// any other number of parts.
    static std::tuple<std::string, std::string, std::string> nodeNameToParts(const std::string& name);

    void publishNewUpdate(const DDMessage& message);

protected:
    bool isMaster() const { return m_master; }
    const std::string& componentName() const { return m_componentName; }
    std::string fullName(const std::string& ifName, const std::string& nodeName) const;
    /// onNewMessage without taking the node mutex.
    void _handleMessage(const DDMessage& message);

    std::recursive_mutex m_nodeMutex;

private:
    void _answerFullUpdateRequest(const DDMessage& request);
    void _answerFullComponentUpdateRequest();

    std::recursive_mutex m_publishMutex;
    std::string m_componentName;
    std::vector<std::string> m_criticalNodeNames;
    std::map<std::string, GenericProvidedValueNode*> m_valueNodes;
    std::map<std::string, std::vector<boost::signals2::connection>> m_valueNodeConnections;
    std::map<std::string, GenericProvidedFunctionNode*> m_functionNodes;
    std::atomic<bool> m_master{false};
};

/// A provided value node built from name and metadata alone, for mirrors of
/// remote nodes.
class DDGenericProvidedValueNode : public GenericProvidedValueNode
{
public:
    DDGenericProvidedValueNode(std::shared_ptr<tarvel::commframework::TransportContext> context, std::string name,
                               std::string metadata);
    ~DDGenericProvidedValueNode() override;

    bool published() const override;
    /// Neither unpublish emits `unpublished`.
    void unpublish() override;
    std::string genericRead() const override;
    void genericWrite(const std::string& value) override;
    bool persistent() const override;
    void publish() override;
    void unpublishWithoutNotification() override;
    const tarvel::commframework::ProvidedNode* valueNode() const override { return m_providedNode.get(); }

    std::shared_ptr<tarvel::commframework::SubscriptionGuard>
    genericSubscribeChanged(const std::function<void(const std::string&)>& callback);

private:
    std::unique_ptr<tarvel::commframework::ProvidedNode> m_providedNode;
};

/// A provided function node built from name and metadata alone; whoever
/// publishes it through internals() gives the handler.
class DDGenericProvidedFunctionNode : public GenericProvidedFunctionNode
{
public:
    DDGenericProvidedFunctionNode(std::shared_ptr<tarvel::commframework::TransportContext> context, std::string name,
                                  std::string metadata);
    ~DDGenericProvidedFunctionNode() override;

    bool published() const override;
    void unpublish() override;
    tarvel::commframework::ProvidedFunctionNode& internals() override;
    void refreshPublishSignaling() override;

private:
    std::unique_ptr<tarvel::commframework::ProvidedFunctionNode> m_internalNode;
};

/// normal: a ComponentLink (the transport is not used); proxy: the proxy's
/// link; any other mode: empty.
std::unique_ptr<IComponentLink> createComponentLink(DDMode mode, std::string componentName,
                                                    const std::vector<std::string>& criticalNodeNames,
                                                    std::shared_ptr<tarvel::commframework::ITransport> transport);

} // namespace tarvel::zol::dd
