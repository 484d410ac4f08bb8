#pragma once

// A framework proxy's mirror of a component that runs on other devices: it
// injects itself into each listed device, takes the full component update
// the device's master sends, and keeps local mirror nodes in step; calls
// made at a mirror function node are answered by the remote master.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvel/system/ConnectionGuard.h"
#include "tarvel/zol/dd/ComponentLink.h"
#include "tarvel/zol/dd/Distributor.h"
#include "tarvel/zol/dd/InterComponentCom.h"

namespace tarvel::zol::dd {

struct ProxyComponentLinkData
{
    std::unordered_map<std::string, std::unique_ptr<DDGenericProvidedValueNode>> mirrorValueNodes;
    std::unordered_map<std::string, std::unique_ptr<DDGenericProvidedFunctionNode>> mirrorFunctionNodes;
    std::shared_ptr<tarvel::commframework::ITransport> transport;
};

/// Holds the node mutex for each whole message: messages arrive on worker
/// threads and on the tick's thread.
class ProxyComponentLink : public ComponentLink
{
public:
    ProxyComponentLink(std::string componentName, const std::vector<std::string>& criticalNodeNames,
                       std::unique_ptr<ProxyComponentLinkData> data);
    /// Removes and deletes every mirror node.
    ~ProxyComponentLink() override;

    void onNewMessage(const DDMessage& message) override;

    /// Number of mirror nodes (tests).
    std::size_t mirrorCount();

private:
    void _removeMirrors();
    void _applyFullComponentUpdate(const DDMessage& message);

    std::unique_ptr<ProxyComponentLinkData> m_data;
};

class ProxyInterComponentCom : public InterComponentCom
{
public:
    explicit ProxyInterComponentCom(std::unique_ptr<InterComponentComData> data);
    ~ProxyInterComponentCom() override;

    void start(const std::string& componentName, const std::vector<std::string>& peers) override;

private:
    NoEntryLeftNotificator m_notificator;
    tarvel::system::ConnectionGuard m_connections;
};

class Proxy
{
public:
    Proxy(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& componentName,
          const std::vector<std::string>& remotes, const std::string& proxyAddress);
    virtual ~Proxy();

    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

    /// A second start replaces the link and the network end.
    void start();
    void createInternals();
    void interconnectInternals();

    /// The link, or nullptr before start (tests).
    IComponentLink* link() const { return m_link.get(); }

private:
    std::unique_ptr<IComponentLink> m_link;
    std::unique_ptr<IInterComponentCom> m_interComponentCom;
    std::shared_ptr<tarvel::commframework::ITransport> m_transport;
    std::string m_componentName;
    std::vector<std::string> m_remotes;
    std::string m_proxyAddress;
    tarvel::system::ConnectionGuard m_connections;
};

} // namespace tarvel::zol::dd
