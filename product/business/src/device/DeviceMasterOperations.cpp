// The device master's operations on the device as a whole.

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>

#include "BusinessLog.h"
#include "IBusiness.h"
#include "ISystemUnitSettings.h"
#include "businesslogic/vtx/Execute.h"
#include "device/DeviceBiasCurrCal.h"
#include "device/DeviceMaster.h"
#include "device/DeviceRfOperate.h"
#include "device/ExceptionText.h"
#include "device/SwitchPortService.h"
#include "device/paths/DeviceRfPathCollection.h"
#include "device/paths/DeviceRfPathSignals.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IDeviceRfPathAmps.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "helper/Texts.h"
#include "unit/IUnitBase.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::enums::RfSampleTypeSetting;
using tarvel::vop::vtx::structs::ValueDecimalWithErrorMessage;
using tarvel::vop::vtx::structs::ValueUnsignedWithErrorMessage;

namespace {

/// The highest setting of the PABs' 10-bit supply potentiometer.
constexpr int kPabPotiMax = 1023;

// Text of a call for the gain log lines: operation GainMaxGet with unit 1, bus 0, module 2 gives
// "GainMaxGet(1, 0, 2)".
std::string moduleCall(char const* operation, unsigned unit, unsigned bus, unsigned module)
{
    return createStr(operation, "(", unit, ", ", bus, ", ", module, ")");
}

} // namespace

bool DeviceMaster::SetRfOn(bool on)
{
    // Held until the return, so a whole switching excludes the path setters that use the same
    // mutex. It is not recursive: nothing called from here may lock it again on this thread.
    std::lock_guard lock(m_rfOnMutex);
    KX_BL_LOG(info, "SetRfOn " << IdStr() << " " << quote(onOffStr(on)));
    try {
        // The setting is read inside the try as well, so an exception from the settings ends as
        // false just like one from the switching itself.
        return DeviceRfOperate(*this)(on, m_business.GetSystemUnitSettings().RfOnOffStopInCaseOfError());
    } catch (...) {
        KX_BL_LOG(error, "SetRfOn " << IdStr() << " exception: " << currentExceptionText());
        return false;
    }
}

bool DeviceMaster::SelectRfPathGroup(int deviceGroup, unsigned /*systemGroup*/) const
{
    KX_BL_LOG(info, "SelectRfPathGroup " << IdStr() << " group " << deviceGroup);
    // Stays empty unless a valid index fills it, so UnselectIndex and an index out of range both
    // deselect every path. With two groups the valid indexes are 0 and 1; index 2 also writes the
    // error line.
    std::vector<IDeviceRfPath*> selected;
    if (deviceGroup != UnselectIndex) {
        // The position in creation order, not the group number.
        if (deviceGroup >= 0 && static_cast<std::size_t>(deviceGroup) < m_rfPathGroups.size()) {
            selected = m_rfPathGroups[static_cast<std::size_t>(deviceGroup)].Paths();
        } else {
            KX_BL_LOG(error, "SelectRfPathGroup " << IdStr() << " "
                                                  << textAndSupplement(std::to_string(deviceGroup), "index")
                                                  << " out of "
                                                  << textAndSupplement(std::to_string(m_rfPathGroups.size()),
                                                                       "groups"));
        }
    }
    // Each path of the device is told its new state, not only the members of the group, because
    // the paths of the previously selected group have to be deselected. The calls follow the
    // collection's order, so a path can be selected before another one is deselected.
    for (IDeviceRfPath* path : m_paths->getAll()) {
        path->Select(std::find(selected.begin(), selected.end(), path) != selected.end());
    }
    return true;
}

bool DeviceMaster::ActivateMuteReady(bool on) const
{
    std::vector<std::function<void()>> tasks;
    for (auto const& [number, unit] : m_units) {
        // `unit = unit` copies the map's reference wrapper into the task, so the task does not
        // refer to the loop's binding, which is gone when the tasks run.
        tasks.emplace_back([unit = unit, on] { unit.get().ActivateMuteReady(on); });
    }
    // One task per entry of the unit map, the own unit 0 and the representatives alike. The result
    // does not depend on what the units do.
    common::executeSimultaneously(tasks);
    return true;
}

