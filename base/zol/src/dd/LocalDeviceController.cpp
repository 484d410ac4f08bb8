/*
 * Serves the providing end of the data distribution handshake: it publishes a "trigger" node that
 * a peer writes into and an "update" node that carries the answers. A message from "trigger" first
 * goes through the state machine and then out through receivedSignal. On init the machine has a
 * full update request written to "update", waits a limited number of cyclic() calls for the full
 * update, and acknowledges it with fullUpdateDone. The states share one context, which holds the
 * counter and the signals that the controller turns into writes.
 */
#include "tarvel/zol/dd/LocalDeviceController.h"

#include "DdDetail.h"
#include "tarvel/zol/ValueNode.h"
#include "tarvel/zol/dd/Distributor.h"

namespace tarvel::zol::dd {

namespace {

constexpr std::int32_t fullUpdateWaitTicks = 80;

} // namespace

ILDCState* WaitForInitState::reset()
{
    return this;
}

ILDCState* WaitForInitState::cyclic()
{
    return this;
}

ILDCState* WaitForInitState::onMsg(const DDMessage& message)
{
    // Only init opens a handshake; an update that arrives outside one leaves the machine where it
    // is.
    if (message.type != DDMessageType::init) {
        return this;
    }
    m_context.requestFullUpdate();
    return m_context.waitForFullUpdate.get();
}

ILDCState* WaitForFullUpdateState::reset()
{
    return m_context.waitForInit.get();
}

ILDCState* WaitForFullUpdateState::cyclic()
{
    // The counter is 80 on entry: calls 1 to 79 bring it down to 1 and stay here, call 80 makes it
    // 0 and goes back to waiting for init. Testing for 0 first keeps it from running below zero.
    if (m_context.counter == 0) {
        return m_context.waitForInit.get();
    }
    --m_context.counter;
    return m_context.counter == 0 ? m_context.waitForInit.get() : this;
}

ILDCState* WaitForFullUpdateState::onMsg(const DDMessage& message)
{
    if (message.type != DDMessageType::fullUpdate && message.type != DDMessageType::fullComponentUpdate) {
        return this;
    }
    m_context.fullUpdateReceived();
    return m_context.waitForInit.get();
}

void WaitForFullUpdateState::onEnterState()
{
    m_context.counter = fullUpdateWaitTicks;
}

std::unique_ptr<LDCSMContext> createDefaultLDCContext()
{
    auto context = std::make_unique<LDCSMContext>();
    context->waitForInit = std::make_unique<WaitForInitState>(*context);
    context->waitForFullUpdate = std::make_unique<WaitForFullUpdateState>(*context);
    return context;
}

LDCStateMachine::LDCStateMachine(LDCSMContext& context) : m_context(context), m_current(context.waitForInit.get())
{
    m_current->onEnterState();
}

template <typename Event>
void LDCStateMachine::_step(Event event)
{
    // Held for the whole step, including the signals a state raises. The mutex is recursive, so a
    // handler may call back into the machine on the same thread without a deadlock.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    detail::step(m_current, event);
}

void LDCStateMachine::reset()
{
    _step([](ILDCState& state) { return state.reset(); });
}

void LDCStateMachine::cyclic()
{
    _step([](ILDCState& state) { return state.cyclic(); });
}

void LDCStateMachine::onMsg(const DDMessage& message)
{
    _step([&message](ILDCState& state) { return state.onMsg(message); });
}

LocalDeviceControllerData::~LocalDeviceControllerData()
{
    connections.clear();
    // No "trigger" change may reach the state machine once it goes.
    if (interface) {
        interface->trigger->changed.teardown();
    }
}

LocalDeviceController::LocalDeviceController(std::unique_ptr<LocalDeviceControllerData> data) : m_data(std::move(data))
{
    auto& d = *m_data;
    d.connections.addConnection(d.context->requestFullUpdate.connect([this] {
        m_data->interface->update->write(JsonMessageUtil::fromDDMessage(DDMessage(m_data->requestType)));
    }));
    d.connections.addConnection(d.interface->trigger->changed.connect(
        [this](const Json::Value& document) { _onTrigger(document); }, false));
    d.connections.addConnection(d.context->fullUpdateReceived.connect([this] {
        m_data->interface->update->write(JsonMessageUtil::fromDDMessage(DDMessage(DDMessageType::fullUpdateDone)));
    }));
    // Publishing comes after the handlers are connected, so the first write by a peer already
    // finds a listener.
    d.interface->trigger->publish();
    d.interface->update->publish();
}

LocalDeviceController::~LocalDeviceController() = default;

void LocalDeviceController::_onTrigger(const Json::Value& document)
{
    // Anybody may write into "trigger".
    detail::handleChannelDocument(document, [this](const DDMessage& message) {
        // A master does not feed its handshake, so an init makes it request nothing; listeners
        // still get the message below.
        if (!m_data->master) {
            m_data->stateMachine->onMsg(message);
        }
        receivedSignal(message);
    });
}

void LocalDeviceController::cyclic()
{
    m_data->stateMachine->cyclic();
}

void LocalDeviceController::reset()
{
    m_data->stateMachine->reset();
    // Taking the node away is what tells the peer: RemoteDeviceController resets when the "update"
    // node it watches is deleted, and then starts over with init.
    m_data->interface->update->unpublish();
    m_data->interface->update->publish();
}

void LocalDeviceController::sendUpdate(const DDMessage& message)
{
    m_data->interface->update->write(JsonMessageUtil::fromDDMessage(message));
}

void LocalDeviceController::setMastership(bool master)
{
    m_data->master = master;
}

std::unique_ptr<ILocalDeviceController>
createLocalDeviceController(DDMode mode, std::shared_ptr<tarvel::commframework::ITransport> transport,
                            const std::string& componentName)
{
    auto data = std::make_unique<LocalDeviceControllerData>();
    // A component named "Axis" gets the interface name "Axis:_dataDistribution_".
    data->interface =
        std::make_unique<ProvidedDataDistributionInterface>(std::move(transport), componentName + ":_dataDistribution_");
    // The machine starts with a raw pointer to a state owned by the context, so the context must
    // be built first and outlive the machine.
    data->context = createDefaultLDCContext();
    data->stateMachine = std::make_unique<LDCStateMachine>(*data->context);
    data->requestType =
        mode == DDMode::proxy ? DDMessageType::fullComponentUpdateRequest : DDMessageType::fullUpdateRequest;
    return std::make_unique<LocalDeviceController>(std::move(data));
}

} // namespace tarvel::zol::dd
