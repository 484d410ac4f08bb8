/*
 * Sets up a named interface on a transport, keeps a register of its nodes and passes on back-end
 * events. The constructor turns the given name, optionally through an alias, into an interface
 * name and a remote peer, and transport contexts are made for that peer. Back-end signals reach
 * the object through a shared relay holder, which a move points at the new address, so the
 * connections survive it. add_node and remove_node update the mutex-guarded register and emit
 * their signals outside its lock.
 */
#include "tarvel/zol/Interface.h"

#include <atomic>

#include "tarvel/commframework/AliasServiceClient.h"
#include "tarvel/commframework/BackendInfo.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/system/ConnectionGuard.h"
#include "tarvel/system/Log.h"
#include "tarvel/zol/AccessNode.h"
#include "tarvel/zol/BindingInfo.h"

namespace tarvel::zol {

namespace {

constexpr const char* logTag = "libTarvelZOL";
constexpr const char* localPeer = "127.0.0.1";

// An unknown name throws std::out_of_range. Callers hold the mutex for the lookup alone, so the
// node must outlive the use of the returned reference.
template <typename Node>
Node& lookUp(const std::map<std::string, Node*>& nodes, const std::string& name)
{
    return *nodes.at(name);
}

// Copies the names, in the map's sorted order, so that callers can walk them after the lock is
// released.
template <typename Node>
std::vector<std::string> namesOf(const std::map<std::string, Node*>& nodes)
{
    std::vector<std::string> names;
    names.reserve(nodes.size());
    for (const auto& entry : nodes) {
        names.push_back(entry.first);
    }
    return names;
}

// Without alias resolution the name passes unchanged. Otherwise the normalised name is looked up;
// with no client it stands as the answer itself. An empty answer falls back to the name as given,
// not to the normalised one: if "a" normalises to "b" and the service answers with an empty
// string, the result is "a".
std::string effectiveName(commframework::ITransport& transport, const std::string& name, bool resolveAlias)
{
    if (!resolveAlias) {
        return name;
    }
    const std::string normalised = BindingParser::normalizeCompName(name);
    const auto aliasClient = transport.aliasServiceClient();
    const std::string answer = aliasClient ? aliasClient->get(normalised) : normalised;
    const std::string effective = answer.empty() ? name : answer;
    TARVEL_LOG(info, logTag, "initial interface alias: " << name << " -> " << effective);
    return effective;
}

} // namespace

void InterfaceIntrospection::add(AccessNode& node)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The pointer is not owned, and emplace leaves an existing entry of the same name in place.
    m_accessNodes.emplace(node.name(), &node);
}

void InterfaceIntrospection::add(GenericProvidedValueNode& node)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both maps change under one lock, so another thread cannot look in between and find the node
    // in just one of them.
    m_providedValueNodes.emplace(node.name(), &node);
    m_accessNodes.emplace(node.name(), &node);
}

void InterfaceIntrospection::add(GenericProvidedFunctionNode& node)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_providedFunctionNodes.emplace(node.name(), &node);
    m_accessNodes.emplace(node.name(), &node);
}

void InterfaceIntrospection::remove(AccessNode& node)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The node arrives as a plain AccessNode, so its name is erased from the three maps alike;
    // erasing an absent key does nothing.
    m_accessNodes.erase(node.name());
    m_providedValueNodes.erase(node.name());
    m_providedFunctionNodes.erase(node.name());
}

AccessNode& InterfaceIntrospection::accessNode(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return lookUp(m_accessNodes, name);
}

GenericProvidedValueNode& InterfaceIntrospection::providedValueNode(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return lookUp(m_providedValueNodes, name);
}

GenericProvidedFunctionNode& InterfaceIntrospection::providedFunctionNode(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return lookUp(m_providedFunctionNodes, name);
}

std::vector<std::string> InterfaceIntrospection::accessNodes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return namesOf(m_accessNodes);
}

std::vector<std::string> InterfaceIntrospection::providedValueNodes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return namesOf(m_providedValueNodes);
}

std::vector<std::string> InterfaceIntrospection::providedFunctionNodes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return namesOf(m_providedFunctionNodes);
}

// Lives on the heap and is shared with the signal handlers, which could not follow a move if they
// captured the interface itself.
struct Interface::RelayTarget
{
    // Set by construction and by each move; read by the back end's threads.
    std::atomic<Interface*> target;
};

