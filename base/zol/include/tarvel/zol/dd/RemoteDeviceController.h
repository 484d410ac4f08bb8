/*
 * Two state machines and the controller that owns them share one scheme. Tick, message and reset
 * events enter a machine, which holds a pointer to its current state; the state's event method
 * returns a state pointer, with hooks for entering and leaving. States have no data beyond a
 * reference to their context, where the signals, the counter and the state objects themselves
 * live. A context must therefore outlive its machine, and RemoteDeviceControllerData arranges that
 * through its member order. The controller takes the data over and offers signals to those who
 * listen to the peer.
 */
#pragma once

// The channel of one peer device: watches the peer's "update" and writes
// into the peer's "trigger". On the master a state machine says hello until
// the peer asks for a full update and confirms it; in a proxy a second one
// injects the proxy into the peer.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "tarvel/system/ConnectionGuard.h"
#include "tarvel/system/Signals.h"
#include "tarvel/zol/dd/Messages.h"

namespace tarvel::commframework {
class ITransport;
}

namespace tarvel::zol::dd {

class RequiredDataDistributionInterface;
struct RDCSMContext;
struct ProxyInjectorSMContext;

// --- hello state machine ---

class IRDCState
{
public:
    virtual ~IRDCState() = default;
    // The event methods return a borrowed pointer: the state objects belong to RDCSMContext, so
    // the caller must not delete the result.
    virtual IRDCState* reset() = 0;
    virtual IRDCState* onMsg(const DDMessage& message) = 0;
    virtual IRDCState* cyclic() = 0;
    virtual void onEnterState() = 0;
    virtual void onLeaveState() = 0;
};

class RDCBaseState : public IRDCState
{
public:
    explicit RDCBaseState(RDCSMContext& context) : m_context(context) {}
    // Empty hooks spare a state that has no entry or exit work: UnknownState and InSyncState
    // override neither, while the two waiting states override onEnterState.
    void onEnterState() override {}
    void onLeaveState() override {}

protected:
    RDCSMContext& m_context;
};

class UnknownState : public RDCBaseState
{
public:
    using RDCBaseState::RDCBaseState;
    IRDCState* reset() override;
    IRDCState* onMsg(const DDMessage& message) override;
    IRDCState* cyclic() override;
};

class WaitForFullUpdateRequestState : public RDCBaseState
{
public:
    using RDCBaseState::RDCBaseState;
    IRDCState* reset() override;
    IRDCState* onMsg(const DDMessage& message) override;
    IRDCState* cyclic() override;
    void onEnterState() override;
};

class WaitForFullUpdateConfirmState : public RDCBaseState
{
public:
    using RDCBaseState::RDCBaseState;
    IRDCState* reset() override;
    IRDCState* onMsg(const DDMessage& message) override;
    IRDCState* cyclic() override;
    void onEnterState() override;
};

class InSyncState : public RDCBaseState
{
public:
    using RDCBaseState::RDCBaseState;
    IRDCState* reset() override;
    IRDCState* onMsg(const DDMessage& message) override;
    IRDCState* cyclic() override;
};

// The states refer back to the context that owns them, so it must stay at one address; after a
// move, their m_context would still name the old object. Members are destroyed in reverse order,
// sendInit before the states, so a state's destructor must not emit it.
struct RDCSMContext
{
    std::unique_ptr<IRDCState> unknownState;
    std::unique_ptr<IRDCState> waitForFullUpdateRequest;
    std::unique_ptr<IRDCState> waitForFullUpdateConfirm;
    std::unique_ptr<IRDCState> inSync;
    tarvel::system::signals::signal<void> sendInit;
    // Shared by all four states, which have no fields of their own: a count left by one state is
    // what the next finds unless it is set again.
    std::int32_t counter = 0;
};

std::unique_ptr<RDCSMContext> createDefaultRDCContext();

class IRDCStateMachine
{
public:
    virtual ~IRDCStateMachine() = default;
    virtual void reset() = 0;
    virtual void onMsg(const DDMessage& message) = 0;
    virtual void cyclic() = 0;
};

class RDCStateMachine : public IRDCStateMachine
{
public:
    // Keeps only a reference, so the context must outlive the machine.
    explicit RDCStateMachine(RDCSMContext& context);
    void reset() override;
    void onMsg(const DDMessage& message) override;
    void cyclic() override;
    const IRDCState* current() const;

private:
    template <typename Event>
    void _step(Event event);

