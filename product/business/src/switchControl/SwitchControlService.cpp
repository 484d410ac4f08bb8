/*
 * Connects the RF paths of the devices with external switch units and drives those switches when a
 * path is selected. Init turns the unit configuration into a port table, matches it with the
 * switches the paths name, creates a driver for each unit used and stores the result in
 * m_associations as device, path, then switch and position. The SwitchesTryUpdate calls read that
 * map and set the switches of selected paths, while SwitchTrySet addresses one switch directly.
 * These calls hold m_mutex throughout, so none of them meets a half-built map or a driver being
 * replaced.
 */
#include "switchControl/SwitchControlService.h"

#include <algorithm>
#include <exception>
#include <set>

#include "BusinessLog.h"
#include "device/DeviceMasterBase.h"
#include "device/paths/IDeviceRfPathBase.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "helper/Texts.h"
#include "switchControl/SwitchControlSwitchDriver.h"
#include "switchControl/SwitchControlSwitchDriverFactory.h"
#include "switchControl/SwitchControlTelnetClientFactory.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::enums::SwitchType;
using tarvel::vop::vtx::enums::SwitchUse;

namespace {

constexpr char const* logPrefix = "SwitchControlService ";

std::string typeText(SwitchType type)
{
    return fixedText<SwitchType, 3>(type);
}

std::string useText(SwitchUse use)
{
    return fixedText<SwitchUse, 3>(use);
}

// A configured position as the switch drivers take it: one that does not
// fit is no position of any switch and is refused as such.
SwitchPositions positionOf(std::uint64_t position)
{
    // The range check runs on the 64-bit value before the cast, so a huge configured number can't
    // be cut down to one that looks valid.
    return position <= static_cast<std::uint64_t>(SwitchPositions::PosUnknown) ? static_cast<SwitchPositions>(position)
                                                                                : SwitchPositions::PosUnknown;
}

// Whether the switch's type has a drive pattern for `position`.
bool hasPattern(ISwitchControlSwitchDriver& sw, unsigned position)
{
    // Type value n belongs to row n - 1, so 2 reads row 1. Value 0 has no row and would wrap to a
    // huge index, while a value equal to size() is still the last row.
    auto const type = static_cast<std::size_t>(sw.SwitchType());
    if (type == 0 || type > SwitchControlSwitchDriver::PositionsArray.size()) {
        return false;
    }
    auto const& row = SwitchControlSwitchDriver::PositionsArray[type - 1];
    // The position comes unchecked from SwitchTrySet's caller, so the length test must stay ahead
    // of the row access. A position inside the row still fails when its slot is Unused.
    return position < row.size() && row[position] != SwitchControlSwitchDriver::Unused;
}

} // namespace

// Supplies the real telnet and switch driver factories and the default waits; the other
// constructor takes them from the caller.
SwitchControlService::SwitchControlService(std::vector<DeviceMasterBase*> const& devices)
    : SwitchControlService(devices, std::make_unique<SwitchControlTelnetClientFactory>(),
                           std::make_unique<SwitchControlSwitchDriverFactory>(), SwitchControlDriverOptions{})
{
}

// No unit is contacted here: drivers come into being in Init. The device pointers are used again
// on every update, so the devices must stay alive as long as the service is used.
SwitchControlService::SwitchControlService(std::vector<DeviceMasterBase*> const& devices,
                                           std::unique_ptr<ISwitchControlTelnetClientFactory> telnetClientFactory,
                                           std::unique_ptr<ISwitchControlSwitchDriverFactory> switchDriverFactory,
                                           SwitchControlDriverOptions driverOptions)
    : m_devices(devices),
      m_telnetClientFactory(std::move(telnetClientFactory)),
      m_switchDriverFactory(std::move(switchDriverFactory)),
      m_driverOptions(std::move(driverOptions))
{
}

SwitchControlService::~SwitchControlService()
{
    std::lock_guard lock(m_mutex);
    m_associations.clear();
    // The unit drivers no longer use the factories once they exist.
    m_telnetClientFactory.reset();
    m_switchDriverFactory.reset();
    m_switchControlDrivers.clear();
}

bool SwitchControlService::Init(Configs const& configs)
{
    // The lock is held through the whole rebuild, including the exchanges with every unit. A
    // switch request arriving meanwhile waits, which can take many seconds when a unit doesn't
    // answer.
    std::lock_guard lock(m_mutex);
    m_switchControlConfigs = configs;
    return UpdateAssoziations_();
}