Interface::Interface(std::shared_ptr<commframework::ITransport> transport, const std::string& name, bool resolveAlias)
    : m_transport(std::move(transport)), m_connections(std::make_unique<system::ConnectionGuard>()),
      m_introspection(std::make_unique<InterfaceIntrospection>())
{
    const std::string effective = effectiveName(*m_transport, name, resolveAlias);
    m_name = BindingParser(localPeer).extractInterface(effective);
    m_remotePeer = BindingParser(localPeer).extractRemotePeer(effective);
    // transportContext reads m_remotePeer, so the peer must be known by now.
    m_backendInfo = std::make_unique<commframework::BackendInfo>(transportContext());
    m_relayTarget = std::make_shared<RelayTarget>();
    // Set before the connections below are made, so that the first event already finds its target.
    m_relayTarget->target = this;
    m_connections->addConnection(m_backendInfo->reconnected.connect([relay = m_relayTarget] {
        if (Interface* const target = relay->target.load()) {
            target->backendReconnected();
        }
    }));
    m_connections->addConnection(m_backendInfo->connectionLost.connect([relay = m_relayTarget] {
        if (Interface* const target = relay->target.load()) {
            target->backendConnectionLost();
        }
    }));
}

Interface::Interface(std::shared_ptr<commframework::ITransport> transport, const std::string& name)
    : Interface(std::move(transport), name, true)
{}

Interface::Interface(Interface&& other) noexcept
    : nodeAdded(std::move(other.nodeAdded)), nodeRemoved(std::move(other.nodeRemoved)),
      backendReconnected(std::move(other.backendReconnected)),
      backendConnectionLost(std::move(other.backendConnectionLost)), m_name(std::move(other.m_name)),
      m_remotePeer(std::move(other.m_remotePeer)), m_transport(std::move(other.m_transport)),
      m_backendInfo(std::move(other.m_backendInfo)), m_relayTarget(std::move(other.m_relayTarget)),
      m_connections(std::move(other.m_connections)), m_introspection(std::move(other.m_introspection))
{
    // The holder is null when the other object had itself been moved from.
    if (m_relayTarget) {
        // From this store on, the existing handlers call the new object without being connected
        // again.
        m_relayTarget->target = this;
    }
}

Interface& Interface::operator=(Interface&& other) noexcept
{
    // Without this test, self-assignment would reset the members and then move from the emptied
    // ones.
    if (this != &other) {
        // Our own relays end before the other's are taken over.
        m_introspection.reset();
        m_connections.reset();
        m_relayTarget.reset();
        m_backendInfo.reset();
        nodeAdded = std::move(other.nodeAdded);
        nodeRemoved = std::move(other.nodeRemoved);
        backendReconnected = std::move(other.backendReconnected);
        backendConnectionLost = std::move(other.backendConnectionLost);
        m_name = std::move(other.m_name);
        m_remotePeer = std::move(other.m_remotePeer);
        m_transport = std::move(other.m_transport);
        m_backendInfo = std::move(other.m_backendInfo);
        m_relayTarget = std::move(other.m_relayTarget);
        m_connections = std::move(other.m_connections);
        m_introspection = std::move(other.m_introspection);
        if (m_relayTarget) {
            m_relayTarget->target = this;
        }
    }
    return *this;
}

Interface::~Interface() = default;

std::shared_ptr<commframework::TransportContext> Interface::transportContext()
{
    return m_transport->createTransportContext(m_remotePeer);
}

void Interface::add_node(AccessNode& node)
{
    m_introspection->add(node);
    // Emitted after registration and outside the register's mutex, so a slot can look the node up
    // by name without a deadlock.
    nodeAdded(node.name());
}

void Interface::add_node(GenericProvidedValueNode& node)
{
    m_introspection->add(node);
    nodeAdded(node.name());
}

void Interface::add_node(GenericProvidedFunctionNode& node)
{
    m_introspection->add(node);
    nodeAdded(node.name());
}

void Interface::remove_node(AccessNode& node)
{
    // Emitted before the erasure, so a slot can still look the node up by name.
    nodeRemoved(node.name());
    m_introspection->remove(node);
}

} // namespace tarvel::zol
