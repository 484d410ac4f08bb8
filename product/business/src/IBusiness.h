#pragma once

#include <chrono>
#include <optional>

#include "TarvelVop/converter/vtx/enums/AutomaticRfOn.h"

namespace businesslogic::vtx {

class SystemMaster;
class DeviceMaster;
class ISystemUnitSettings;
class IUnit;
class SystemConfig;
class SysAccess;

/// The root of the business logic of one process and the hub of the
/// library: every object receives it by reference at construction and
/// reaches the unit, the settings, the masters, the system configuration
/// and the sleep through it. The business process creates one and drives
/// it in this order: CreateDeviceMaster; on the unit that leads the system
/// CreateSystemMaster; InitLogbook; ConfigureRfPathHw per path; init;
/// start.
///
/// The masters are held in place: a reference handed out stays valid while
/// its optional stays engaged; re-creating destroys the old object and
/// builds the new one at the same place. The objects returned by the const
/// getters live as long as the business object.
///
/// Threads: start-up calls come one at a time from the business process;
/// afterwards the getters, Sleep and checkMeasuredValues are called from
/// any thread.
class IBusiness
{
public:
    virtual ~IBusiness() = default;

    /// (Re)creates the system master. Throws std::bad_optional_access
    /// without a device master.
    virtual SystemMaster& CreateSystemMaster() = 0;
    /// Empty on units that do not lead the system.
    virtual std::optional<SystemMaster>& GetSystemMaster() = 0;
    virtual std::optional<SystemMaster> const& GetSystemMaster() const = 0;
    /// (Re)creates the local device master for device `deviceIndex`.
    virtual DeviceMaster& CreateDeviceMaster(unsigned deviceIndex) = 0;
    /// Empty on units that do not lead a device.
    virtual std::optional<DeviceMaster>& GetDeviceMaster() = 0;
    virtual std::optional<DeviceMaster> const& GetDeviceMaster() const = 0;
    /// Default hardware configuration of one RF path of the local device.
    virtual void ConfigureRfPathHw(unsigned pathIndex) = 0;
    /// Initialisation after the masters exist.
    virtual void init() = 0;
    /// Logbook routing of the masters.
    virtual void InitLogbook() = 0;
    /// Start of operation: the RF state to establish follows `automaticRfOn`,
    /// for "last" the persisted `lastRfOn`.
    virtual void start(tarvel::vop::vtx::enums::AutomaticRfOn automaticRfOn, bool lastRfOn) = 0;
    /// Limit check of the newest measured values; inert before start.
    virtual void checkMeasuredValues() = 0;
    /// Logged sleep (info level when `logInfo`, else debug) through the
    /// business object's sleeper; blocks the caller.
    virtual void Sleep(std::chrono::milliseconds const& duration, bool logInfo) const = 0;
    virtual ISystemUnitSettings& GetSystemUnitSettings() const = 0;
    /// This process's unit.
    virtual IUnit& GetUnit() const = 0;
    virtual SystemConfig& GetSystemConfig() const = 0;
    virtual SysAccess& GetSysAccess() const = 0;
};

} // namespace businesslogic::vtx
