/*
 * Sets up the data distribution of a component and defines the pair of nodes it talks through. The
 * Distributor owns a component link on the node side and a network end on the transport side, and
 * joins them by signals in both directions. start() builds both, connects them and only then
 * starts the network end; mastership and interface changes are passed on once that has happened.
 * The provided and required interfaces carry the same two JSON nodes, "trigger" and "update", seen
 * from the serving and the using side.
 */
#include "tarvel/zol/dd/Distributor.h"

#include "DdDetail.h"
#include "tarvel/system/Log.h"
#include "tarvel/zol/Component.h"
#include "tarvel/zol/ValueNode.h"
#include "tarvel/zol/dd/ComponentLink.h"
#include "tarvel/zol/dd/InterComponentCom.h"

namespace tarvel::zol::dd {

namespace {
using detail::logTag;
}

ProvidedDataDistributionInterface::ProvidedDataDistributionInterface(
    std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name)
    : Interface(std::move(transport), name, false)
{
    const auto context = transportContext();
    // The parameter hides the method name(), hence the this->. The provided trigger can be written
    // from outside, while update is read-only for others.
    trigger = std::make_unique<ProvidedValueNode<JsonValueConverter>>(context, this->name() + ":trigger",
                                                                      dataDistributionMetadata, false);
    update = std::make_unique<ProvidedReadOnlyValueNode<JsonValueConverter>>(context, this->name() + ":update",
                                                                             dataDistributionMetadata, false);
    add_node(static_cast<GenericProvidedValueNode&>(*trigger));
    add_node(static_cast<GenericProvidedValueNode&>(*update));
}

// The nodes are taken out of the base class before the members that own them are destroyed, in
// reverse order of adding.
ProvidedDataDistributionInterface::~ProvidedDataDistributionInterface()
{
    remove_node(*update);
    remove_node(*trigger);
}

RequiredDataDistributionInterface::RequiredDataDistributionInterface(
    std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name)
    : Interface(std::move(transport), name, true)
{
    // Must use the same node names and metadata as the provided interface, as the two are ends of
    // the same nodes.
    const auto context = transportContext();
    trigger = std::make_unique<RequiredValueNode<JsonValueConverter>>(context, this->name() + ":trigger",
                                                                      dataDistributionMetadata);
    update = std::make_unique<RequiredReadOnlyValueNode<JsonValueConverter>>(context, this->name() + ":update",
                                                                             dataDistributionMetadata);
    add_node(*trigger);
    add_node(*update);
}

RequiredDataDistributionInterface::~RequiredDataDistributionInterface()
{
    remove_node(*update);
    remove_node(*trigger);
}

void NoEntryLeftNotificator::add(const std::string& entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.insert(entry);
}

// Signals only when this call removed the last entry; an unknown entry, or a call on an empty
// collection, stays quiet. An entry added twice is gone after one remove. The signal fires under
// the mutex, which is not recursive, so a handler must not call add or remove.
void NoEntryLeftNotificator::remove(const std::string& entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_entries.erase(entry) != 0 && m_entries.empty()) {
        noEntryLeft();
    }
}

// Only stores the settings. The link and the network end do not exist until start() is called.
Distributor::Distributor(std::shared_ptr<tarvel::commframework::ITransport> transport,
                         const std::string& componentName, const std::vector<std::string>& remotes,
                         const std::vector<std::string>& criticalNodeNames)
    : m_criticalNodeNames(criticalNodeNames), m_transport(std::move(transport)), m_componentName(componentName),
      m_remotes(remotes)
{
}

Distributor::~Distributor()
{
    m_connections.clear();
    // The network end goes first: its threads deliver into the link.
    m_interComponentCom.reset();
    m_link.reset();
}

// May be called again: the old connections are cut first, then both ends are rebuilt. The network
// end starts last, so that messages find the link already connected and filled with the
// component's interfaces.
void Distributor::start(ComponentIntrospection& introspection)
{
    TARVEL_LOG(info, logTag, "Start Distributor");
    m_connections.clear();
    createInternals(introspection);
    interconnectInternals();
    m_interComponentCom->start(m_componentName, m_remotes);
}

void Distributor::createInternals(ComponentIntrospection& introspection)
{
    // The old network end must not deliver into a link that is replaced.
    m_interComponentCom.reset();
    m_link = createComponentLink(DDMode::normal, m_componentName, m_criticalNodeNames, m_transport);
    for (const auto& name : introspection.interfaces()) {
        m_link->addInterface(introspection.interface(name));
    }
    m_interComponentCom = createInterComponentCom(DDMode::normal, m_componentName, m_transport, std::string());
}

void Distributor::interconnectInternals()
{
    detail::interconnect(*m_link, *m_interComponentCom, m_connections);
}

// Has no effect before start(), and the value is not remembered, so it has to be set again
// afterwards. The role is passed on at each call, but logged only the first time and when it
// changes.
void Distributor::setAsMaster(bool master)
{
    if (!m_link) {
        return;
    }
    if (!m_masterKnown || master != m_lastMaster) {
        TARVEL_LOG(info, logTag, "Set data distribution mastership to " << (master ? "true" : "false"));
    }
    m_masterKnown = true;
    m_lastMaster = master;
    m_link->setAsMaster(master);
    m_interComponentCom->setMastership(master);
}

// Before start() there is no link and the call does nothing; start() picks up the interfaces the
// introspection lists at that time.
void Distributor::add(const Interface& interface)
{
    if (m_link) {
        m_link->addInterface(interface);
    }
}

void Distributor::remove(const Interface& interface)
{
    if (m_link) {
        m_link->removeInterface(interface);
    }
}

std::unique_ptr<Distributor> createDistributor(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                               const std::string& componentName,
                                               const std::vector<std::string>& remotes,
                                               const std::vector<std::string>& criticalNodeNames)
{
    return std::make_unique<Distributor>(std::move(transport), componentName, remotes, criticalNodeNames);
}

} // namespace tarvel::zol::dd
