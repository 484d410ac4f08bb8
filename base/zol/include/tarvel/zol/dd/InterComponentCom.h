#pragma once

// The network end of data distribution: the device's own channel, one
// channel per peer, the device's role, and the 25 ms tick that drives them.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tarvel/system/ConnectionGuard.h"
#include "tarvel/system/Signals.h"
#include "tarvel/zol/dd/Messages.h"

namespace tarvel::commframework {
class ITransport;
}

namespace tarvel::system {
class ICyclicTick;
}

namespace tarvel::zol::dd {

class ILocalDeviceController;
class IRemoteDeviceController;

class IInterComponentCom
{
public:
    virtual ~IInterComponentCom() = default;
    virtual void start(const std::string& componentName, const std::vector<std::string>& peers) = 0;
    virtual void onTrigger(const DDMessage& message) = 0;
    virtual void setMastership(bool master) = 0;

    /// Messages received from other devices.
    tarvel::system::signals::signal<DDMessage> incomingSignal;
};

struct InterComponentComData
{
    std::unique_ptr<ILocalDeviceController> localController;
    /// Keyed by the peer text as given.
    std::map<std::string, std::unique_ptr<IRemoteDeviceController>> remoteControllers;
    std::unique_ptr<tarvel::system::ICyclicTick> tick;
    std::shared_ptr<tarvel::commframework::ITransport> transport;
    std::atomic<bool> master{false};
    tarvel::system::ConnectionGuard connections;
    std::string componentName;
    /// Where peers reach this process when it is a proxy; else empty.
    std::string proxyAddress;

    InterComponentComData();
    /// Stops the tick before the controllers go.
    ~InterComponentComData();
};

/// The full name of a peer's channel interface from a peer text: "A" gives
/// "<own>@A:_dataDistribution_", "K@A" gives "K@A:...", "@A" uses the own
/// name; anything else is logged and gives "".
class RemoteCompNameGenerator
{
public:
    explicit RemoteCompNameGenerator(std::string ownComponentName);
    std::string generate(const std::string& peer) const;

private:
    std::string m_ownComponentName;
};

/// Threads: the tick's thread, the worker threads that deliver channel
/// changes, and the component's thread meet here; a recursive mutex guards
/// the peer map (proxy injection adds to it from a worker thread).
class InterComponentCom : public IInterComponentCom
{
public:
    explicit InterComponentCom(std::unique_ptr<InterComponentComData> data);
    ~InterComponentCom() override;

    void start(const std::string& componentName, const std::vector<std::string>& peers) override;
    void onTrigger(const DDMessage& message) override;
    void setMastership(bool master) override;

    void createRDCs(const std::vector<std::string>& peers);
    /// Answers a well-formed "injectProxy" by watching the proxy and
    /// confirming; a malformed one is logged and dropped.
    void checkForProxyInjection(const DDMessage& message);
    void onTickUpdate();

    /// The controller of peer `key`, or nullptr (tests).
    IRemoteDeviceController* remoteController(const std::string& key);
    ILocalDeviceController* localController();

protected:
    /// Delivers `message` on incomingSignal; a failure of the receiver is
    /// logged, so one bad message never stops the delivering thread.
    void _deliver(const DDMessage& message);
    /// Stops the tick and removes every controller, waiting for deliveries
    /// under way; a derived class calls it before its own parts go.
    void _shutdown();

    std::recursive_mutex m_controllersMutex;
    std::unique_ptr<InterComponentComData> m_data;
};

/// normal: an InterComponentCom; proxy: the proxy's; any other mode: empty.
std::unique_ptr<IInterComponentCom>
createInterComponentCom(DDMode mode, const std::string& componentName,
                        std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& proxyAddress);

} // namespace tarvel::zol::dd
