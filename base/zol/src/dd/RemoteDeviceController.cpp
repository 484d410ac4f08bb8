/*
 * Drives the requesting end of the handshake with one remote device: it writes into the device's
 * "trigger" node and listens to its "update" node. A hello state machine sends init, waits for the
 * update request and then for the confirmation, and starts over when either takes too long. A
 * second, optional machine asks the device to accept a proxy and reports when it is injected or
 * removed. RemoteDeviceController feeds both with incoming messages, while cyclic() and
 * proxyInjectCyclic() advance their timeouts separately. A lost connection or a deleted "update"
 * node resets both.
 */
#include "tarvel/zol/dd/RemoteDeviceController.h"

#include <exception>

#include "DdDetail.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/Log.h"
#include "tarvel/zol/ValueNode.h"
#include "tarvel/zol/dd/Distributor.h"

namespace tarvel::zol::dd {

namespace {

using detail::logTag;
constexpr std::int32_t requestWaitTicks = 10;
constexpr std::int32_t confirmWaitTicks = 100;
constexpr std::int32_t injectionWaitTicks = 80;

} // namespace

// --- hello state machine ---

IRDCState* UnknownState::reset()
{
    return this;
}

// Messages that arrive before a new init has gone out do not move the machine, so a late answer to
// an earlier attempt cannot skip a step.
IRDCState* UnknownState::onMsg(const DDMessage&)
{
    return this;
}

IRDCState* UnknownState::cyclic()
{
    // A write that fails is swallowed by onTrigger(), so the machine moves on regardless and the
    // timeout of the next state brings it back here to try again.
    m_context.sendInit();
    return m_context.waitForFullUpdateRequest.get();
}

IRDCState* WaitForFullUpdateRequestState::reset()
{
    return m_context.unknownState.get();
}

IRDCState* WaitForFullUpdateRequestState::onMsg(const DDMessage& message)
{
    // Both kinds of request are accepted, as a proxy asks for a component update and other modes
    // for a plain full update. Nothing in this machine sends the update; listeners learn of the
    // request through receivedSignal.
    if (message.type == DDMessageType::fullComponentUpdateRequest || message.type == DDMessageType::fullUpdateRequest) {
        return m_context.waitForFullUpdateConfirm.get();
    }
    return this;
}

// Entered with 10, the counter reaches 0 after ten calls and the eleventh gives up. With the call
// that sends init, an unanswered init is therefore repeated every 12 calls.
IRDCState* WaitForFullUpdateRequestState::cyclic()
{
    if (m_context.counter > 0) {
        --m_context.counter;
        return this;
    }
    return m_context.unknownState.get();
}

void WaitForFullUpdateRequestState::onEnterState()
{
    m_context.counter = requestWaitTicks;
}

IRDCState* WaitForFullUpdateConfirmState::reset()
{
    return m_context.unknownState.get();
}

IRDCState* WaitForFullUpdateConfirmState::onMsg(const DDMessage& message)
{
    // A further update request is ignored here; only fullUpdateDone or the timeout leads on.
    return message.type == DDMessageType::fullUpdateDone ? m_context.inSync.get() : this;
}

IRDCState* WaitForFullUpdateConfirmState::cyclic()
{
    if (m_context.counter > 0) {
        --m_context.counter;
        return this;
    }
    return m_context.unknownState.get();
}

void WaitForFullUpdateConfirmState::onEnterState()
{
    // Both waiting states use the same counter in the context, so each must set it on entry or it
    // would go on with what the other left. From 100, the 101st call gives up.
    m_context.counter = confirmWaitTicks;
}

IRDCState* InSyncState::reset()
{
    return m_context.unknownState.get();
}

IRDCState* InSyncState::onMsg(const DDMessage&)
{
    return this;
}

// Neither messages nor time end this state. Only reset() does, after which the next cyclic() sends
// init again.
IRDCState* InSyncState::cyclic()
{
    return this;
}

std::unique_ptr<RDCSMContext> createDefaultRDCContext()
{
    // The context must be complete before a state machine is built on it, because the machine
    // takes its first state from here and the states reach each other through these pointers.
    auto context = std::make_unique<RDCSMContext>();
    context->unknownState = std::make_unique<UnknownState>(*context);
    context->waitForFullUpdateRequest = std::make_unique<WaitForFullUpdateRequestState>(*context);
    context->waitForFullUpdateConfirm = std::make_unique<WaitForFullUpdateConfirmState>(*context);
    context->inSync = std::make_unique<InSyncState>(*context);
    return context;
}

RDCStateMachine::RDCStateMachine(RDCSMContext& context) : m_context(context), m_current(context.unknownState.get())
{
    // No transition leads into the first state, so its entry hook has to be called by hand.
    m_current->onEnterState();
}

template <typename Event>
void RDCStateMachine::_step(Event event)
{
    // One lock covers the event and the change of state, so messages and ticks from different
    // threads cannot interleave within a step. A handler may re-enter on the same thread, as the
    // mutex is recursive.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    detail::step(m_current, event);
}

void RDCStateMachine::reset()
{
    _step([](IRDCState& state) { return state.reset(); });
}

void RDCStateMachine::onMsg(const DDMessage& message)
{
    _step([&message](IRDCState& state) { return state.onMsg(message); });
}

void RDCStateMachine::cyclic()
{
    _step([](IRDCState& state) { return state.cyclic(); });
}

// The pointer is a snapshot for comparing with the states of the context; the machine may have
// moved on by the time the caller looks at it.
const IRDCState* RDCStateMachine::current() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_current;
}

