#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "tarvel/zol/Converters.h"
#include "tarvel/zol/Interface.h"

namespace tarvel::commframework {
class ITransport;
}

namespace tarvel::zol {

template <typename C>
class ProvidedReadOnlyValueNode;

class Component;

namespace dd {
class Distributor;
}

/// Stops its component's data distribution when destroyed; lives only
/// inside the handle that start_data_distribution returns.
class DataDistributionShutterImpl
{
public:
    explicit DataDistributionShutterImpl(Component& component) : m_component(component) {}
    ~DataDistributionShutterImpl();

    DataDistributionShutterImpl(const DataDistributionShutterImpl&) = delete;
    DataDistributionShutterImpl& operator=(const DataDistributionShutterImpl&) = delete;

private:
    Component& m_component;
};

/// Returns `name`; tarvel::system::RuntimeError "component name shall not
/// be empty" for an empty one.
std::string ValidComponentName(std::string&& name);

/// The directory of a component's interfaces by full name. It owns nothing:
/// the program owns its interfaces and removes them from the component
/// before it destroys them.
///
/// Threads: any; one mutex serialises the operations. A reference that a
/// look-up returns is used without the lock.
class ComponentIntrospection
{
public:
    /// std::out_of_range "map::at" for a name not registered.
    Interface& interface(const std::string& name) const;
    /// The registered names in ascending byte order.
    std::vector<std::string> interfaces() const;
    /// Keeps an entry of the same name that is there already.
    void add(Interface& interface);
    /// Erases the entry of the interface's name, whichever object it lists.
    void remove(Interface& interface);

private:
    mutable std::mutex m_mutex; // guards m_interfaces
    std::map<std::string, Interface*> m_interfaces;
};

/// The component's own interface "<component>:component" with its one
/// read-only node "master" (true while the component is master of its
/// data-distribution group or runs without one).
class ProvidedComponentInterface : public Interface
{
public:
    /// The metadata document of "master", byte for byte as it is published.
    static constexpr const char* masterMetadata =
        R"({"accessNodeType": {"type": "boolean"}, "permissions": {"read": [], "write": []}, "readOnly": true, "store": false})";

    /// Builds the interface without alias resolution and its unpublished,
    /// not persistent "master" node; the back end's failures propagate.
    ProvidedComponentInterface(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name);
    /// Removes "master" from the interface, then destroys it (which deletes
    /// its keys).
    ~ProvidedComponentInterface() override;

    /// Include ValueNode.h to use it.
    std::shared_ptr<ProvidedReadOnlyValueNode<BoolConverter>> master;
};

/// A component process's component: its name, the process's transport, the
/// directory of its interfaces and its own interface "<component>:component".
/// Generated component classes derive from it and add their interfaces.
///
/// Threads: the component guards none of its own fields: add, remove and the
/// data-distribution operations run on one thread at a time (the process's
/// start-up thread, the master switch's callback). The signals are
/// thread-safe; their slots run on the thread of add or remove.
class Component
{
public:
    /// Publishes "<name>:component:master" with the value true.
    /// RuntimeError "component name shall not be empty"; the back end's
    /// failures propagate.
    Component(std::shared_ptr<tarvel::commframework::ITransport> transport, std::string name);
    virtual ~Component();

    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    /// Lists the interface, hands it to a running data distribution, then
    /// emits `interfaceAdded` with its name.
    void add(Interface& interface);
    /// Emits `interfaceRemoved` with the interface's name (it is still
    /// listed), takes it from a running data distribution, then removes it
    /// from the directory.
    void remove(Interface& interface);

    /// Starts keeping this component in step with the peers `remotes`
    /// ("<component>@<address>" or "<address>"); "master" reads false until
    /// a role is set. Returns the handle whose last copy stops it again, or
    /// an empty handle when data distribution runs already. The handle must
    /// not outlive the component.
    std::shared_ptr<DataDistributionShutterImpl> start_data_distribution(std::vector<std::string> remotes,
                                                                         std::vector<std::string> criticalNodeNames);
    /// Ends data distribution (if any) and writes true to "master".
    void stop_data_distribution();
    /// Sets the role of a running data distribution, then writes `master`
    /// to "master" in every case.
    void set_data_distribution_master(bool master);

    ComponentIntrospection& componentIntrospection() const { return *m_introspection; }

    const std::string& name() const { return m_name; }
    const std::shared_ptr<tarvel::commframework::ITransport>& transport() const { return m_transport; }

    boost::signals2::signal<void(const std::string&)> interfaceAdded;
    boost::signals2::signal<void(const std::string&)> interfaceRemoved;

private:
    std::string m_name;
    std::shared_ptr<tarvel::commframework::ITransport> m_transport;
    std::unique_ptr<ComponentIntrospection> m_introspection;
    std::unique_ptr<ProvidedComponentInterface> m_componentInterface;
    // Last: it goes first, without writing "master".
    std::unique_ptr<dd::Distributor> m_distributor;
};

} // namespace tarvel::zol
