#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>

#include "TarvelVop/converter/vtx/enums/OperatingClass.h"
#include "TarvelVop/converter/vtx/enums/OutputMode.h"
#include "TarvelVop/converter/vtx/structs/RfOnPreAmps.h"
#include "UnitBusModule.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "unit/hw/amps/AmpHelper.h"

namespace businesslogic::vtx {

class IDeviceRfPath;
class IUnitBase;

/// The work of one RF path on every unit that carries it: pre-amplifiers
/// off and on, the main amplifiers' bias for an operating class, the
/// detectors' potentiometers for an output mode, and a unit's pre-amplifier
/// set-up for RF on. Work on several units runs one task per unit at the
/// same time (executeSimultaneously) and succeeds only when every unit
/// does; the caller waits for all. Built on the caller's stack for one
/// sequence; holds no lock (the path's values are read under their own).
/// Exceptions of the units and of AmpHelper::Percent pass to the caller.
class PathOperations
{
public:
    using OperatingClass = tarvel::vop::vtx::enums::OperatingClass;
    using OutputMode = tarvel::vop::vtx::enums::OutputMode;
    using PdValues = std::map<hw::BusModule, std::array<std::uint64_t, 6>>;

    explicit PathOperations(IDeviceRfPath const& path) : m_path(path) {}
    virtual ~PathOperations() = default;

    /// For a unit that carries the active pre-amplifier: its slot, the user
    /// gain minimum and the user gain; else everything 0.
    tarvel::vop::vtx::structs::RfOnPreAmps GetRfOnPreAmps(unsigned unit) const;
    /// The path's amplifiers that the local unit type's configuration gives
    /// `role`, ascending.
    std::set<UnitBusModule> GetAmpIndexesOfRole(amp::Role role) const;
    static std::set<unsigned> Units(std::set<UnitBusModule> const& addresses);
    static std::map<unsigned, std::set<hw::BusModule>> BusModulesOfUnits(std::set<UnitBusModule> const& addresses);
    /// The pre-amplifiers of the units off / on; unknown units are skipped
    /// (true when none is left).
    bool SetPreAmpsOff(std::set<unsigned> const& units);
    bool SetPreAmpsOn(std::set<unsigned> const& units);
    /// The main amplifiers' bias currents to the class's percentage.
    bool SetAmpsBias(OperatingClass operatingClass, bool error);
    /// Pre-amplifiers off, bias, pre-amplifiers on; when the bias fails,
    /// the path's current class again (error true) before the
    /// pre-amplifiers go on, and false.
    bool SetAmpsBias(OperatingClass operatingClass);
    /// Every unit's detectors of the path to `mode`; a unit the device
    /// does not have fails, the others still change.
    bool SetPdsPotiOffsets(OutputMode mode);
    /// `unit`'s detectors at the slots of `settings` to `mode`; a missing
    /// detector fails, the others still change.
    static bool SetPdsPotiOffsetsUnit(IUnitBase& unit, OutputMode mode, PdValues const& settings);

private:
    IDeviceRfPath const& m_path;
};

} // namespace businesslogic::vtx