void DeviceMaster::SetRfSampleType(RfSampleTypeSetting setting) const
{
    KX_BL_LOG(info, "SetRfSampleType " << IdStr() << " " << RfSampleTypeStr(setting));
    // Only `reflected` gives true; any other value of the setting acts like `forward`.
    m_switchPortService->SwitchesTryUpdate(setting == RfSampleTypeSetting::reflected);
}

std::string DeviceMaster::RfSampleTypeStr(RfSampleTypeSetting setting)
{
    // Stays empty for a value that is neither forward nor reflected, so the text then carries the
    // number without a name.
    std::string name;
    if (setting == RfSampleTypeSetting::forward) {
        name = "forward";
    } else if (setting == RfSampleTypeSetting::reflected) {
        name = "reflected";
    }
    return textAndSupplement(toStringFixed<int, 3, true>(static_cast<int>(setting)), name);
}

double DeviceMaster::PdFwdProbeMvGet(unsigned group)
{
    return _probeMvGet(group, true);
}

double DeviceMaster::PdRflProbeMvGet(unsigned group)
{
    return _probeMvGet(group, false);
}

// Shared by both probe getters. The way leads from the group number to the group's first path,
// from there to its active detector's address, and then to the unit that measures. Each step that
// finds nothing ends in 0.0, so a caller can't tell a failure from a measured 0 mV by the value
// alone.
double DeviceMaster::_probeMvGet(unsigned groupNo, bool forward)
{
    char const* const operation = forward ? "PdFwdProbeMvGet" : "PdRflProbeMvGet";
    // Searched by group number, unlike SelectRfPathGroup, which takes the position in the vector.
    // If two groups had the same number, the one created first would answer.
    auto const group = std::find_if(m_rfPathGroups.begin(), m_rfPathGroups.end(),
                                    [groupNo](DeviceRfPathGroup const& g) { return g.Number() == groupNo; });
    if (group == m_rfPathGroups.end()) {
        KX_BL_LOG(error, IdStr() << " " << operation << " deviceRfPathGroup" << groupNo << " doesn't exist");
        return 0.0;
    }
    if (group->Paths().empty()) {
        KX_BL_LOG(error, IdStr() << " " << operation << " deviceRfPathGroup->Paths() is EMPTY");
        return 0.0;
    }
    // Only the first path of the group is asked. The address is read once into a local, so the
    // unit lookup, the measurement and the log line use the same one.
    auto const active = group->Paths().front()->GetSignals().activePd.value();
    // The range is checked before the cast because narrowing would wrap: with a 32-bit unsigned,
    // 4294967296 would become 0 and address the own unit. Such a number gives null without a
    // GetUnit call and so without its error line.
    IUnitBase* unit = active.unit <= std::numeric_limits<unsigned>::max()
                          ? GetUnit(static_cast<unsigned>(active.unit))
                          : nullptr;
    double result = 0.0;
    if (unit != nullptr) {
        hw::BusModule const address{static_cast<unsigned>(active.bus), static_cast<unsigned>(active.module)};
        result = forward ? unit->pdFwdProbeMvGet(address) : unit->pdRflProbeMvGet(address);
    }
    // Logged even when no unit was found, so the line shows which address led to 0.0.
    KX_BL_LOG(info, IdStr() << " " << operation << " activePd = 'unit: " << active.unit << " - bus: " << active.bus
                            << " - module: " << active.module << "'");
    return result;
}

ValueDecimalWithErrorMessage DeviceMaster::GainMaxGet(unsigned unit, unsigned bus, unsigned module)
{
    return _gainGet(unit, bus, module, true);
}

ValueDecimalWithErrorMessage DeviceMaster::GainMinGet(unsigned unit, unsigned bus, unsigned module)
{
    return _gainGet(unit, bus, module, false);
}

