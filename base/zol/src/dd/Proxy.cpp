#include "tarvel/zol/dd/Proxy.h"

#include <chrono>

#include <json/value.h>

#include "DdDetail.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/ProvidedFunctionNode.h"
#include "tarvel/system/CyclicThread.h"
#include "tarvel/system/Log.h"
#include "tarvel/zol/dd/LocalDeviceController.h"
#include "tarvel/zol/dd/RemoteDeviceController.h"

namespace tarvel::zol::dd {

namespace {

using detail::logTag;
constexpr const char* localPeer = "127.0.0.1";

// The mirror's own handler: the result that counts comes from the master.
Json::Value placeholderHandler(Json::Value&)
{
    return Json::Value();
}

} // namespace

std::unique_ptr<IComponentLink> createProxyComponentLink(std::string componentName,
                                                         const std::vector<std::string>& criticalNodeNames,
                                                         std::shared_ptr<tarvel::commframework::ITransport> transport)
{
    auto data = std::make_unique<ProxyComponentLinkData>();
    data->transport = std::move(transport);
    return std::make_unique<ProxyComponentLink>(std::move(componentName), criticalNodeNames, std::move(data));
}

std::unique_ptr<IInterComponentCom> createProxyInterComponentCom(std::unique_ptr<InterComponentComData> data)
{
    return std::make_unique<ProxyInterComponentCom>(std::move(data));
}

ProxyComponentLink::ProxyComponentLink(std::string componentName, const std::vector<std::string>& criticalNodeNames,
                                       std::unique_ptr<ProxyComponentLinkData> data)
    : ComponentLink(std::move(componentName), criticalNodeNames), m_data(std::move(data))
{
}

// The mirrors must leave the base class while they still exist: m_data, which owns them, is
// destroyed before the ComponentLink part that was given references to them.
ProxyComponentLink::~ProxyComponentLink()
{
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    _removeMirrors();
}

// Counts value and function mirrors together, so 3 values and 2 functions give 5.
std::size_t ProxyComponentLink::mirrorCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    return m_data->mirrorValueNodes.size() + m_data->mirrorFunctionNodes.size();
}

// Expects m_nodeMutex to be held, as both callers do. Each node is taken out of the link before
// clear() destroys it, since the maps own the nodes and the link was only handed references.
void ProxyComponentLink::_removeMirrors()
{
    for (auto& [name, node] : m_data->mirrorValueNodes) {
        removeNode(*node);
    }
    m_data->mirrorValueNodes.clear();
    for (auto& [name, node] : m_data->mirrorFunctionNodes) {
        removeNode(*node);
    }
    m_data->mirrorFunctionNodes.clear();
}

void ProxyComponentLink::onNewMessage(const DDMessage& message)
{
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    // The general handling of the base class runs first, then the mirrors follow; both happen
    // under one lock, so no other thread that takes it sees a half-applied message.
    _handleMessage(message);
    switch (message.type) {
    case DDMessageType::publishFunctionCall:
    case DDMessageType::unpublishFunctionCall: {
        const auto [ifName, nodeName, value] = JsonMessageUtil::unpackNodeUpdate(message.payload);
        const auto it = m_data->mirrorFunctionNodes.find(fullName(ifName, nodeName));
        // A function that no full component update has announced has no mirror, and the message
        // has no further effect here.
        if (it == m_data->mirrorFunctionNodes.end()) {
            break;
        }
        if (message.type == DDMessageType::unpublishFunctionCall) {
            it->second->internals().unpublish();
        } else {
            it->second->internals().publish(placeholderHandler);
        }
        break;
    }
    case DDMessageType::removeProxyNodes:
        _removeMirrors();
        break;
    case DDMessageType::fullComponentUpdate:
        _applyFullComponentUpdate(message);
        break;
    default:
        break;
    }
}