// Expects m_mutex to be held. The steps build on each other: ports validate the associations,
// associations decide which drivers are created, and the drivers need their switches before they
// are initialised.
bool SwitchControlService::UpdateAssoziations_()
{
    m_associations.clear();
    // Destroying the old drivers joins their message threads and closes their connections before
    // new ones to the same units are opened. It also gives each driver the single Init call it
    // allows.
    m_switchControlDrivers.clear();
    PortTable ports;
    AssociationTable table;
    // Every step runs whatever the ones before reported.
    bool const a = _TryGetSwCtrlPortCfgs(ports);
    bool const b = _TryGetSwCtrlSwAssoziations(ports, table);
    bool const c = _TryCreateSwCtrlDrivers(table);
    bool const d = _TryAssoziateSwCtrlSwDrvsToRfPaths(table);
    bool const e = _InitSwCtrlDrvs();
    // False means that at least one step had something to report, not that nothing works. If one
    // path names an unconfigured switch, the other associations are still created and driven.
    return a && b && c && d && e;
}

bool SwitchControlService::_TryGetSwCtrlPortCfgs(PortTable& ports) const
{
    // The places in the configuration lists become the numbers by which paths refer to units and
    // switches: key {1, 2} is the third switch of the second unit.
    for (std::size_t unit = 0; unit < m_switchControlConfigs.size(); ++unit) {
        auto const& config = m_switchControlConfigs[unit];
        for (std::size_t sw = 0; sw < config.switchConfigurations.size(); ++sw) {
            auto const& switchConfig = config.switchConfigurations[sw];
            std::string const text = "swCtrl" + std::to_string(unit) + "@" + config.ipAddress + ":sw" +
                                     std::to_string(sw) + " = {" + typeText(switchConfig.switchType) + ", " +
                                     useText(switchConfig.switchUse) + "}";
            // Both type and use must be defined. A port left out here is missing from the table,
            // so a path that names it is refused later as invalid.
            if (switchConfig.switchType != SwitchType::undefined && switchConfig.switchUse != SwitchUse::undefined) {
                ports[{unit, sw}] = PortConfig{config.ipAddress, switchConfig.switchType, switchConfig.switchUse};
                KX_BL_LOG(info, logPrefix << "_TryGetSwCtrlPortCfgs '" << text << "'");
            } else {
                KX_BL_LOG(info, logPrefix << "_TryGetSwCtrlPortCfgs '" << text << "' (ignored)");
            }
        }
    }
    return true;
}

bool SwitchControlService::_TryGetSwCtrlSwAssoziations(PortTable const& ports, AssociationTable& table) const
{
    bool result = true;
    for (DeviceMasterBase* device : m_devices) {
        // Null devices and null paths are passed over with a warning and leave the result
        // unchanged.
        if (device == nullptr) {
            KX_BL_LOG(warning, logPrefix << "_TryGetSwCtrlSwAssoziations device skipped (nullptr)");
            continue;
        }
        for (IDeviceRfPathBase* path : device->PathsBase().getAllBase()) {
            if (path == nullptr) {
                KX_BL_LOG(warning, logPrefix << "_TryGetSwCtrlSwAssoziations " << device->IdStr()
                                             << " rfPath skipped (nullptr)");
                continue;
            }
            for (auto const& config : path->SwitchControlSwitchConfigsGet()) {
                // The call stands left of && so that it runs even when result is already false;
                // the other way round, one refused entry would drop all that follow it.
                result = _TryGetSwCtrlSwAssoziations(ports, table, {device->Index(), path->Index()},
                                                     {config.switchControlNo, config.switchNo},
                                                     config.switchPosition) &&
                         result;
            }
        }
    }
    return result;
}

