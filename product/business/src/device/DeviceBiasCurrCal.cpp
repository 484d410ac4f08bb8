/*
 * Runs a bias-current calibration over a device's units and winds it down again when a step fails.
 * operator() fixes the order of the phases; each phase method only supplies the call that _phase
 * turns into one task per unit. The finish phases run after a failure as well as after success,
 * and their result counts only in the latter case.
 */
#include "device/DeviceBiasCurrCal.h"

#include <exception>
#include <stdexcept>

#include "BusinessLog.h"
#include "businesslogic/vtx/Execute.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/RfPaths.h"
#include "device/ExceptionText.h"
#include "unit/IUnitBase.h"
#include "unit/IUnitBiasCurrentCal.h"

namespace businesslogic::vtx {

DeviceBiasCurrCal::DeviceBiasCurrCal(DeviceUnits const& units, std::vector<IDeviceRfPath*> const& paths)
    : m_paths(paths)
{
    for (auto const& [number, unit] : units) {
        // Only references are kept, so the units must outlive this object.
        m_units.emplace(number, std::ref(unit.get().BiasCurrCal()));
    }
}

bool DeviceBiasCurrCal::_phase(char const* name, Phase const& phase)
{
    std::vector<std::function<bool()>> tasks;
    for (auto const& [number, calibration] : m_units) {
        // The phase is captured by reference, so the tasks must be done before this call returns.
        tasks.emplace_back([&phase, number = number, calibration = calibration] {
            return phase(number, calibration.get());
        });
    }
    try {
        return common::executeSimultaneously(tasks);
    } catch (...) {
        // An exception becomes a plain false, so operator() still reaches its wind-down.
        KX_BL_LOG(error, name << " exception: " << currentExceptionText());
    }
    return false;
}

bool DeviceBiasCurrCal::PreparePower()
{
    std::unordered_map<unsigned, BusPotiValues> potis;
    for (auto const& [number, calibration] : m_units) {
        // The values are collected on the caller's thread before any task starts; the tasks then
        // only read the map.
        potis.emplace(number, GetPotisOfPabs(number));
    }
    return _phase("PreparePower", [&potis](unsigned unit, IUnitBiasCurrentCal& calibration) {
        return calibration.preparePowerSupplies(potis.at(unit));
    });
}

bool DeviceBiasCurrCal::PrepareMain()
{
    return _phase("PrepareMain", [](unsigned, IUnitBiasCurrentCal& calibration) { return calibration.prepareMainAmps(); });
}

bool DeviceBiasCurrCal::Execute()
{
    return _phase("Execute", [](unsigned, IUnitBiasCurrentCal& calibration) { return calibration.execute(); });
}

bool DeviceBiasCurrCal::FinishMain()
{
    return _phase("FinishMain", [](unsigned, IUnitBiasCurrentCal& calibration) { return calibration.finishMainAmps(); });
}

bool DeviceBiasCurrCal::FinishPower()
{
    return _phase("FinishPower",
                  [](unsigned, IUnitBiasCurrentCal& calibration) { return calibration.finishPowerSupplies(); });
}

bool DeviceBiasCurrCal::FinishMainAndPower()
{
    // The supplies are finished even when the amplifiers failed, but the failure is kept: main
    // false and power true gives false.
    bool const main = FinishMain();
    if (!main) {
        KX_BL_LOG(error, "FinishMainAndPower finish main failed");
    }
    if (!FinishPower()) {
        KX_BL_LOG(error, "FinishMainAndPower finish power failed");
        return false;
    }
    return main;
}

bool DeviceBiasCurrCal::operator()()
{
    // This return also keeps PreparePower from reaching GetPath, which throws without a path.
    if (m_paths.empty()) {
        return true;
    }
    if (!PreparePower()) {
        KX_BL_LOG(error, "operator() prepare power failed");
        // Other units may have prepared their supplies before one failed, so all are finished. The
        // main amplifiers were not touched yet.
        FinishPower();
        return false;
    }
    if (!PrepareMain()) {
        KX_BL_LOG(error, "operator() prepare main failed");
        FinishMainAndPower();
        return false;
    }
    if (!Execute()) {
        KX_BL_LOG(error, "operator() execute failed");
        FinishMainAndPower();
        return false;
    }
    return FinishMainAndPower();
}

IDeviceRfPath& DeviceBiasCurrCal::GetPath() const
{
    if (m_paths.empty()) {
        throw std::out_of_range("DeviceBiasCurrCal has no rf path");
    }
    return *m_paths.front();
}

DeviceBiasCurrCal::BusPotiValues DeviceBiasCurrCal::GetPotisOfPabs(unsigned unit) const
{
    return PabPotiValues(GetPath(), unit);
}

} // namespace businesslogic::vtx
