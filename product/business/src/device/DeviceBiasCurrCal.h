#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

#include "TarvelVop/converter/vtx/structs/BusPotiValue.h"
#include "device/DeviceUnits.h"

namespace businesslogic::vtx {

class IDeviceRfPath;
class IUnitBiasCurrentCal;

/// The bias-current calibration of one device: five phases, each on all
/// units at the same time (one task per unit, executeSimultaneously), the
/// next only after every unit finished: prepare the power supplies (with
/// the first path's PAB potentiometers), prepare the main amplifiers,
/// execute, finish the main amplifiers, finish the power supplies. A
/// failure winds down what was prepared. A phase that throws counts as
/// failed (error line with the message); nothing escapes. Lives for one
/// calibration on the caller's thread, which it blocks throughout.
class DeviceBiasCurrCal
{
public:
    using BusPotiValues = std::vector<tarvel::vop::vtx::structs::BusPotiValue>;

    /// `paths` must outlive the object.
    DeviceBiasCurrCal(DeviceUnits const& units, std::vector<IDeviceRfPath*> const& paths);

    /// True without paths (no unit is called).
    bool operator()();
    bool PreparePower();
    bool PrepareMain();
    bool Execute();
    bool FinishMain();
    bool FinishPower();
    /// Both; false when either failed.
    bool FinishMainAndPower();

    /// The first path; std::out_of_range without one.
    IDeviceRfPath& GetPath() const;
    /// `unit`'s PABs of the first path by bus.
    BusPotiValues GetPotisOfPabs(unsigned unit) const;

private:
    using Phase = std::function<bool(unsigned, IUnitBiasCurrentCal&)>;
    bool _phase(char const* name, Phase const& phase);

    std::vector<IDeviceRfPath*> const& m_paths;
    std::unordered_map<unsigned, std::reference_wrapper<IUnitBiasCurrentCal>> m_units;
};

} // namespace businesslogic::vtx
