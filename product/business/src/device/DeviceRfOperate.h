#pragma once

#include <map>
#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/structs/BusPotiValue.h"
#include "TarvelVop/converter/vtx/structs/RfOnMainAmpsAmpConfig.h"
#include "TarvelVop/converter/vtx/structs/RfOnMainAmpsPdConfig.h"

namespace businesslogic::vtx {

class DeviceMaster;
class IDeviceRfPath;
class IUnitRfOperate;
class UnitRfOperateBase;

/// Switches one device's RF on or off in three steps (power supplies, main
/// amplifiers, pre-amplifiers; off in reverse), unwinding on failure. The
/// selected path chooses the mode at every step: for the CDE and DE ranges
/// every unit takes part, one task per unit at the same time
/// (executeSimultaneously); otherwise unit 0 alone, through its new
/// generation's steps. Lives for one request on the thread of
/// DeviceMaster::SetRfOn, which holds the device's RF mutex.
///
/// Nothing escapes as an exception: a step that throws is a failed step
/// (error line with the message), after which an on request runs the whole
/// off sequence and an off request its remaining off steps, each off step
/// on its own so that one throwing does not skip the others.
class DeviceRfOperate
{
public:
    using BusPotiValues = std::vector<tarvel::vop::vtx::structs::BusPotiValue>;
    using AmpConfigs = std::vector<tarvel::vop::vtx::structs::RfOnMainAmpsAmpConfig>;
    using PdConfigs = std::vector<tarvel::vop::vtx::structs::RfOnMainAmpsPdConfig>;

    explicit DeviceRfOperate(DeviceMaster const& master) : m_master(master) {}

    /// `stopOnError` only changes the text of the success line. Without a
    /// selected path an on request fails, an off request succeeds, nothing
    /// is switched.
    bool operator()(bool on, bool stopOnError);
    bool On();
    bool Off();
    bool PowerOn();
    bool MainOn();
    bool PreOn();
    bool PreOff();
    bool MainOff();
    bool PowerOff();
    bool MainAndPowerOff();

    /// The selected path of the device; null when none is.
    IDeviceRfPath* GetPath() const;
    /// The selected path's range is CDE or DE. Throws std::logic_error
    /// without a selected path.
    bool isCde() const;
    /// Unit 0's steps; std::logic_error "no GetUnitRfOperate" without unit 0.
    IUnitRfOperate& GetUnitRfOperate();
    /// Every unit's old-generation steps by unit number.
    std::map<unsigned, UnitRfOperateBase*> GetRfOperatesOld() const;
    /// `unit`'s share of the selected path, in slot order.
    AmpConfigs GetPotisOfAmps(unsigned unit) const;
    PdConfigs GetPotisOfPds(unsigned unit) const;
    BusPotiValues GetPotisOfPabs(unsigned unit) const;

private:
    /// The selected path; std::logic_error when none is (any more).
    IDeviceRfPath& _path() const;
    /// The step, an exception turned into false with an error line.
    template <typename Step>
    bool _guarded(char const* name, Step step);
    /// The step on every unit at once.
    template <typename Call>
    bool _allUnits(Call call);

    DeviceMaster const& m_master;
    /// A step threw during this request.
    bool m_thrown = false;
};

} // namespace businesslogic::vtx