// The first path that holds the amplifier answers; later paths with the same amplifier are not
// looked at. The value comes from the path's signals, and no unit is asked.
ValueDecimalWithErrorMessage DeviceMaster::_gainGet(unsigned unit, unsigned bus, unsigned module, bool max)
{
    char const* const operation = max ? "GainMaxGet" : "GainMinGet";
    for (IDeviceRfPath* path : m_paths->getAll()) {
        if (path->amps().get(unit).contains(hw::BusModule{bus, module})) {
            auto const& signals = path->GetSignals();
            double const value = max ? signals.userGainMax.value() : signals.userGainMin.value();
            KX_BL_LOG(debug, "src/device/DeviceMaster:" << operation << " " << IdStr() << " "
                                                        << moduleCall(operation, unit, bus, module) << " "
                                                        << (max ? "userGainMax" : "userGainMin") << " = '" << value
                                                        << "'");
            // The empty error text marks success.
            return {value, {}};
        }
    }
    std::string const error = createStr(Name(), ".unit", unit, ".bus", bus, ".amp", module, " not found");
    KX_BL_LOG(warning, operation << " " << IdStr() << " " << moduleCall(operation, unit, bus, module)
                                 << " FAILED - value: 0 - errorMessage: " << error);
    // Callers have to test the text, since 0.0 can also be a stored gain limit.
    return {0.0, error};
}

std::string DeviceMaster::GainMaxSet(unsigned unit, unsigned bus, unsigned module, double value)
{
    return _gainSet(unit, bus, module, value, true);
}

std::string DeviceMaster::GainMinSet(unsigned unit, unsigned bus, unsigned module, double value)
{
    return _gainSet(unit, bus, module, value, false);
}

// Counterpart of _gainGet, but it writes to each path that holds the amplifier, so that the paths
// sharing it keep the same limit. The value is passed on without a range check here.
std::string DeviceMaster::_gainSet(unsigned unit, unsigned bus, unsigned module, double value, bool max)
{
    bool found = false;
    // Every path that holds the amplifier, not only the first.
    for (IDeviceRfPath* path : m_paths->getAll()) {
        if (path->amps().get(unit).contains(hw::BusModule{bus, module})) {
            found = true;
            if (max) {
                path->UserGainMaxSet(value);
            } else {
                path->UserGainMinSet(value);
            }
        }
    }
    if (found) {
        return {};
    }
    char const* const operation = max ? "GainMaxSet" : "GainMinSet";
    std::string const error = createStr(Name(), ".unit", unit, ".bus", bus, ".amp", module, " not found");
    KX_BL_LOG(warning, operation << " " << IdStr() << " " << moduleCall(operation, unit, bus, module) << " FAILED - "
                                 << error);
    return error;
}

// Reads the setting kept in the paths' PAB entries, not the potentiometer through the unit. The
// first path with a match answers.
ValueUnsignedWithErrorMessage DeviceMaster::PabPotiGet(unsigned unit, unsigned bus)
{
    for (IDeviceRfPath* path : m_paths->getAll()) {
        auto const pabs = path->Pabs(unit);
        // Comparing the bus is enough, as Pabs(unit) was already asked for this unit.
        auto const found = std::find_if(pabs.begin(), pabs.end(), [bus](auto const& pab) { return pab.first.bus == bus; });
        if (found != pabs.end()) {
            KX_BL_LOG(info, "PabPotiGet " << IdStr() << "." << path->Name() << ".pab[" << unit << ", " << bus
                                          << "] = '<" << found->first << ", " << found->second << ">'");
            return {found->second, {}};
        }
    }
    std::string const error = createStr(Name(), ".unit", unit, ".bus", bus, ".pab not found");
    KX_BL_LOG(warning, "PabPotiGet " << IdStr() << " PabPotiGet(" << unit << ", " << bus << ") FAILED - " << error);
    return {0, error};
}