// Adds one switch of one path to the table. The position is stored as configured, without a check;
// positionOf converts it when the switch is set.
bool SwitchControlService::_TryGetSwCtrlSwAssoziations(PortTable const& ports, AssociationTable& table,
                                                       DevicePath devicePath, UnitSwitch unitSwitch,
                                                       std::uint64_t position) const
{
    std::string text = "Dev" + std::to_string(devicePath.first) + ".RfPath" + std::to_string(devicePath.second) +
                       ".SwCtl" + std::to_string(unitSwitch.first) + ".Sw" + std::to_string(unitSwitch.second) +
                       " = {Pos" + std::to_string(position) + ", ";
    auto const port = ports.find(unitSwitch);
    if (port == ports.end()) {
        KX_BL_LOG(warning, logPrefix << "_TryGetSwCtrlSwAssoziations " << text
                                     << "{?.?.?.?, undefined, undefined}} (invalid -> ignored)");
        return false;
    }
    PortConfig const& config = port->second;
    text += "{" + config.address + ", " + typeText(config.type) + ", " + useText(config.use) + "}}";
    // The key joins path and switch, so different paths may share a switch with different
    // positions. Within one path the first entry stays: Sw2 to Pos1 followed by Sw2 to Pos3 keeps
    // Pos1 and reports false.
    auto const [at, added] = table.try_emplace({devicePath, unitSwitch}, position, config);
    if (!added) {
        KX_BL_LOG(warning, logPrefix << "_TryGetSwCtrlSwAssoziations " << text << " (exist -> ignored)");
        return false;
    }
    KX_BL_LOG(info, logPrefix << "_TryGetSwCtrlSwAssoziations " << text);
    return true;
}

// Creates a unit's driver at the first entry that names it and reuses it for the others. Entries
// of a unit whose driver can't be created are removed from the table, so the following step
// doesn't associate paths with it.
bool SwitchControlService::_TryCreateSwCtrlDrivers(AssociationTable& table)
{
    KX_BL_LOG(debug, logPrefix << "_TryCreateSwCtrlDrivers no. of swCtrlSwAssoziations=" << table.size());
    bool result = true;
    std::set<std::uint64_t> failedUnits;
    for (auto entry = table.begin(); entry != table.end();) {
        auto const& [unit, sw] = entry->first.second;
        PortConfig const& config = entry->second.second;
        // A unit that failed once isn't tried again for its other entries, which would repeat the
        // same failure and log line for each switch.
        if (failedUnits.count(unit) != 0) {
            entry = table.erase(entry);
            continue;
        }
        SwitchControlDriver* driver = _TryGetSwCtrlDrv(unit);
        KX_BL_LOG(debug, logPrefix << "_TryCreateSwCtrlDrivers swCtrlDrv=" << static_cast<void const*>(driver));
        if (driver == nullptr) {
            try {
                // The constructor reads the type plate and blocks for two request waits, about 200
                // ms per unit with the default options.
                m_switchControlDrivers.push_back(std::make_unique<SwitchControlDriver>(
                    *m_telnetClientFactory, *m_switchDriverFactory, static_cast<unsigned>(unit), config.address,
                    m_driverOptions));
            } catch (std::exception const& e) {
                // One unit whose address does not resolve must not stop the
                // start of the whole system: its paths go without it.
                KX_BL_LOG(error, logPrefix << "_TryCreateSwCtrlDrivers FAILED - 'swCtl" << unit << " ("
                                           << config.address << ")' " << e.what());
                // unit refers into the table entry, so the number has to be copied into the set
                // before erase destroys that entry.
                failedUnits.insert(unit);
                result = false;
                entry = table.erase(entry);
                continue;
            }
            driver = m_switchControlDrivers.back().get();
            KX_BL_LOG(info, logPrefix << "_TryCreateSwCtrlDrivers '" << driver->FullName(true) << "' created");
        }
        KX_BL_LOG(debug, logPrefix << "_TryCreateSwCtrlDrivers swNo=" << sw);
        // Two paths sharing a switch both succeed, since the driver accepts a repeated request
        // with the same type and use. A refused switch, such as number 4, turns the result false
        // but its entry stays; SwitchUpdate_ later logs it as not found.
        result = driver->TryCreateSwCtrlSwDrv(static_cast<unsigned>(sw), config.type, config.use) && result;
        ++entry;
    }
    return result;
}

