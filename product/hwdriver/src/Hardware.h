#pragma once

#include <array>
#include <memory>

#include "businesslogic/vtx/hw/IHardware.h"
#include "businesslogic/vtx/hw/board/ServiceLogger.h"
#include "kxsharedmemory/PvInterpreter.h"
#include "tarvel/system/ConnectionGuard.h"

namespace kxsharedmemory {
class IShmConnection;
}

namespace businesslogic::vtx::hw {

class HardwareBuilder;
class IAmpsInternal;
class IPabsInternal;
class IPdsInternal;

/// The root object. Threads: construction, init, start and enableMuteMode
/// on the caller's thread; process values and the MicroBlaze's log texts on
/// the connection's receive thread.
class Hardware final : public IHardware
{
public:
    /// Builds link, discovery, ACB, switch ports and the fitted boards, and
    /// starts the process-value stream (no board receives values before
    /// `start`).
    Hardware(std::unique_ptr<kxsharedmemory::IShmConnection> connection, const HardwareBuilder& builder);
    /// Ends every route and stops the connection before any board goes.
    ~Hardware() override;
    Hardware(const Hardware&) = delete;
    Hardware& operator=(const Hardware&) = delete;

    bool init() override;
    void start(bool enableWatchdog) override;
    IAcb& acb() const override { return *m_acb; }
    const PresentBoards& present() const override { return m_present; }
    IPds& pds() override;
    IAmps& amps() override;
    IPabs& pabs() override;
    SwitchPorts& switchPorts() override { return *m_switchPorts; }
    bool sendDirectUblazeCmd(const std::string& text) override;
    const IShmUBlaze::DebugAnswer& directUblazeCmdAnswers() const override;
    void registerMeasurmentsUpdatedCb(const std::function<void()>& callback) override;
    void enableMuteMode(bool enabled) override;
    ServiceLogger& serviceLogger() override { return m_serviceLogger; }

    /// Hands one received process-value message to the interpreter.
    void pushValueShm(const std::array<unsigned char, 1024>& message);

private:
    void enableWatchdog(bool enable);

    // Destroyed in reverse: logger and routes first, then the boards, the
    // link (which stops and releases the connection), the interpreter last.
    kxsharedmemory::PvInterpreter m_interpreter;
    kxsharedmemory::IShmConnection* m_connection;
    std::unique_ptr<IShmUBlaze> m_ublaze;
    PresentBoards m_present{};
    std::unique_ptr<IAcb> m_acb;
    std::unique_ptr<IPdsInternal> m_pds;
    std::unique_ptr<IAmpsInternal> m_amps;
    std::unique_ptr<IPabsInternal> m_pabs;
    std::unique_ptr<SwitchPorts> m_switchPorts;
    tarvel::system::ConnectionGuard m_connections;
    ServiceLogger m_serviceLogger;
};

} // namespace businesslogic::vtx::hw
