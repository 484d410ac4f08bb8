#pragma once

// The data-distribution part of one component: builds the component link
// and the inter-component communication and wires them together; and the
// channel interface "<component>:_dataDistribution_" with its nodes
// "trigger" (inbox) and "update" (outbox).

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tarvel/system/ConnectionGuard.h"
#include "tarvel/system/Signals.h"
#include "tarvel/zol/Converters.h"
#include "tarvel/zol/Interface.h"

namespace tarvel::commframework {
class ITransport;
}

namespace tarvel::zol {
class ComponentIntrospection;
template <typename C>
class ProvidedValueNode;
template <typename C>
class ProvidedReadOnlyValueNode;
template <typename C>
class RequiredValueNode;
template <typename C>
class RequiredReadOnlyValueNode;
} // namespace tarvel::zol

namespace tarvel::zol::dd {

class IComponentLink;
class IInterComponentCom;

/// The metadata of both channel nodes ("readOnly" also for "trigger").
constexpr const char* dataDistributionMetadata =
    R"({"accessNodeType": {}, "permissions": {"read": [], "write": []}, "readOnly": true, "store": false})";

/// A device's own channel; the nodes are not published here.
class ProvidedDataDistributionInterface : public Interface
{
public:
    ProvidedDataDistributionInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                      const std::string& name);
    ~ProvidedDataDistributionInterface() override;

    std::unique_ptr<ProvidedValueNode<JsonValueConverter>> trigger;
    std::unique_ptr<ProvidedReadOnlyValueNode<JsonValueConverter>> update;
};

/// A peer's channel; "<component>@<address>:_dataDistribution_" reaches the
/// peer's server.
class RequiredDataDistributionInterface : public Interface
{
public:
    RequiredDataDistributionInterface(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                      const std::string& name);
    ~RequiredDataDistributionInterface() override;

    std::unique_ptr<RequiredValueNode<JsonValueConverter>> trigger;
    std::unique_ptr<RequiredReadOnlyValueNode<JsonValueConverter>> update;
};

/// A set of texts that signals when its last entry was removed. The slots
/// of noEntryLeft run under the set's mutex and must not call add or
/// remove.
class NoEntryLeftNotificator
{
public:
    void add(const std::string& entry);
    void remove(const std::string& entry);

    tarvel::system::signals::signal<void> noEntryLeft;

private:
    std::mutex m_mutex; // guards m_entries
    std::set<std::string> m_entries;
};

/// Threads: start on the component's thread; setAsMaster, add and remove on
/// the caller's thread (not concurrently with start).
class Distributor
{
public:
    Distributor(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& componentName,
                const std::vector<std::string>& remotes, const std::vector<std::string>& criticalNodeNames);
    ~Distributor();

    Distributor(const Distributor&) = delete;
    Distributor& operator=(const Distributor&) = delete;

    /// Takes over the interfaces listed so far and starts the channel; a
    /// second start replaces both halves.
    void start(ComponentIntrospection& introspection);
    /// Nothing before start.
    void setAsMaster(bool master);
    void add(const Interface& interface);
    void remove(const Interface& interface);

    void createInternals(ComponentIntrospection& introspection);
    void interconnectInternals();

private:
    std::vector<std::string> m_criticalNodeNames;
    std::unique_ptr<IComponentLink> m_link;
    std::unique_ptr<IInterComponentCom> m_interComponentCom;
    std::shared_ptr<tarvel::commframework::ITransport> m_transport;
    std::string m_componentName;
    std::vector<std::string> m_remotes;
    bool m_masterKnown = false;
    bool m_lastMaster = false;
    tarvel::system::ConnectionGuard m_connections;
};

std::unique_ptr<Distributor> createDistributor(std::shared_ptr<tarvel::commframework::ITransport> transport,
                                               const std::string& componentName,
                                               const std::vector<std::string>& remotes,
                                               const std::vector<std::string>& criticalNodeNames);

} // namespace tarvel::zol::dd