std::string DeviceMaster::PabPotiSet(unsigned unit, unsigned bus, std::string const& text)
{
    // Logs and hands the text back, so that a failing branch can do both in one statement.
    auto const failed = [&](std::string const& error) {
        KX_BL_LOG(warning, "PabPotiSet " << IdStr() << " PabPotiSet(" << unit << ", " << bus << ", " << text
                                         << ") FAILED - " << error);
        return error;
    };
    // Examples of the conversion: "3FF" gives 1023, "12G" gives 18 because reading stops at G, and
    // "G" throws. A number too large for int throws too and ends in the same error text.
    int value = 0;
    try {
        // As the standard conversion reads hexadecimal: leading blanks and a
        // sign allowed, the number ends at the first other character.
        value = std::stoi(text, nullptr, 16);
    } catch (std::exception const&) {
        return failed("exception occurred during converting potiValue (" + text + ") to integer");
    }
    // The supply's potentiometer has ten bits: a negative value is no
    // success, and a larger one must not reach the board.
    if (value < 0 || value > kPabPotiMax) {
        // "400" is 1024 and is refused, as is "-1"; nothing has been changed up to here.
        return failed("potiValue (" + text + ") out of range 0.." + std::to_string(kPabPotiMax));
    }
    auto const poti = static_cast<unsigned>(value);
    std::string error;
    // The unit's supply is set first, then the paths' entries follow. An unknown unit does not end
    // the operation: its error is kept and the paths are still updated.
    if (auto const found = m_units.find(unit); found != m_units.end()) {
        found->second.get().potiPs(bus, poti);
    } else {
        error = failed(createStr("'unit.'", unit, " not found"));
    }
    bool changed = false;
    for (IDeviceRfPath* path : m_paths->getAll()) {
        // Matches are collected as copies first, so that PabPotiSet is not called while the loop
        // is still walking over the path's PAB entries. The copy also keeps the old value for the
        // log line.
        std::vector<std::pair<UnitBusModule, unsigned>> matching;
        for (auto const& [key, old] : path->Pabs()) {
            // The module is not compared, so several entries of one bus can match; each leads to
            // its own PabPotiSet call and log line.
            if (key.unit == unit && key.bus == bus) {
                matching.emplace_back(key, old);
            }
        }
        for (auto const& [key, old] : matching) {
            path->PabPotiSet(tarvel::vop::vtx::structs::PathConfigPab{unit, bus, poti});
            KX_BL_LOG(info, "PabPotiSet " << IdStr() << "." << path->Name() << ".pab[" << unit << ", " << bus
                                          << "] was changed from '" << old << "' to '" << poti << "'");
            changed = true;
        }
    }
    // Here `error` is empty, or it holds the unknown unit's text although path entries were
    // changed.
    if (changed) {
        return error;
    }
    // This text replaces an earlier unknown-unit error in the return value; both appear in the
    // log.
    return failed("'pab' not found");
}

void DeviceMaster::StartSelfTest() const
{
    KX_BL_LOG(info, "StartSelfTest " << IdStr());
}

bool DeviceMaster::SwitchesUpdate(unsigned pathNo)
{
    KX_BL_LOG(info, IdStr() << " SwitchesUpdate(" << pathNo << ")...");
    bool const result = m_switchPortService->SwitchesTryUpdate(pathNo);
    KX_BL_LOG(info, IdStr() << " SwitchesUpdate(" << pathNo << ") -> " << result);
    return result;
}

bool DeviceMaster::BiasCurrCalExecute()
{
    KX_BL_LOG(info, "BiasCurrCalExecute " << IdStr());
    try {
        // Works on the whole unit map and all paths. An exception of any type becomes false with
        // an error line, so none reaches the caller.
        return DeviceBiasCurrCal(m_units, m_paths->getAll())();
    } catch (...) {
        KX_BL_LOG(error, "BiasCurrCalExecute " << IdStr() << " exception: " << currentExceptionText());
        return false;
    }
}

} // namespace businesslogic::vtx