bool SwitchControlService::_TryAssoziateSwCtrlSwDrvsToRfPaths(AssociationTable const& table)
{
    // With no association left the step reports false, and so does Init, even when no path names a
    // switch at all.
    if (table.empty()) {
        return false;
    }
    for (auto const& [key, value] : table) {
        auto const& [devicePath, unitSwitch] = key;
        KX_BL_LOG(info, logPrefix << "_TryAssoziateSwCtrlSwDrvsToRfPaths 'Device" << devicePath.first << ":RfPath"
                                  << devicePath.second << " --> SwCtrl" << unitSwitch.first << ".Sw"
                                  << unitSwitch.second << " = Pos" << value.first << "'");
        // Regroups the flat table by device and path, creating missing levels on the way. An entry
        // for device 0, path 1, unit 2, switch 3 at position 1 ends up in m_associations[0][1] as
        // {{2, 3}, 1}.
        auto& list = m_associations[devicePath.first][devicePath.second];
        // Keeps each switch at most once in a path's list, so that selecting a path doesn't send
        // one switch two positions.
        std::erase_if(list, [&](Association const& a) { return a.first == unitSwitch; });
        list.emplace_back(unitSwitch, value.first);
    }
    return true;
}

// Runs after all switches exist because a driver's Init moves every switch it has to Pos0. The
// units are handled one after another, so their waits add up. Init returns nothing, so a unit that
// doesn't answer leaves this result true.
bool SwitchControlService::_InitSwCtrlDrvs()
{
    for (auto const& driver : m_switchControlDrivers) {
        driver->Init();
    }
    return true;
}

// Sets the switches of one path, provided it is selected. A device without associations needs no
// external switch and counts as done; the result is true in every case, and problems show up in
// the log.
bool SwitchControlService::SwitchesTryUpdate(unsigned device, unsigned path)
{
    std::lock_guard lock(m_mutex);
    auto const entry = m_associations.find(device);
    if (entry != m_associations.end()) {
        _SwitchesTryUpdate(device, entry->second, path);
    }
    return true;
}

// Goes through all devices with associations; nullopt lifts the limit to a single path. The
// argument has no influence.
bool SwitchControlService::SwitchesTryUpdate(bool /*reflected*/)
{
    std::lock_guard lock(m_mutex);
    for (auto const& [device, paths] : m_associations) {
        _SwitchesTryUpdate(device, paths, std::nullopt);
    }
    return true;
}

// Expects m_mutex to be held, since it walks m_associations and uses the drivers. A missing device
// ends the call, a missing path is logged and the remaining ones are still handled.
void SwitchControlService::_SwitchesTryUpdate(unsigned device,
                                              std::map<unsigned, std::vector<Association>> const& paths,
                                              std::optional<unsigned> onlyPath)
{
    DeviceMasterBase* const master = Device_(device);
    KX_BL_LOG(debug, logPrefix << "SwitchesTryUpdate device=" << static_cast<void const*>(master));
    if (master == nullptr) {
        KX_BL_LOG(error, logPrefix << "SwitchesTryUpdate device" << device << " required, but not found");
        return;
    }
    // The map runs in ascending path number, so when two selected paths share a switch, the
    // position of the higher path number is set last.
    for (auto const& [pathNo, list] : paths) {
        if (onlyPath && *onlyPath != pathNo) {
            continue;
        }
        IDeviceRfPathBase* const path = master->PathsBase().get(pathNo);
        KX_BL_LOG(debug, logPrefix << "SwitchesTryUpdate rfPath=" << static_cast<void const*>(path));
        if (path == nullptr) {
            KX_BL_LOG(error, logPrefix << "SwitchesTryUpdate device" << device << ".rfPath" << pathNo
                                       << " required, but not found");
            continue;
        }
        // The selection is read at the moment of the call, so a path that isn't selected leaves
        // its switches where they are, even when it was asked for by number.
        if (path->Selected()) {
            for (auto const& association : list) {
                SwitchUpdate_(association);
            }
        }
    }
}

// Returns true even when the unit or switch is missing; the log line is the only sign of it, and
// the caller goes on with the next association.
bool SwitchControlService::SwitchUpdate_(Association const& association)
{
    auto const& [unitSwitch, position] = association;
    SwitchControlDriver* const driver = _TryGetSwCtrlDrv(unitSwitch.first);
    KX_BL_LOG(debug, logPrefix << "SwitchUpdate_ swCtrl=" << static_cast<void const*>(driver));
    if (driver == nullptr) {
        KX_BL_LOG(error, logPrefix << "SwitchUpdate_ FAILED - 'SwCtrl" << unitSwitch.first << "' not found");
        return true;
    }
    // The number is compared before it is narrowed to unsigned, so one too large for the type
    // can't come out as a valid switch.
    auto const sw = unitSwitch.second < SwitchControlDriver::SwitchCount
                        ? driver->Switch(static_cast<unsigned>(unitSwitch.second))
                        : nullptr;
    KX_BL_LOG(debug, logPrefix << "SwitchUpdate_ swCtrlSw=" << static_cast<void const*>(sw.get()));
    if (!sw) {
        KX_BL_LOG(error, logPrefix << "SwitchUpdate_ FAILED - '" << driver->Name() << ".Sw" << unitSwitch.second
                                   << "' not found");
        return true;
    }
    sw->Set(positionOf(position));
    return true;
}

