/*
 * Carries data distribution messages between this device and its peers. One local controller
 * serves the own side, and one remote controller per peer, kept in a map under the peer's
 * configured name, reaches the others. A slave listens and sends through the local controller, the
 * master through the remote ones, so the master flag selects the path in both directions. A cyclic
 * tick drives the controllers of the active role. Received messages leave through incomingSignal,
 * and outgoing ones enter through onTrigger.
 */
#include "tarvel/zol/dd/InterComponentCom.h"

#include <chrono>
#include <exception>

#include "DdDetail.h"
#include "tarvel/system/CyclicThread.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/Log.h"
#include "tarvel/zol/dd/LocalDeviceController.h"
#include "tarvel/zol/dd/RemoteDeviceController.h"

namespace tarvel::zol::dd {

namespace {

using detail::logTag;
// Gives about 40 calls of onTickUpdate per second.
constexpr std::chrono::milliseconds tickPeriod{25};

} // namespace

std::unique_ptr<IInterComponentCom> createProxyInterComponentCom(std::unique_ptr<InterComponentComData> data);

InterComponentComData::InterComponentComData() = default;

// Cuts the slots before stopping the tick, so a last tick finds nothing left to call.
InterComponentComData::~InterComponentComData()
{
    connections.clear();
    if (tick) {
        tick->stop();
    }
}

RemoteCompNameGenerator::RemoteCompNameGenerator(std::string ownComponentName)
    : m_ownComponentName(std::move(ownComponentName))
{
}

// Builds the interface name for a configured peer. With the own component "Comp", both "host" and
// "@host" give "Comp@host:_dataDistribution_", while "Other@host" gives
// "Other@host:_dataDistribution_". An empty result means the peer is unusable: silently for an
// empty entry, with an error logged for "Other@" or for more than one @.
std::string RemoteCompNameGenerator::generate(const std::string& peer) const
{
    if (peer.empty()) {
        return std::string();
    }
    const auto pieces = detail::splitAll(peer, '@');
    if (pieces.size() == 1) {
        return m_ownComponentName + "@" + pieces[0] + ":_dataDistribution_";
    }
    if (pieces.size() == 2) {
        if (pieces[1].empty()) {
            TARVEL_LOG(error, logTag, "remote component " << peer << " has missing remote address after @");
            return std::string();
        }
        const std::string& component = pieces[0].empty() ? m_ownComponentName : pieces[0];
        return component + "@" + pieces[1] + ":_dataDistribution_";
    }
    TARVEL_LOG(error, logTag, "remote component " << peer << " has wrong format and is ignored");
    return std::string();
}

InterComponentCom::InterComponentCom(std::unique_ptr<InterComponentComData> data) : m_data(std::move(data)) {}

InterComponentCom::~InterComponentCom()
{
    _shutdown();
}

void InterComponentCom::_shutdown()
{
    // Nothing may tick or deliver while the controllers go; their own
    // teardown waits for a delivery under way, which may still need the
    // peer map, so the map is emptied outside its lock.
    m_data->connections.clear();
    if (m_data->tick) {
        m_data->tick->stop();
    }
    m_data->localController.reset();
    std::map<std::string, std::unique_ptr<IRemoteDeviceController>> remotes;
    {
        std::lock_guard<std::recursive_mutex> lock(m_controllersMutex);
        remotes.swap(m_data->remoteControllers);
    }
    remotes.clear();
}

// Ends exceptions of the receivers here, so a message that cannot be handled is logged and does
// not disturb the controller that delivered it.
void InterComponentCom::_deliver(const DDMessage& message)
{
    try {
        incomingSignal(message);
    } catch (const tarvel::system::Exception& e) {
        TARVEL_LOG(error, logTag,
                   "data distribution message " << toTopic(message.type)
                                                << " failed: " << tarvel::system::exceptionInspect(e));
    } catch (const std::exception& e) {
        TARVEL_LOG(error, logTag, "data distribution message " << toTopic(message.type) << " failed: " << e.what());
    }
}

// Needs the data filled in by createInterComponentCom. The tick starts last, when the controllers
// it drives are in place.
void InterComponentCom::start(const std::string& componentName, const std::vector<std::string>& peers)
{
    m_data->localController = createLocalDeviceController(DDMode::normal, m_data->transport, componentName);
    m_data->connections.addConnection(m_data->localController->receivedSignal.connect([this](const DDMessage& m) {
        // What arrives at the local controller is delivered only on a slave, since the master
        // takes its messages from the remote controllers. A proxy injection is looked at in either
        // role.
        if (!m_data->master) {
            _deliver(m);
        }
        checkForProxyInjection(m);
    }));
    createRDCs(peers);
    m_data->connections.addConnection(m_data->tick->tickSignal.connect([this] { onTickUpdate(); }));
    m_data->tick->start(tickPeriod);
}

void InterComponentCom::createRDCs(const std::vector<std::string>& peers)
{
    // Lock order: a node's signal mutex, then this one (node callbacks end in
    // onTrigger and the tick). A new controller subscribes to its peer's
    // nodes, so it is built and connected outside this mutex and only put
    // into the map under it.
    std::vector<std::pair<std::string, std::string>> missing;
    {
        std::lock_guard<std::recursive_mutex> lock(m_controllersMutex);
        for (const auto& peer : peers) {
            const auto existing = m_data->remoteControllers.find(peer);
            if (existing != m_data->remoteControllers.end()) {
                // A peer that is already known keeps its controller and its connection and is only
                // reset, so calling this again with the same peers creates nothing twice.
                existing->second->reset();
                continue;
            }
            std::string name = RemoteCompNameGenerator(m_data->componentName).generate(peer);
            // An unusable peer name is left out, and the others still get their controllers.
            if (!name.empty()) {
                missing.emplace_back(peer, std::move(name));
            }
        }
    }
    for (const auto& [peer, name] : missing) {
        auto controller = createRemoteDeviceController(m_data->transport, name);
        auto connection = controller->receivedSignal.connect([this, peer = peer](const DDMessage& m) {
            // Remote messages count only on the master. The test is made at each message, so the
            // connection can stay in place through changes of role.
            if (!m_data->master) {
                return;
            }
            DDMessage copy = m;
            // Marks the message with the map key of its sender, which onTrigger compares when it
            // relays the message. The copy is needed because the signal hands over a const
            // message.
            copy.origin = peer;
            _deliver(copy);
        });
        {
            std::lock_guard<std::recursive_mutex> lock(m_controllersMutex);
            auto& slot = m_data->remoteControllers[peer];
            // The mutex was released since the first look, so the slot is checked again. It can
            // also be filled by this very loop, when the list names a new peer twice.
            if (!slot) {
                slot = std::move(controller);
                m_data->connections.addConnection(std::move(connection));
                continue;
            }
        }
        // Another thread made this peer's controller meanwhile: this one goes,
        // unsubscribing outside the mutex.
        connection.disconnect();
        controller.reset();
    }
}

// A slave sends to its own local controller, the master to the peers. A change is not returned to
// its origin: with peers "one" and "two", a valueUpdate from "one" goes to "two" only. A
// fullUpdate is exempt, because its origin is the peer waiting for the answer.
void InterComponentCom::onTrigger(const DDMessage& message)
{
    if (!m_data->master) {
        if (m_data->localController) {
            m_data->localController->sendUpdate(message);
        }
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_controllersMutex);
    for (const auto& [key, controller] : m_data->remoteControllers) {
        if (message.type != DDMessageType::fullUpdate && message.origin && *message.origin == key) {
            continue;
        }
        controller->onTrigger(message);
    }
}

// Resets controllers only when the role really changes: the remote ones on becoming master, the
// local one on giving mastership up. The controllers about to take over, or just retired, thus
// start afresh the next time they are used. The flag is changed last, so messages during the
// resets are still treated by the old role.
void InterComponentCom::setMastership(bool master)
{
    const bool was = m_data->master;
    if (!was && master) {
        std::lock_guard<std::recursive_mutex> lock(m_controllersMutex);
        for (const auto& [key, controller] : m_data->remoteControllers) {
            controller->reset();
        }
    }
    if (was && !master && m_data->localController) {
        m_data->localController->reset();
    }
    if (m_data->localController) {
        m_data->localController->setMastership(master);
    }
    m_data->master = master;
}

// Calls cyclic() only on the side that the present role uses, but proxyInjectCyclic() on all
// remote controllers in both roles. The mutex keeps the map unchanged during the loops.
void InterComponentCom::onTickUpdate()
{
    std::lock_guard<std::recursive_mutex> lock(m_controllersMutex);
    if (m_data->master) {
        for (const auto& [key, controller] : m_data->remoteControllers) {
            controller->cyclic();
        }
    } else if (m_data->localController) {
        m_data->localController->cyclic();
    }
    for (const auto& [key, controller] : m_data->remoteControllers) {
        controller->proxyInjectCyclic();
    }
}

void InterComponentCom::checkForProxyInjection(const DDMessage& message)
{
    if (message.type != DDMessageType::injectProxy) {
        return;
    }
    // Anybody can write into "trigger": only a well-formed identity makes
    // this device watch a new peer.
    if (!message.payload.isString()) {
        TARVEL_LOG(error, logTag, "ignoring proxy injection whose payload is not a string");
        return;
    }
    const std::string identity = message.payload.asString();
    TARVEL_LOG(info, logTag, "Inject Proxy " << identity);
    // An identity takes the same form as a configured peer. Checking it first means that an
    // unusable one gets neither a controller nor a confirmation.
    if (RemoteCompNameGenerator(m_data->componentName).generate(identity).empty()) {
        return;
    }
    createRDCs({identity});
    if (m_data->localController) {
        // The confirmation repeats the payload, so the sender can tell which identity was
        // accepted.
        DDMessage confirm = message;
        confirm.type = DDMessageType::injectProxyConfirm;
        m_data->localController->sendUpdate(confirm);
    }
}

// Looks up by the peer name as configured, not by the generated interface name, and gives null for
// an unknown one. The map keeps ownership, and the lock covers only the lookup, so the pointer is
// valid only while the controller stays in the map.
IRemoteDeviceController* InterComponentCom::remoteController(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(m_controllersMutex);
    const auto it = m_data->remoteControllers.find(key);
    return it == m_data->remoteControllers.end() ? nullptr : it->second.get();
}

// Null until start() has created the controller, which stays owned here.
ILocalDeviceController* InterComponentCom::localController()
{
    return m_data->localController.get();
}

// The tick is created here but not started; that is left to start(). The proxy address is stored
// for either mode, and a mode outside the two cases yields a null pointer.
std::unique_ptr<IInterComponentCom>
createInterComponentCom(DDMode mode, const std::string& componentName,
                        std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& proxyAddress)
{
    auto data = std::make_unique<InterComponentComData>();
    data->tick = std::make_unique<tarvel::system::CyclicTick>();
    data->componentName = componentName;
    data->transport = std::move(transport);
    data->proxyAddress = proxyAddress;
    switch (mode) {
    case DDMode::normal:
        return std::make_unique<InterComponentCom>(std::move(data));
    case DDMode::proxy:
        return createProxyInterComponentCom(std::move(data));
    }
    return nullptr;
}

} // namespace tarvel::zol::dd