    [[maybe_unused]] RDCSMContext& m_context;
    IRDCState* m_current;
    // Mutable so that the const current() is able to lock it; recursive so that a thread already
    // inside an event can enter again instead of blocking on itself.
    mutable std::recursive_mutex m_mutex;
};

// --- proxy injector state machine ---

class IProxyInjectorState
{
public:
    virtual ~IProxyInjectorState() = default;
    virtual IProxyInjectorState* onMsg(const DDMessage& message) = 0;
    virtual IProxyInjectorState* cyclic() = 0;
    virtual IProxyInjectorState* reset() = 0;
    virtual void onEnterState() = 0;
    virtual void onLeaveState() = 0;
};

// Here leaving matters as well as entering: ProxyNotInjectedState and ProxyInjectedState override
// onLeaveState, so a state change that skipped the leave hook would lose work.
class ProxyInjectorBaseState : public IProxyInjectorState
{
public:
    explicit ProxyInjectorBaseState(ProxyInjectorSMContext& context) : m_context(context) {}
    void onEnterState() override {}
    void onLeaveState() override {}

protected:
    ProxyInjectorSMContext& m_context;
};

class ProxyNotInjectedState : public ProxyInjectorBaseState
{
public:
    using ProxyInjectorBaseState::ProxyInjectorBaseState;
    IProxyInjectorState* onMsg(const DDMessage& message) override;
    IProxyInjectorState* cyclic() override;
    IProxyInjectorState* reset() override;
    void onLeaveState() override;
};

class WaitForInjectionConfirmState : public ProxyInjectorBaseState
{
public:
    using ProxyInjectorBaseState::ProxyInjectorBaseState;
    IProxyInjectorState* onMsg(const DDMessage& message) override;
    IProxyInjectorState* cyclic() override;
    IProxyInjectorState* reset() override;
    void onEnterState() override;
};

class ProxyInjectedState : public ProxyInjectorBaseState
{
public:
    using ProxyInjectorBaseState::ProxyInjectorBaseState;
    IProxyInjectorState* onMsg(const DDMessage& message) override;
    IProxyInjectorState* cyclic() override;
    IProxyInjectorState* reset() override;
    void onEnterState() override;
    void onLeaveState() override;
};

// The address rule of RDCSMContext holds here too. The proxy's name is kept beside the counter
// because the context is all that a state can reach.
struct ProxyInjectorSMContext
{
    std::unique_ptr<IProxyInjectorState> notInjected;
    std::unique_ptr<IProxyInjectorState> waitForInjectionConfirm;
    std::unique_ptr<IProxyInjectorState> injected;
    std::string proxyName;
    std::int32_t counter = 0;
    tarvel::system::signals::signal<void> injectedSignal;
    tarvel::system::signals::signal<void> removedSignal;
    tarvel::system::signals::signal<void> injectSignal;
};

std::unique_ptr<ProxyInjectorSMContext> createDefaultProxyInjectorContext();

class IProxyInjectorStateMachine
{
public:
    virtual ~IProxyInjectorStateMachine() = default;
    virtual void onMsg(const DDMessage& message) = 0;
    virtual void cyclic() = 0;
    virtual void reset() = 0;
};

class ProxyInjectorStateMachine : public IProxyInjectorStateMachine
{
public:
    explicit ProxyInjectorStateMachine(ProxyInjectorSMContext& context);
    void onMsg(const DDMessage& message) override;
    void cyclic() override;
    void reset() override;
    const IProxyInjectorState* current() const;

private:
    template <typename Event>
    void _step(Event event);