// --- proxy injector state machine ---

IProxyInjectorState* ProxyNotInjectedState::onMsg(const DDMessage&)
{
    return this;
}

IProxyInjectorState* ProxyNotInjectedState::cyclic()
{
    return m_context.waitForInjectionConfirm.get();
}

IProxyInjectorState* ProxyNotInjectedState::reset()
{
    return this;
}

// Raising the signal on the way out sends one request per attempt, because cyclic() is the only
// event that leaves this state.
void ProxyNotInjectedState::onLeaveState()
{
    m_context.injectSignal();
}

IProxyInjectorState* WaitForInjectionConfirmState::onMsg(const DDMessage& message)
{
    // Several proxies may offer themselves to the same device, so a confirmation counts only if it
    // names this one. The type is checked first because asString() would turn a number into text
    // and raises an error for arrays and objects.
    if (message.type == DDMessageType::injectProxyConfirm && message.payload.isString() &&
        message.payload.asString() == m_context.proxyName) {
        return m_context.injected.get();
    }
    return this;
}

// Entered with 80, this gives up on the 80th call, not one later as the hello states do. The
// following call leaves the idle state again, so an unconfirmed request is repeated every 81
// calls.
IProxyInjectorState* WaitForInjectionConfirmState::cyclic()
{
    if (m_context.counter == 0) {
        return m_context.notInjected.get();
    }
    --m_context.counter;
    return m_context.counter == 0 ? m_context.notInjected.get() : this;
}

// Nothing was injected yet, so giving up here raises no removedSignal.
IProxyInjectorState* WaitForInjectionConfirmState::reset()
{
    return m_context.notInjected.get();
}

void WaitForInjectionConfirmState::onEnterState()
{
    m_context.counter = injectionWaitTicks;
}

IProxyInjectorState* ProxyInjectedState::onMsg(const DDMessage&)
{
    return this;
}

IProxyInjectorState* ProxyInjectedState::cyclic()
{
    return this;
}

IProxyInjectorState* ProxyInjectedState::reset()
{
    return m_context.notInjected.get();
}

void ProxyInjectedState::onEnterState()
{
    m_context.injectedSignal();
}

// Counterpart of onEnterState(): a device reported as injected is reported as removed once reset()
// ends the state. ProxyInterComponentCom relies on this pair to keep its list of devices right.
void ProxyInjectedState::onLeaveState()
{
    m_context.removedSignal();
}

std::unique_ptr<ProxyInjectorSMContext> createDefaultProxyInjectorContext()
{
    auto context = std::make_unique<ProxyInjectorSMContext>();
    context->notInjected = std::make_unique<ProxyNotInjectedState>(*context);
    context->waitForInjectionConfirm = std::make_unique<WaitForInjectionConfirmState>(*context);
    context->injected = std::make_unique<ProxyInjectedState>(*context);
    return context;
}

ProxyInjectorStateMachine::ProxyInjectorStateMachine(ProxyInjectorSMContext& context)
    : m_context(context), m_current(context.notInjected.get())
{
    m_current->onEnterState();
}

template <typename Event>
void ProxyInjectorStateMachine::_step(Event event)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    detail::step(m_current, event);
}

void ProxyInjectorStateMachine::onMsg(const DDMessage& message)
{
    _step([&message](IProxyInjectorState& state) { return state.onMsg(message); });
}

void ProxyInjectorStateMachine::cyclic()
{
    _step([](IProxyInjectorState& state) { return state.cyclic(); });
}

void ProxyInjectorStateMachine::reset()
{
    _step([](IProxyInjectorState& state) { return state.reset(); });
}

const IProxyInjectorState* ProxyInjectorStateMachine::current() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_current;
}

// --- the controller ---

RemoteDeviceControllerData::~RemoteDeviceControllerData()
{
    // These handlers capture the controller, which is already being destroyed at this point, so
    // they are cut before anything else.
    connections.clear();
    // No change or deletion of the peer's "update" may reach the state
    // machines once they go.
    if (interface) {
        interface->update->changed.teardown();
        interface->update->deleted.disconnectAllSlots();
    }
}

