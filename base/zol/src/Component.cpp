/*
 * Ties a set of interfaces to one named component and, on request, to a distributor that serves
 * the given remotes. Interfaces pass through add into the mutex-guarded introspection, which
 * stores bare pointers, and into the distributor while one exists. The master flag in the
 * component's own interface starts true, drops to false when distribution starts and returns to
 * true when it stops. The handle returned at the start ends distribution on destruction, so it
 * must not outlive the component.
 */
#include "tarvel/zol/Component.h"

#include "tarvel/system/Exception.h"
#include "tarvel/system/Log.h"
#include "tarvel/zol/ValueNode.h"
#include "tarvel/zol/dd/Distributor.h"

namespace tarvel::zol {

// Runs in the constructor's initialiser list, so an empty name throws before the component
// interface is built from it.
std::string ValidComponentName(std::string&& name)
{
    if (name.empty()) {
        TARVEL_THROW(tarvel::system::RuntimeError, "component name shall not be empty");
    }
    return std::move(name);
}

Interface& ComponentIntrospection::interface(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unknown name throws std::out_of_range. The lock covers the lookup, not later use of the
    // reference.
    return *m_interfaces.at(name);
}

std::vector<std::string> ComponentIntrospection::interfaces() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> names;
    names.reserve(m_interfaces.size());
    for (const auto& entry : m_interfaces) {
        names.push_back(entry.first);
    }
    return names;
}

void ComponentIntrospection::add(Interface& interface)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // emplace keeps the first entry when the name is already present.
    m_interfaces.emplace(interface.name(), &interface);
}

void ComponentIntrospection::remove(Interface& interface)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_interfaces.erase(interface.name());
}

ProvidedComponentInterface::ProvidedComponentInterface(std::shared_ptr<commframework::ITransport> transport,
                                                       const std::string& name)
    : Interface(std::move(transport), name, false)
{
    master = std::make_shared<ProvidedReadOnlyValueNode<BoolConverter>>(transportContext(), this->name() + ":master",
                                                                        masterMetadata, false);
    add_node(static_cast<GenericProvidedValueNode&>(*master));
}

ProvidedComponentInterface::~ProvidedComponentInterface()
{
    if (master) {
        // The introspection holds a bare pointer, so the node is taken out before it is destroyed.
        remove_node(*master);
        master.reset();
    }
}

Component::Component(std::shared_ptr<commframework::ITransport> transport, std::string name)
    : m_name(ValidComponentName(std::move(name))), m_transport(std::move(transport)),
      m_introspection(std::make_unique<ComponentIntrospection>()),
      m_componentInterface(std::make_unique<ProvidedComponentInterface>(m_transport, m_name + ":component"))
{
    m_componentInterface->master->write(true);
}

Component::~Component()
{
    m_distributor.reset();
}

void Component::add(Interface& interface)
{
    m_introspection->add(interface);
    if (m_distributor) {
        m_distributor->add(interface);
    }
    interfaceAdded(interface.name());
}

void Component::remove(Interface& interface)
{
    // Reverse order of add: slots hear of the removal while the interface can still be looked up.
    interfaceRemoved(interface.name());
    if (m_distributor) {
        m_distributor->remove(interface);
    }
    m_introspection->remove(interface);
}

std::shared_ptr<DataDistributionShutterImpl> Component::start_data_distribution(std::vector<std::string> remotes,
                                                                                std::vector<std::string> criticalNodeNames)
{
    if (m_distributor) {
        // A second start yields null and leaves the running distributor to the holder of the first
        // handle.
        return nullptr;
    }
    m_componentInterface->master->write(false);
    m_distributor = dd::createDistributor(m_transport, m_name, remotes, criticalNodeNames);
    m_distributor->start(*m_introspection);
    return std::make_shared<DataDistributionShutterImpl>(*this);
}

void Component::stop_data_distribution()
{
    m_distributor.reset();
    m_componentInterface->master->write(true);
}

void Component::set_data_distribution_master(bool master)
{
    if (m_distributor) {
        m_distributor->setAsMaster(master);
    }
    m_componentInterface->master->write(master);
}

DataDistributionShutterImpl::~DataDistributionShutterImpl()
{
    // An exception leaving a destructor would terminate the program, so it is logged instead.
    try {
        m_component.stop_data_distribution();
    } catch (const std::exception& e) {
        TARVEL_LOG(error, "libTarvelZOL", "stopping data distribution failed: " << e.what());
    }
}

} // namespace tarvel::zol
