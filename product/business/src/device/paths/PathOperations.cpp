/*
 * Breaks the path's work down by unit: module addresses are filtered and grouped, each group
 * becomes one task, and executeSimultaneously runs the tasks and joins their results. The
 * one-argument SetAmpsBias drives the sequence, with the pre-amplifiers off while the main
 * amplifiers' bias changes. The path is only read here, so storing a new operating class or output
 * mode is left to the caller. Tasks hold references to the path or raw unit pointers, which must
 * stay valid until executeSimultaneously returns.
 */
#include "device/paths/PathOperations.h"

#include <functional>
#include <vector>

#include "BusinessLog.h"
#include "IBusiness.h"
#include "businesslogic/vtx/Execute.h"
#include "config/Config.h"
#include "device/DeviceMaster.h"
#include "device/paths/DeviceRfPathSignals.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IDeviceRfPathAmps.h"
#include "device/paths/IDeviceRfPathPds.h"
#include "helper/Texts.h"
#include "unit/IUnit.h"
#include "unit/UnitRfOperateBase.h"
#include "unit/hw/pds/IPd.h"
#include "unit/hw/pds/IPds.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::structs::AmpsPercent;
using tarvel::vop::vtx::structs::RfOnPreAmps;

RfOnPreAmps PathOperations::GetRfOnPreAmps(unsigned unit) const
{
    UnitBusModule const active(m_path.GetSignals().activePreAmp.value());
    // The active pre-amplifier sits on one unit, so for the others the request is empty, yet
    // SetPreAmpsOn still sends it to them.
    if (active.unit != unit) {
        return {};
    }
    return {true, {active.bus, active.module}, m_path.GetSignals().userGainMin.value(),
            m_path.GetSignals().userGain.value()};
}

std::set<UnitBusModule> PathOperations::GetAmpIndexesOfRole(amp::Role role) const
{
    auto const onPath = m_path.amps().indexes();
    std::set<UnitBusModule> result;
    // Intersects the configuration with the path's table: configured {A, B} and present {B, C}
    // give {B}, so a configured module that was removed from the path is not driven.
    for (auto const& address : Config::GetAmpsOfRole(m_path.Ifs().GetUnit().GetType(), role)) {
        if (onPath.contains(address)) {
            result.insert(address);
        }
    }
    return result;
}

std::set<unsigned> PathOperations::Units(std::set<UnitBusModule> const& addresses)
{
    std::set<unsigned> units;
    for (auto const& address : addresses) {
        units.insert(address.unit);
    }
    return units;
}

std::map<unsigned, std::set<hw::BusModule>> PathOperations::BusModulesOfUnits(std::set<UnitBusModule> const& addresses)
{
    std::map<unsigned, std::set<hw::BusModule>> result;
    for (auto const& address : addresses) {
        // The index operator creates a unit's set on its first address; two slots on unit 0 and
        // one on unit 1 give two entries, hence two tasks.
        result[address.unit].insert(address.busModule());
    }
    return result;
}

bool PathOperations::SetPreAmpsOff(std::set<unsigned> const& units)
{
    std::vector<std::function<bool()>> tasks;
    for (auto const number : units) {
        if (IUnitBase* unit = m_path.Master().GetUnit(number)) {
            tasks.emplace_back([unit] { return unit->RfOperateOld().RfOffPreAmps(); });
        }
    }
    return common::executeSimultaneously(tasks);
}

bool PathOperations::SetPreAmpsOn(std::set<unsigned> const& units)
{
    std::vector<std::function<bool()>> tasks;
    for (auto const number : units) {
        if (IUnitBase* unit = m_path.Master().GetUnit(number)) {
            tasks.emplace_back([this, unit] { return unit->RfOperateOld().RfOnPreAmps(GetRfOnPreAmps(unit->Index())); });
        }
    }
    return common::executeSimultaneously(tasks);
}

bool PathOperations::SetAmpsBias(OperatingClass operatingClass, bool error)
{
    auto const perUnit = BusModulesOfUnits(GetAmpIndexesOfRole(amp::Role::main));
    auto const percent = AmpHelper::Percent(operatingClass);
    KX_BL_LOG(info, "SetAmpsBias " << m_path.IdStr() << " " << AmpHelper::OperatingClassStr(operatingClass) << " -> "
                                   << percentStr(percent) << " for " << perUnit.size() << " unit(s)");
    std::vector<std::function<bool()>> tasks;
    for (auto const& [number, slots] : perUnit) {
        IUnitBase* unit = m_path.Master().GetUnit(number);
        if (unit == nullptr) {
            continue;
        }
        AmpsPercent request;
        for (auto const& slot : slots) {
            request.amps.push_back({slot.bus, slot.module});
        }
        request.percent = percent;
        request.error = error;
        // Captured by value, since both are locals of this iteration and the task runs after the
        // loop. The unit's callback is fetched inside the task, and an empty one counts as failure
        // instead of being called.
        tasks.emplace_back([unit, request] {
            auto const& setBias = unit->SetAmpsBiasCurr();
            if (!setBias) {
                KX_BL_LOG(error, "operator() no callback function");
                return false;
            }
            return setBias(request);
        });
    }
    return common::executeSimultaneously(tasks);
}

bool PathOperations::SetAmpsBias(OperatingClass operatingClass)
{
    auto units = Units(GetAmpIndexesOfRole(amp::Role::pre));
    // Merging sets counts a unit with both roles once: {0, 1} and {1, 2} become {0, 1, 2}.
    units.merge(Units(GetAmpIndexesOfRole(amp::Role::prePre)));
    // On failure the bias has not been touched yet, so there is no class to restore.
    if (!SetPreAmpsOff(units)) {
        return false;
    }
    if (SetAmpsBias(operatingClass, false)) {
        return SetPreAmpsOn(units);
    }
    KX_BL_LOG(info, "SetAmpsBias " << m_path.IdStr() << " set origin class");
    // Reads the class the path holds now, so a caller must store the new class only after success;
    // otherwise this would reapply the one that just failed. If restoring fails too, the
    // pre-amplifiers are not switched on. The result is false either way, because the requested
    // class is not in effect.
    if (SetAmpsBias(m_path.GetOperatingClass(), true)) {
        SetPreAmpsOn(units);
    }
    return false;
}

bool PathOperations::SetPdsPotiOffsets(OutputMode mode)
{
    std::vector<std::function<bool()>> tasks;
    for (auto const& [number, slots] : BusModulesOfUnits(m_path.pds().indexes())) {
        IUnitBase* unit = m_path.Master().GetUnit(number);
        // Unlike the pre-amplifier and bias steps, a missing unit still gets a task, which returns
        // false and so fails the whole call.
        tasks.emplace_back([this, unit, number, mode] {
            return unit != nullptr && SetPdsPotiOffsetsUnit(*unit, mode, m_path.pds().get(number));
        });
    }
    return common::executeSimultaneously(tasks);
}

bool PathOperations::SetPdsPotiOffsetsUnit(IUnitBase& unit, OutputMode mode, PdValues const& settings)
{
    bool ok = true;
    for (auto const& [slot, values] : settings) {
        IPd* pd = unit.pds().get(slot);
        if (pd == nullptr) {
            ok = false;
            continue;
        }
        IPd::PotiValues potis{};
        std::copy(values.begin(), values.end(), potis.begin());
        // The detector call stands before "&& ok" so that it runs even after an earlier failure;
        // swapped, short-circuiting would skip the remaining detectors.
        ok = pd->changeOutputMode(mode, potis) && ok;
    }
    return ok;
}

} // namespace businesslogic::vtx