    mutable std::recursive_mutex m_mutex;
    [[maybe_unused]] ProxyInjectorSMContext& m_context;
    // Borrowed from the context, which owns the three states.
    IProxyInjectorState* m_current;
};

// --- the controller ---

class IRemoteDeviceController
{
public:
    // Virtual because the factory hands out the controller as a unique_ptr to this interface and
    // it is deleted through that type.
    virtual ~IRemoteDeviceController() = default;
    virtual void reset() = 0;
    virtual void cyclic() = 0;
    // Separate from cyclic, so the tick can drive the injector and the hello machine
    // independently.
    virtual void proxyInjectCyclic() = 0;
    virtual void onTrigger(const DDMessage& message) = 0;
    virtual void enableProxyInjector(const std::string& proxyIdentity) = 0;

    /// Every message the peer publishes on its "update".
    tarvel::system::signals::signal<DDMessage> receivedSignal;
    // Injection results for users of the interface, who have no access to injectorContext(); only
    // the concrete controller exposes that.
    tarvel::system::signals::signal<void> proxyInjectedSignal;
    tarvel::system::signals::signal<void> proxyRemovedSignal;
};

struct RemoteDeviceControllerData
{
    // Each context is declared before its machine, so the machine, which refers to it, is
    // destroyed first. Keep this order when adding members.
    std::unique_ptr<RDCSMContext> context;
    std::unique_ptr<RDCStateMachine> stateMachine;
    // Atomic so that the tick can read it while another thread sets it, without a lock.
    std::atomic<bool> injectorEnabled{false};
    std::atomic<bool> writeSucceeded{false};
    std::unique_ptr<ProxyInjectorSMContext> injectorContext;
    std::unique_ptr<ProxyInjectorStateMachine> injectorStateMachine;
    std::unique_ptr<RequiredDataDistributionInterface> interface;
    // Declared last and so destroyed first, before the interface, machines and contexts that
    // connected slots may use.
    tarvel::system::ConnectionGuard connections;

    // Needs a definition where RequiredDataDistributionInterface is complete, since it is only
    // forward-declared here and the unique_ptr has to delete it.
    ~RemoteDeviceControllerData();
};

/// Threads: cyclic and proxyInjectCyclic on the tick; onTrigger on the
/// sending thread; "update" changes on worker threads. Write failures into
/// the peer's "trigger" are logged only after a first success since the
/// last reset (a peer that is down says so once, not every tick).
class RemoteDeviceController : public IRemoteDeviceController
{
public:
    explicit RemoteDeviceController(std::unique_ptr<RemoteDeviceControllerData> data);
    ~RemoteDeviceController() override;

    void reset() override;
    void cyclic() override;
    void proxyInjectCyclic() override;
    void onTrigger(const DDMessage& message) override;
    void enableProxyInjector(const std::string& proxyIdentity) override;

    // These accessors dereference without a null check, so the data passed to the constructor must
    // contain both machines and both contexts. The references are valid only as long as the
    // controller's data.
    const RDCStateMachine& stateMachine() const { return *m_data->stateMachine; }
    const RDCSMContext& context() const { return *m_data->context; }
    const ProxyInjectorStateMachine& injectorStateMachine() const { return *m_data->injectorStateMachine; }
    const ProxyInjectorSMContext& injectorContext() const { return *m_data->injectorContext; }

private:
    void _onUpdate(const Json::Value& document);

    std::unique_ptr<RemoteDeviceControllerData> m_data;
};

/// `name`: the full name of the peer's channel interface.
std::unique_ptr<IRemoteDeviceController>
createRemoteDeviceController(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name);

} // namespace tarvel::zol::dd