// Adds to the mirrors and refreshes them: a name seen before reuses its node, and mirrors that the
// update does not mention stay in place. The metadata of an entry is used only when its node is
// created. The caller holds m_nodeMutex.
void ProxyComponentLink::_applyFullComponentUpdate(const DDMessage& message)
{
    const FullComponentUpdate update = JsonMessageUtil::toFullComponentUpdate(message.payload);
    for (const auto& entry : update.valueNodeUpdates) {
        const std::string name = fullName(entry.ifName, entry.nodeName);
        auto it = m_data->mirrorValueNodes.find(name);
        if (it == m_data->mirrorValueNodes.end()) {
            auto node = std::make_unique<DDGenericProvidedValueNode>(
                m_data->transport->createTransportContext(localPeer), name, entry.meta);
            it = m_data->mirrorValueNodes.emplace(name, std::move(node)).first;
            // The node is registered only after the map has taken ownership, so the reference
            // passed on refers to its final object.
            addNode(*it->second);
        }
        // Without a value the mirror is still created, but nothing is written to it.
        if (entry.value) {
            it->second->genericWrite(*entry.value);
        }
    }
    for (const auto& entry : update.functionNodeUpdates) {
        const std::string name = fullName(entry.ifName, entry.nodeName);
        auto it = m_data->mirrorFunctionNodes.find(name);
        if (it == m_data->mirrorFunctionNodes.end()) {
            auto node = std::make_unique<DDGenericProvidedFunctionNode>(
                m_data->transport->createTransportContext(localPeer), name, entry.meta);
            it = m_data->mirrorFunctionNodes.emplace(name, std::move(node)).first;
            addNode(*it->second);
        }
        if (entry.published) {
            it->second->internals().publish(placeholderHandler);
        }
    }
}

ProxyInterComponentCom::ProxyInterComponentCom(std::unique_ptr<InterComponentComData> data)
    : InterComponentCom(std::move(data))
{
}

ProxyInterComponentCom::~ProxyInterComponentCom()
{
    // The controllers report into the notificator: they go first.
    _shutdown();
    m_connections.clear();
}

// Wires everything before the tick starts, so the first periodic call already finds the
// controllers and their handlers in place.
void ProxyInterComponentCom::start(const std::string& componentName, const std::vector<std::string>& peers)
{
    m_data->localController = createLocalDeviceController(DDMode::proxy, m_data->transport, componentName);
    m_data->connections.addConnection(m_data->localController->receivedSignal.connect([this](const DDMessage& m) {
        // While this side is master, what arrives on the local channel is not delivered to the
        // link.
        if (!m_data->master) {
            _deliver(m);
        }
    }));
    // The notificator holds the devices that currently have this proxy injected; when the last one
    // goes, the link is told to remove its mirrors.
    m_connections.addConnection(
        m_notificator.noEntryLeft.connect([this] { _deliver(DDMessage(DDMessageType::removeProxyNodes)); }));
    createRDCs(peers);
    // Component "Axis" at proxy address "hostA" gives "Axis@hostA". A device has to send back
    // exactly this text to confirm the injection.
    const std::string identity = m_data->componentName + "@" + m_data->proxyAddress;
    {
        std::lock_guard<std::recursive_mutex> lock(m_controllersMutex);
        for (const auto& [key, controller] : m_data->remoteControllers) {
            // The handlers outlive the loop, so they need a copy of their own; besides, a lambda
            // cannot capture a structured binding before C++20.
            const std::string device = key;
            m_connections.addConnection(
                controller->proxyInjectedSignal.connect([this, device] { m_notificator.add(device); }));
            m_connections.addConnection(
                controller->proxyRemovedSignal.connect([this, device] { m_notificator.remove(device); }));
            // Comes after the two connections above, so no injection can be confirmed before the
            // notificator is listening.
            controller->enableProxyInjector(identity);
        }
    }
    m_data->connections.addConnection(m_data->tick->tickSignal.connect([this] { onTickUpdate(); }));
    m_data->tick->start(std::chrono::milliseconds(25));
}

Proxy::Proxy(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& componentName,
             const std::vector<std::string>& remotes, const std::string& proxyAddress)
    : m_transport(std::move(transport)), m_componentName(componentName), m_remotes(remotes),
      m_proxyAddress(proxyAddress)
{
}

// The connections between the two parts go first, so neither can call into the other while it is
// being destroyed.
Proxy::~Proxy()
{
    m_connections.clear();
    m_interComponentCom.reset();
    m_link.reset();
}

// Builds both parts afresh, so another call replaces those of an earlier one; the old connections
// are cut before their ends are destroyed.
void Proxy::start()
{
    TARVEL_LOG(info, logTag, "Start Proxy");
    m_connections.clear();
    createInternals();
    interconnectInternals();
    m_interComponentCom->start(m_componentName, m_remotes);
}

void Proxy::createInternals()
{
    // The old communication part has to be gone before the assignment below destroys the link it
    // delivered to.
    m_interComponentCom.reset();
    m_link = createComponentLink(DDMode::proxy, m_componentName, {}, m_transport);
    m_interComponentCom = createInterComponentCom(DDMode::proxy, m_componentName, m_transport, m_proxyAddress);
}

void Proxy::interconnectInternals()
{
    detail::interconnect(*m_link, *m_interComponentCom, m_connections);
}

} // namespace tarvel::zol::dd