RemoteDeviceController::RemoteDeviceController(std::unique_ptr<RemoteDeviceControllerData> data)
    : m_data(std::move(data))
{
    auto& d = *m_data;
    d.connections.addConnection(d.injectorContext->injectedSignal.connect([this] { proxyInjectedSignal(); }));
    d.connections.addConnection(d.injectorContext->removedSignal.connect([this] { proxyRemovedSignal(); }));
    // Both ways of losing the peer end in reset(), so a device that comes back is greeted with
    // init again and asked anew to take the proxy.
    d.connections.addConnection(d.interface->backendConnectionLost.connect([this] { reset(); }));
    d.connections.addConnection(d.interface->update->deleted.connect([this] { reset(); }, false));
    d.connections.addConnection(
        d.interface->update->changed.connect([this](const Json::Value& document) { _onUpdate(document); }, false));
    d.connections.addConnection(d.context->sendInit.connect([this] { onTrigger(DDMessage(DDMessageType::init)); }));
}

RemoteDeviceController::~RemoteDeviceController() = default;

void RemoteDeviceController::_onUpdate(const Json::Value& document)
{
    detail::handleChannelDocument(document, [this](const DDMessage& message) {
        // Remembered so that the log line appears on the change into sync and not for every
        // message received while in sync.
        const bool wasInSync = m_data->stateMachine->current() == m_data->context->inSync.get();
        m_data->stateMachine->onMsg(message);
        if (!wasInSync && m_data->stateMachine->current() == m_data->context->inSync.get()) {
            TARVEL_LOG(info, logTag, "remote dd if " << m_data->interface->name() << " in sync");
        }
        if (m_data->injectorEnabled) {
            m_data->injectorStateMachine->onMsg(message);
        }
        // Listeners are told last, when both machines have already taken the message into account.
        receivedSignal(message);
    });
}

void RemoteDeviceController::reset()
{
    // Failed writes stay out of the log from here until one succeeds again, so a device that is
    // away does not fill it with an error for each init.
    m_data->writeSucceeded = false;
    m_data->stateMachine->reset();
    if (m_data->injectorEnabled) {
        m_data->injectorStateMachine->reset();
    }
}

void RemoteDeviceController::cyclic()
{
    m_data->stateMachine->cyclic();
}

// Kept apart from cyclic(), so the caller decides when proxy injection may advance. Without
// enableProxyInjector() it does nothing.
void RemoteDeviceController::proxyInjectCyclic()
{
    if (m_data->injectorEnabled) {
        m_data->injectorStateMachine->cyclic();
    }
}

// Exceptions from the write end here, and callers get no sign of a failure; the state machines
// recover through their timeouts. A failure is logged only if a write has succeeded since the last
// reset().
void RemoteDeviceController::onTrigger(const DDMessage& message)
{
    try {
        m_data->interface->trigger->write(JsonMessageUtil::fromDDMessage(message));
        m_data->writeSucceeded = true;
    } catch (const tarvel::system::Exception& e) {
        if (m_data->writeSucceeded) {
            TARVEL_LOG(error, logTag,
                       "Error while trying to set remote dd if " << m_data->interface->name() << " with: "
                                                                 << tarvel::system::exceptionInspect(e));
        }
    } catch (const std::exception& e) {
        if (m_data->writeSucceeded) {
            TARVEL_LOG(error, logTag,
                       "Error while trying to set remote dd if " << m_data->interface->name() << " with: "
                                                                 << e.what());
        }
    }
}

// Call this once per controller: each call adds another handler, and two of them would send every
// injectProxy request twice.
void RemoteDeviceController::enableProxyInjector(const std::string& proxyIdentity)
{
    m_data->injectorContext->proxyName = proxyIdentity;
    m_data->connections.addConnection(m_data->injectorContext->injectSignal.connect(
        [this, proxyIdentity] { onTrigger(DDMessage(DDMessageType::injectProxy, Json::Value(proxyIdentity))); }));
    // Set last, so that the injector machine is not run before its name and its handler are in
    // place.
    m_data->injectorEnabled = true;
}

std::unique_ptr<IRemoteDeviceController>
createRemoteDeviceController(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name)
{
    auto data = std::make_unique<RemoteDeviceControllerData>();
    data->interface = std::make_unique<RequiredDataDistributionInterface>(std::move(transport), name);
    // Each machine points into its own context, so the context is created first and must live at
    // least as long.
    data->injectorContext = createDefaultProxyInjectorContext();
    data->injectorStateMachine = std::make_unique<ProxyInjectorStateMachine>(*data->injectorContext);
    data->context = createDefaultRDCContext();
    data->stateMachine = std::make_unique<RDCStateMachine>(*data->context);
    return std::make_unique<RemoteDeviceController>(std::move(data));
}

} // namespace tarvel::zol::dd
