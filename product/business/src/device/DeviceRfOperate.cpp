/*
 * Runs one RF request for a device as a chain of steps, each returning success as a bool.
 * operator() settles the request itself when no path is selected, otherwise it hands over to On()
 * or Off(). Each step asks isCde() anew and either calls unit 0's numbered step or fans the
 * matching old-generation step out to all units, with settings read from the selected path.
 * _guarded() wraps the steps and sets m_thrown, which On() reads to choose between a partial and a
 * full unwind.
 */
#include "device/DeviceRfOperate.h"

#include <exception>
#include <functional>
#include <stdexcept>

#include "BusinessLog.h"
#include "businesslogic/vtx/Execute.h"
#include "businesslogic/vtx/StringUtils.h"
#include "device/DeviceMaster.h"
#include "device/ExceptionText.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IDeviceRfPathAmps.h"
#include "device/paths/IDeviceRfPathPds.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "device/paths/PathOperations.h"
#include "device/paths/RfPaths.h"
#include "unit/IUnitBase.h"
#include "unit/IUnitRfOperate.h"
#include "unit/UnitRfOperateBase.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::enums::FreqRange;


template <typename Step>
bool DeviceRfOperate::_guarded(char const* name, Step step)
{
    try {
        return step();
    } catch (...) {
        // Not reset anywhere, so an object that served one request must not be used for the next:
        // a later plain failure would be unwound as a thrown one.
        m_thrown = true;
        KX_BL_LOG(error, name << " exception: " << currentExceptionText());
        return false;
    }
}

template <typename Call>
bool DeviceRfOperate::_allUnits(Call call)
{
    std::vector<std::function<bool()>> tasks;
    for (auto const& [unit, steps] : GetRfOperatesOld()) {
        // GetRfOperatesOld() returns a temporary map that is gone after the loop, so each task
        // copies its number and pointer; call is only referenced and must outlive the tasks.
        tasks.emplace_back([&call, unit = unit, steps = steps] { return call(unit, *steps); });
    }
    return common::executeSimultaneously(tasks);
}

bool DeviceRfOperate::operator()(bool on, bool stopOnError)
{
    std::string const text = "device rf " + onOffStr(on);
    // Checked before On() or Off(), whose steps would otherwise each fail in _path() and make an
    // off request with nothing to undo report failure.
    if (GetPath() == nullptr) {
        // Nothing to switch: on cannot succeed, off has nothing to undo.
        if (on) {
            KX_BL_LOG(error, text << " failed (no rf path selected)");
            return false;
        }
        KX_BL_LOG(debug, text << ": no rf path selected, nothing to switch");
        return true;
    }
    KX_BL_LOG(info, "start " << text);
    bool const result = on ? On() : Off();
    if (!result) {
        KX_BL_LOG(error, text << " failed");
        return false;
    }
    if (stopOnError) {
        KX_BL_LOG(info, text << " done");
    } else {
        KX_BL_LOG(warning, text << " done (errors ignored)");
    }
    return true;
}

bool DeviceRfOperate::On()
{
    if (!PowerOn()) {
        KX_BL_LOG(error, "On power failed");
        // A returned false needs only the power supplies taken back, as no later step has run.
        // After an exception it is unknown how far the step came, so the whole off sequence runs.
        if (m_thrown) {
            Off();
        } else {
            PowerOff();
        }
        return false;
    }
    if (!MainOn()) {
        KX_BL_LOG(error, "On main failed");
        if (m_thrown) {
            Off();
        } else {
            // Example: PowerOn() succeeds and MainOn() returns false, so MainOff() and then
            // PowerOff() run and PreOff() is left out.
            MainAndPowerOff();
        }
        return false;
    }
    if (!PreOn()) {
        KX_BL_LOG(error, "On pre failed");
        Off();
        return false;
    }
    return true;
}

bool DeviceRfOperate::Off()
{
    // Stored first so that the && cannot skip a step: if PreOff() fails, MainOff() and PowerOff()
    // still run and the result is false.
    bool const pre = PreOff();
    return MainAndPowerOff() && pre;
}

bool DeviceRfOperate::MainAndPowerOff()
{
    bool const main = MainOff();
    return PowerOff() && main;
}

bool DeviceRfOperate::PowerOn()
{
    return _guarded("PowerOn", [this] {
        if (!isCde()) {
            return GetUnitRfOperate().onStep1(GetPotisOfPabs(0));
        }
        return _allUnits([this](unsigned unit, UnitRfOperateBase& steps) {
            return steps.RfOnPowerSupplies(GetPotisOfPabs(unit));
        });
    });
}

