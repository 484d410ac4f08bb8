#pragma once

#include <map>
#include <memory>
#include <vector>

#include "unit/UnitRfOperateBase.h"

namespace businesslogic::vtx {

class AmpOld;
class IUnit;
class PabOld;
class RfOperateOld;

/// The local unit's old-generation RF steps over its own sequence
/// (RfOperateOld): the unit's RF-operate state, the mute of the module
/// ports and Aux5 around the sequence's steps. Whether a failed step sets
/// the unit's error is the sequence's error policy; an exception of a step
/// is caught here, logged with the step's and this object's name, sets the
/// unit's error and makes the step answer false, so the device unwinds as
/// for any failed step.
///
/// Threads: one step at a time (the device's task of this unit); the steps
/// block for the sequence's pauses. MainAmpsConfig may be read on another
/// thread. `unit` must outlive this object.
class UnitRfOperateOld : public UnitRfOperateBase
{
public:
    explicit UnitRfOperateOld(IUnit& unit);
    ~UnitRfOperateOld() override;

    /// Voltages and drains checked and on, bias and standby, protection
    /// thresholds, operate; stops at the first false.
    bool RfOnMainAmps(OperatingClass operatingClass, OutputMode outputMode, AmpConfigs const& amps,
                      PdConfigs const& pds) override;
    /// State onInProgress, the unit's error reset, the module ports
    /// unmuted, the sequence's PABs and amplifiers taken from the unit
    /// (only here: a later step called first works on the lists of the
    /// last switch-on), then the supplies and relays on.
    bool RfOnPowerSupplies(BusPotiValues const& values) override;
    /// On success Aux5 signals RF on and the state is on.
    bool RfOnPreAmps(tarvel::vop::vtx::structs::RfOnPreAmps const& preAmps) override;
    bool RfOffMainAmps() override;
    /// Aux5 signals RF off and the state is off whatever the result.
    bool RfOffPowerSupplies() override;
    /// State offInProgress; true unless the step threw (its failures are
    /// only written).
    bool RfOffPreAmps() override;

    /// The amplifier configurations of the last switch-on.
    AmpConfigs MainAmpsConfig() const;
    /// The unit's old-generation amplifiers in address order.
    std::vector<AmpOld*> GetAmps() const;
    /// The PABs of the values' buses that exist, by bus; a later value of
    /// the same bus wins.
    std::map<unsigned, PabOld*> GetPabs(BusPotiValues const& values) const;

private:
    template <typename Step>
    bool _guarded(char const* step, Step&& run);

    std::unique_ptr<RfOperateOld> m_sequence;
    IUnit& m_unit;
};

} // namespace businesslogic::vtx
