#pragma once

// This device's own channel: "update" carries what the device sends while
// it is not master, "trigger" receives what the master (or an injecting
// proxy) writes. A slave asks for a full update when the master says hello.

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

class ProvidedDataDistributionInterface;
struct LDCSMContext;

class ILDCState
{
public:
    virtual ~ILDCState() = default;
    virtual ILDCState* reset() = 0;
    virtual ILDCState* cyclic() = 0;
    virtual ILDCState* onMsg(const DDMessage& message) = 0;
    virtual void onEnterState() = 0;
    virtual void onLeaveState() = 0;
};

class LDCBaseState : public ILDCState
{
public:
    explicit LDCBaseState(LDCSMContext& context) : m_context(context) {}
    void onEnterState() override {}
    void onLeaveState() override {}

protected:
    LDCSMContext& m_context;
};

class WaitForInitState : public LDCBaseState
{
public:
    using LDCBaseState::LDCBaseState;
    ILDCState* reset() override;
    ILDCState* cyclic() override;
    ILDCState* onMsg(const DDMessage& message) override;
};

/// Waits 80 ticks for the full update it asked for.
class WaitForFullUpdateState : public LDCBaseState
{
public:
    using LDCBaseState::LDCBaseState;
    ILDCState* reset() override;
    ILDCState* cyclic() override;
    ILDCState* onMsg(const DDMessage& message) override;
    void onEnterState() override;
};

struct LDCSMContext
{
    std::unique_ptr<ILDCState> waitForInit;
    std::unique_ptr<ILDCState> waitForFullUpdate;
    tarvel::system::signals::signal<void> requestFullUpdate;
    tarvel::system::signals::signal<void> fullUpdateReceived;
    std::int32_t counter = 0;
};

std::unique_ptr<LDCSMContext> createDefaultLDCContext();

class ILDCStateMachine
{
public:
    virtual ~ILDCStateMachine() = default;
    virtual void reset() = 0;
    virtual void cyclic() = 0;
    virtual void onMsg(const DDMessage& message) = 0;
};

/// Each event is one step under a recursive mutex.
class LDCStateMachine : public ILDCStateMachine
{
public:
    explicit LDCStateMachine(LDCSMContext& context);
    void reset() override;
    void cyclic() override;
    void onMsg(const DDMessage& message) override;
    /// For tests and logs.
    const ILDCState* current() const { return m_current; }

private:
    template <typename Event>
    void _step(Event event);

    [[maybe_unused]] LDCSMContext& m_context;
    ILDCState* m_current;
    std::recursive_mutex m_mutex;
};

class ILocalDeviceController
{
public:
    virtual ~ILocalDeviceController() = default;
    virtual void cyclic() = 0;
    virtual void reset() = 0;
    virtual void sendUpdate(const DDMessage& message) = 0;
    virtual void setMastership(bool master) = 0;

    /// Every message written into "trigger".
    tarvel::system::signals::signal<DDMessage> receivedSignal;
};

struct LocalDeviceControllerData
{
    std::atomic<bool> master{false};
    DDMessageType requestType = DDMessageType::fullUpdateRequest;
    std::unique_ptr<ProvidedDataDistributionInterface> interface;
    std::unique_ptr<LDCSMContext> context;
    std::unique_ptr<LDCStateMachine> stateMachine;
    tarvel::system::ConnectionGuard connections;

    ~LocalDeviceControllerData();
};

/// Threads: "trigger" changes arrive on worker threads, cyclic on the tick,
/// reset and setMastership on the caller's thread. A "trigger" document
/// that is not a message is logged and dropped.
class LocalDeviceController : public ILocalDeviceController
{
public:
    /// Publishes "trigger", then "update".
    explicit LocalDeviceController(std::unique_ptr<LocalDeviceControllerData> data);
    ~LocalDeviceController() override;

    void cyclic() override;
    /// The state machine's reset, then "update" disappears and comes back.
    void reset() override;
    void sendUpdate(const DDMessage& message) override;
    void setMastership(bool master) override;

    const LDCStateMachine& stateMachine() const { return *m_data->stateMachine; }
    const LDCSMContext& context() const { return *m_data->context; }

private:
    void _onTrigger(const Json::Value& document);

    std::unique_ptr<LocalDeviceControllerData> m_data;
};

/// The channel "<componentName>:_dataDistribution_"; a proxy asks for full
/// component updates.
std::unique_ptr<ILocalDeviceController>
createLocalDeviceController(DDMode mode, std::shared_ptr<tarvel::commframework::ITransport> transport,
                            const std::string& componentName);

} // namespace tarvel::zol::dd
