#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/signals2/signal.hpp>

namespace tarvel::commframework {
class BackendInfo;
class ITransport;
struct TransportContext;
} // namespace tarvel::commframework

namespace tarvel::system {
class ConnectionGuard;
}

namespace tarvel::zol {

class AccessNode;
class GenericProvidedFunctionNode;
class GenericProvidedValueNode;

/// The directory of an interface's nodes by full name. It owns nothing: the
/// interface's owner keeps the nodes alive and removes them here before it
/// destroys them.
///
/// Threads: any; one mutex serialises the operations. A reference that a
/// look-up returns is used without the lock, so a node must not be removed
/// while another thread uses it.
class InterfaceIntrospection
{
public:
    /// Each add keeps an entry of the same name that is there already.
    void add(AccessNode& node);
    /// Lists the node as provided value node and as access node.
    void add(GenericProvidedValueNode& node);
    /// Lists the node as provided function node and as access node.
    void add(GenericProvidedFunctionNode& node);

    /// Erases the node's name from every list.
    void remove(AccessNode& node);

    /// std::out_of_range "map::at" for a name not in that list.
    AccessNode& accessNode(const std::string& name) const;
    GenericProvidedValueNode& providedValueNode(const std::string& name) const;
    GenericProvidedFunctionNode& providedFunctionNode(const std::string& name) const;

    /// The names of each list, in ascending byte order.
    std::vector<std::string> accessNodes() const;
    std::vector<std::string> providedValueNodes() const;
    std::vector<std::string> providedFunctionNodes() const;

private:
    mutable std::mutex m_mutex; // guards the three maps
    std::map<std::string, AccessNode*> m_accessNodes;
    std::map<std::string, GenericProvidedValueNode*> m_providedValueNodes;
    std::map<std::string, GenericProvidedFunctionNode*> m_providedFunctionNodes;
};

/// A named group of nodes of one component, "<component>:<interface>": the
/// base of every generated interface class and of the component's own
/// interface. It fixes the name (resolving an alias for a required
/// interface), finds the server that holds the nodes (the local one, or a
/// peer's named with "<component>@<peer>:<interface>"), hands the nodes
/// their transport context, lists them and relays the server's connection
/// events. The derived class owns the nodes, registers them with add_node
/// and removes them with remove_node before it destroys them.
///
/// Threads: construction and node registration on one thread; the signals
/// are thread-safe, the relays run on the back end's threads.
class Interface
{
public:
    /// Provided interfaces pass `resolveAlias` false and keep `name`;
    /// required ones pass true: the normalised name is looked up at the
    /// alias server, and a non-empty answer becomes the name (logged at
    /// info as "initial interface alias: <name> -> <result>").
    /// std::invalid_argument for a name that is not
    /// "<component>[@<peer>]:<interface>"; the alias client's and the
    /// transport's failures propagate.
    Interface(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name, bool resolveAlias);
    /// With alias resolution.
    Interface(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name);

    /// The moved-from interface keeps no slots, names, transport or
    /// directory and may only be destroyed or assigned to; the connection
    /// events reach the interface moved to.
    Interface(Interface&& other) noexcept;
    Interface& operator=(Interface&& other) noexcept;

    /// Does not touch the nodes: they are the derived class's.
    virtual ~Interface();

    /// The full name, without a peer.
    const std::string& name() const { return m_name; }
    /// The server that holds the nodes; "127.0.0.1" for the local one.
    const std::string& remotePeer() const { return m_remotePeer; }

    /// A context of the interface's server, from the transport on each call.
    std::shared_ptr<tarvel::commframework::TransportContext> transportContext();

    InterfaceIntrospection& interfaceIntrospection() const { return *m_introspection; }

    /// Lists the node under the view of the overload's type, then emits
    /// `nodeAdded` with its name.
    void add_node(AccessNode& node);
    void add_node(GenericProvidedValueNode& node);
    void add_node(GenericProvidedFunctionNode& node);

    /// Emits `nodeRemoved` with the node's name (it is still listed), then
    /// removes it from the directory.
    void remove_node(AccessNode& node);

    boost::signals2::signal<void(const std::string&)> nodeAdded;
    boost::signals2::signal<void(const std::string&)> nodeRemoved;
    /// The interface's back end has reconnected and replayed its
    /// subscriptions.
    boost::signals2::signal<void()> backendReconnected;
    /// The interface's back end has lost its connection and reconnects.
    boost::signals2::signal<void()> backendConnectionLost;

private:
    struct RelayTarget;

    std::string m_name;
    std::string m_remotePeer;
    std::shared_ptr<tarvel::commframework::ITransport> m_transport;
    std::unique_ptr<tarvel::commframework::BackendInfo> m_backendInfo;
    // The relays reach the interface through it, so a move can redirect them.
    std::shared_ptr<RelayTarget> m_relayTarget;
    std::unique_ptr<tarvel::system::ConnectionGuard> m_connections;
    std::unique_ptr<InterfaceIntrospection> m_introspection;
};

} // namespace tarvel::zol
