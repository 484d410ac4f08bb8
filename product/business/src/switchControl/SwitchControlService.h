#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "TarvelVop/converter/vtx/enums/SwitchType.h"
#include "TarvelVop/converter/vtx/enums/SwitchUse.h"
#include "TarvelVop/converter/vtx/structs/SwitchControlConfig.h"
#include "switchControl/SwitchControlDriver.h"

namespace businesslogic::vtx {

class DeviceMasterBase;
class ISwitchControlSwitchDriverFactory;
class ISwitchControlTelnetClientFactory;

/// The external RF switch units of the system and the switch positions
/// that the RF paths need: Init builds one unit driver per unit that a path
/// uses, with switch drivers for the switches in use, and a table of every
/// path's positions; whenever a path becomes selected its switches are set.
///
/// Threads: Init and destruction on the system master's thread; the
/// selection updates on the threads that report selections (they only queue
/// positions, the unit drivers' message threads do the communication);
/// SwitchTrySet on a request's thread. One mutex serialises Init against
/// the other operations, so a selection that comes while Init waits for an
/// unreachable unit waits with it. Nothing throws out of the operations.
class SwitchControlService
{
public:
    using Configs = std::vector<tarvel::vop::vtx::structs::SwitchControlConfig>;
    using ErrorFunction = std::function<void(std::string const&)>;
    using UnitSwitch = std::pair<std::uint64_t, std::uint64_t>;
    using Association = std::pair<UnitSwitch, std::uint64_t>; ///< (unit, switch), position
    using Associations = std::map<unsigned, std::map<unsigned, std::vector<Association>>>;

    /// Over the system master's device list, which it keeps by reference:
    /// device masters added later are seen. Creates no driver.
    explicit SwitchControlService(std::vector<DeviceMasterBase*> const& devices);
    /// The same with other connections, switch drivers and unit-driver
    /// waits (tests).
    SwitchControlService(std::vector<DeviceMasterBase*> const& devices,
                         std::unique_ptr<ISwitchControlTelnetClientFactory> telnetClientFactory,
                         std::unique_ptr<ISwitchControlSwitchDriverFactory> switchDriverFactory,
                         SwitchControlDriverOptions driverOptions);
    /// Stops every unit driver and closes its connections.
    ~SwitchControlService();

    SwitchControlService(SwitchControlService const&) = delete;
    SwitchControlService& operator=(SwitchControlService const&) = delete;

    /// Replaces the drivers and the path table by those of `configs` (unit
    /// n is configs[n]) and the paths' switch configurations as they are
    /// now, and starts every unit driver, one after the other. False when
    /// anything was left out (an unconfigured or duplicate switch of a path,
    /// a unit whose driver could not be created, no path using a switch).
    /// Blocks until every unit driver has started: up to ten exchanges of
    /// the unit's answer time-out for a unit that does not answer.
    bool Init(Configs const& configs);

    /// Sets the switches of path `path` of device `device` if it is
    /// selected. True.
    bool SwitchesTryUpdate(unsigned device, unsigned path);
    /// The same for every selected path of the table; the argument (the
    /// sample type is reflected) does not change what is set. True.
    bool SwitchesTryUpdate(bool reflected);
    /// Sets switch `switchNo` of unit `switchControlNo` to `position`
    /// directly. False, with the reason through `onError`, for a unit or
    /// switch without driver or a position the switch does not have.
    bool SwitchTrySet(unsigned switchControlNo, unsigned switchNo, unsigned position, ErrorFunction const& onError);

    /// The unit drivers in creation order (for tests and diagnosis; not
    /// while Init runs).
    std::vector<std::unique_ptr<SwitchControlDriver>> const& Drivers() const { return m_switchControlDrivers; }
    /// The path table as the last Init left it (not while Init runs).
    Associations const& AssociationsGet() const { return m_associations; }

private:
    struct PortConfig
    {
        std::string address;
        tarvel::vop::vtx::enums::SwitchType type;
        tarvel::vop::vtx::enums::SwitchUse use;
    };
    using PortTable = std::map<UnitSwitch, PortConfig>;
    using DevicePath = std::pair<unsigned, unsigned>;
    using AssociationTable = std::map<std::pair<DevicePath, UnitSwitch>, std::pair<std::uint64_t, PortConfig>>;

    bool UpdateAssoziations_();
    bool _TryGetSwCtrlPortCfgs(PortTable& ports) const;
    bool _TryGetSwCtrlSwAssoziations(PortTable const& ports, AssociationTable& table) const;
    bool _TryGetSwCtrlSwAssoziations(PortTable const& ports, AssociationTable& table, DevicePath devicePath,
                                     UnitSwitch unitSwitch, std::uint64_t position) const;
    bool _TryCreateSwCtrlDrivers(AssociationTable& table);
    bool _TryAssoziateSwCtrlSwDrvsToRfPaths(AssociationTable const& table);
    bool _InitSwCtrlDrvs();
    // Both with the mutex held.
    void _SwitchesTryUpdate(unsigned device, std::map<unsigned, std::vector<Association>> const& paths,
                            std::optional<unsigned> onlyPath);
    bool SwitchUpdate_(Association const& association);
    DeviceMasterBase* Device_(unsigned device) const;
    SwitchControlDriver* _TryGetSwCtrlDrv(std::uint64_t unit) const;

    std::vector<DeviceMasterBase*> const& m_devices;
    std::unique_ptr<ISwitchControlTelnetClientFactory> m_telnetClientFactory;
    std::unique_ptr<ISwitchControlSwitchDriverFactory> m_switchDriverFactory;
    SwitchControlDriverOptions const m_driverOptions;
    // Guards everything below against Init replacing it.
    mutable std::mutex m_mutex;
    Configs m_switchControlConfigs;
    std::vector<std::unique_ptr<SwitchControlDriver>> m_switchControlDrivers;
    Associations m_associations;
};

} // namespace businesslogic::vtx
