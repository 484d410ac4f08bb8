#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "IBusiness.h"
#include "IUnitFactory.h"
#include "device/DeviceMaster.h"
#include "system/SystemMaster.h"

namespace tarvel::system {
class PeriodicTimer;
}

namespace businesslogic::vtx {

namespace helper {
class ISleeper;
class PushValueConnector;
} // namespace helper

namespace hw {
class HardwareFactory;
}

class SysAccess;
class SystemConfig;
class SystemUnitSettings;

/// The root of the business logic of this process: it owns the settings,
/// this process's unit, the device master and the system master when this
/// unit leads them, the system configuration and access, the 500 ms timer
/// (the unit's periodic work and the system master's retry of a pending
/// mute-ready request) and the connector that checks the measured values
/// after each measurement cycle of the hardware.
///
/// Threads: the business process calls the start-up operations one at a
/// time in the order IBusiness gives; after start the timer's thread, the
/// connector's four pool threads and the process's callback threads enter
/// concurrently (the unit and the masters guard their own state).
/// Exceptions of the operations that init and start call pass to the
/// caller.
class Business : public IBusiness
{
public:
    /// The timer's period.
    static constexpr std::chrono::milliseconds Period{500};

    /// The product's: the plain sleeper and the default hardware factory.
    Business();
    /// Takes over `sleeper`; the unit is a Unit made with `hardwareFactory`
    /// (only used during the call).
    Business(std::unique_ptr<helper::ISleeper> sleeper, hw::HardwareFactory const& hardwareFactory);
    /// Takes over `sleeper` and `unitFactory`, which makes this process's
    /// unit with `hardwareFactory` (only used during the call) and later the
    /// device master's representatives of other units.
    Business(std::unique_ptr<helper::ISleeper> sleeper, hw::HardwareFactory const& hardwareFactory,
             std::unique_ptr<IUnitFactory> unitFactory);
    /// Stops the checks and the timer before the objects they use go; the
    /// device's connection supervision stops before the unit goes.
    ~Business() override;

    Business(Business const&) = delete;
    Business& operator=(Business const&) = delete;

    /// Throws std::bad_optional_access without a device master and leaves
    /// the system master as it was.
    SystemMaster& CreateSystemMaster() override;
    std::optional<SystemMaster>& GetSystemMaster() override { return m_systemMaster; }
    std::optional<SystemMaster> const& GetSystemMaster() const override { return m_systemMaster; }
    /// Destroys the system master (it refers to the device master) and the
    /// device master held, then builds the new one at the same place.
    DeviceMaster& CreateDeviceMaster(unsigned deviceIndex) override;
    std::optional<DeviceMaster>& GetDeviceMaster() override { return m_deviceMaster; }
    std::optional<DeviceMaster> const& GetDeviceMaster() const override { return m_deviceMaster; }
    /// The default range and modules of the unit's type for path
    /// `pathIndex`; an index beyond the paths or no device master is
    /// logged and changes nothing.
    void ConfigureRfPathHw(unsigned pathIndex) override;
    /// Init of the unit and its old limits, of the masters and the paths;
    /// then a new push-value connector.
    void init() override;
    void InitLogbook() override;
    /// Blocks in the system master's InitRfOn until the devices are ready
    /// (up to 60 s).
    void start(tarvel::vop::vtx::enums::AutomaticRfOn automaticRfOn, bool lastRfOn) override;
    void checkMeasuredValues() override;
    void Sleep(std::chrono::milliseconds const& duration, bool logInfo) const override;
    ISystemUnitSettings& GetSystemUnitSettings() const override;
    IUnit& GetUnit() const override { return *m_unit; }
    SystemConfig& GetSystemConfig() const override { return *m_systemConfig; }
    SysAccess& GetSysAccess() const override { return *m_sysAccess; }

private:
    void _periodic();

    std::unique_ptr<helper::ISleeper> m_sleeper;
    // Makes the unit and the device master's representatives: outlives both.
    std::unique_ptr<IUnitFactory> m_unitFactory;
    std::unique_ptr<SystemUnitSettings> m_systemUnitSettings;
    std::optional<DeviceMaster> m_deviceMaster;
    // After the device master it refers to, so it goes first.
    std::optional<SystemMaster> m_systemMaster;
    std::unique_ptr<IUnit> m_unit;
    std::unique_ptr<SystemConfig> m_systemConfig;
    std::unique_ptr<SysAccess> m_sysAccess;
    std::unique_ptr<tarvel::system::PeriodicTimer> m_periodicTimer;
    // Written at the end of start, read by the pool's threads.
    std::atomic<bool> m_started{false};
    std::unique_ptr<helper::PushValueConnector> m_pushValueConnector;
};

/// The device master's index, or 32 (no device) without one.
unsigned getDeviceIndex(std::optional<DeviceMaster> const& deviceMaster);

} // namespace businesslogic::vtx