bool DeviceRfOperate::MainOn()
{
    return _guarded("MainOn", [this] {
        if (!isCde()) {
            IDeviceRfPath& path = _path();
            return GetUnitRfOperate().onStep2(path.GetOperatingClass(), path.GetOutputMode(), path.amps().get(0),
                                              path.pds().get(0));
        }
        return _allUnits([this](unsigned unit, UnitRfOperateBase& steps) {
            IDeviceRfPath& path = _path();
            return steps.RfOnMainAmps(path.GetOperatingClass(), path.GetOutputMode(), GetPotisOfAmps(unit),
                                      GetPotisOfPds(unit));
        });
    });
}

bool DeviceRfOperate::PreOn()
{
    return _guarded("PreOn", [this] {
        // Built before the tasks start and shared by them through a const reference, unlike
        // MainOn(), where each task looks the path up itself.
        PathOperations const operations(_path());
        if (!isCde()) {
            return GetUnitRfOperate().onStep3(operations.GetRfOnPreAmps(0));
        }
        return _allUnits([&operations](unsigned unit, UnitRfOperateBase& steps) {
            return steps.RfOnPreAmps(operations.GetRfOnPreAmps(unit));
        });
    });
}

bool DeviceRfOperate::PreOff()
{
    return _guarded("PreOff", [this] {
        if (!isCde()) {
            return GetUnitRfOperate().offStep1();
        }
        return _allUnits([](unsigned, UnitRfOperateBase& steps) { return steps.RfOffPreAmps(); });
    });
}

bool DeviceRfOperate::MainOff()
{
    return _guarded("MainOff", [this] {
        if (!isCde()) {
            return GetUnitRfOperate().offStep2();
        }
        return _allUnits([](unsigned, UnitRfOperateBase& steps) { return steps.RfOffMainAmps(); });
    });
}

bool DeviceRfOperate::PowerOff()
{
    return _guarded("PowerOff", [this] {
        if (!isCde()) {
            return GetUnitRfOperate().offStep3();
        }
        return _allUnits([](unsigned, UnitRfOperateBase& steps) { return steps.RfOffPowerSupplies(); });
    });
}

IDeviceRfPath* DeviceRfOperate::GetPath() const
{
    return GetSelectedRfPath(m_master.Paths().getAll());
}

IDeviceRfPath& DeviceRfOperate::_path() const
{
    IDeviceRfPath* path = GetPath();
    if (path == nullptr) {
        throw std::logic_error("no selected rf path");
    }
    return *path;
}

bool DeviceRfOperate::isCde() const
{
    // Read inside the guarded steps, so a selection lost between two steps makes the next step
    // fail instead of running it in the wrong mode.
    auto const range = _path().GetFreqRange();
    return range == FreqRange::CDE || range == FreqRange::DE;
}

IUnitRfOperate& DeviceRfOperate::GetUnitRfOperate()
{
    IUnitBase* unit = m_master.GetUnit(0);
    if (unit == nullptr) {
        throw std::logic_error("no GetUnitRfOperate");
    }
    return unit->rfOperate();
}

std::map<unsigned, UnitRfOperateBase*> DeviceRfOperate::GetRfOperatesOld() const
{
    // Units() is unordered; the std::map puts the units in ascending number order, which is also
    // the order of the tasks in _allUnits().
    std::map<unsigned, UnitRfOperateBase*> steps;
    for (auto const& [number, unit] : m_master.Units()) {
        steps.emplace(number, &unit.get().RfOperateOld());
    }
    return steps;
}

DeviceRfOperate::AmpConfigs DeviceRfOperate::GetPotisOfAmps(unsigned unit) const
{
    AmpConfigs configs;
    for (auto const& [slot, values] : _path().amps().get(unit)) {
        configs.push_back({slot.bus, slot.module, values});
    }
    return configs;
}

DeviceRfOperate::PdConfigs DeviceRfOperate::GetPotisOfPds(unsigned unit) const
{
    PdConfigs configs;
    for (auto const& [slot, values] : _path().pds().get(unit)) {
        configs.push_back({slot.bus, slot.module, values});
    }
    return configs;
}

DeviceRfOperate::BusPotiValues DeviceRfOperate::GetPotisOfPabs(unsigned unit) const
{
    return PabPotiValues(_path(), unit);
}

} // namespace businesslogic::vtx