// Sets one switch directly, without regard to associations or selected paths, so a later path
// update may move it again. onError may be empty; it is called with m_mutex held and therefore
// delays other calls until it returns.
bool SwitchControlService::SwitchTrySet(unsigned switchControlNo, unsigned switchNo, unsigned position,
                                        ErrorFunction const& onError)
{
    std::lock_guard lock(m_mutex);
    auto const drivers = m_switchControlDrivers.size();
    KX_BL_LOG(info, logPrefix << "SwitchTrySet  noOfSwCtrlDrvs='" << drivers << "'");
    std::string error;
    // Units and switches by their numbers, as the selections find them:
    // drivers exist only for what the paths use, in the order the paths
    // name them, so a position in that order may be another unit.
    SwitchControlDriver* const driver = _TryGetSwCtrlDrv(switchControlNo);
    // The empty case has to come first, because drivers - 1 in the next message would wrap around
    // at zero.
    if (drivers == 0) {
        error = "no. of 'SwitchControls' is EMPTY";
    } else if (driver == nullptr && switchControlNo >= drivers) {
        // The count matters only after the lookup has failed. With drivers for units 0 and 2,
        // number 2 is found, 1 is reported as not configured and 5 as out of range 0...1.
        error = "parameter 'switchControlNo' (" + std::to_string(switchControlNo) + ") is out of range 0..." +
                std::to_string(drivers - 1);
    } else if (driver == nullptr) {
        error = "parameter 'switchControlNo' (" + std::to_string(switchControlNo) + ") isn't configured";
    } else {
        // Signed, so that a unit without switches gives -1 as the upper end of the message and not
        // a huge wrapped number.
        auto const switches = static_cast<long long>(driver->Switches().size());
        auto const sw = driver->Switch(switchNo);
        if (!sw && switchNo >= switches) {
            error = "parameter 'switchNo' (" + std::to_string(switchNo) + ") is out of range 0..." +
                    std::to_string(switches - 1);
        } else if (!sw) {
            error = "parameter 'switchNo' (" + std::to_string(switchNo) + ") isn't configured";
        } else if (!hasPattern(*sw, position)) {
            // The switch would refuse it with only a log line: the caller is
            // told instead of being answered success.
            error = "parameter 'switchPosition' (" + std::to_string(position) + ") isn't valid for '" +
                    sw->FullName(true) + "'";
        } else {
            // hasPattern has already limited the position to an existing slot of the type's row,
            // so the cast needs no further check.
            sw->Set(static_cast<SwitchPositions>(position));
        }
    }
    if (!error.empty()) {
        if (onError) {
            onError(error);
        }
        return false;
    }
    KX_BL_LOG(info, logPrefix << "SwitchTrySet errorMessage ='" << error << "'");
    return true;
}

// Searches by the device's own Index(), which need not match its place in the list. Callers must
// handle the null result for an unknown number.
DeviceMasterBase* SwitchControlService::Device_(unsigned device) const
{
    for (DeviceMasterBase* master : m_devices) {
        if (master == nullptr) {
            KX_BL_LOG(error, logPrefix << "Device_ SKIPPED - device is nullptr");
            continue;
        }
        if (master->Index() == device) {
            return master;
        }
    }
    return nullptr;
}

// The returned pointer doesn't own the driver and becomes invalid when the next Init clears the
// list, so it must be used under the same lock and not be kept.
SwitchControlDriver* SwitchControlService::_TryGetSwCtrlDrv(std::uint64_t unit) const
{
    auto const found = std::find_if(m_switchControlDrivers.begin(), m_switchControlDrivers.end(),
                                    [unit](auto const& driver) { return driver->Index() == unit; });
    return found == m_switchControlDrivers.end() ? nullptr : found->get();
}

} // namespace businesslogic::vtx
