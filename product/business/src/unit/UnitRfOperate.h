#pragma once

#include <memory>

#include "rfOperate/IRfOperate.h"
#include "rfOperate/IRfOperateAmps.h"
#include "rfOperate/IRfOperatePabs.h"
#include "rfOperate/IRfOperatePds.h"
#include "unit/IUnitRfOperate.h"

namespace businesslogic::vtx {

class ISystemUnitSettings;
class IUnit;

/// The local unit's new-generation RF steps over its own sequence: the
/// unit's RF-operate state around the steps, the unit's error after a
/// failed one (also while the interlock is open), the limit checker
/// re-armed once RF is on. An exception of a step is caught here, logged
/// with the step's name and the unit, and counts as a failed step.
///
/// Threads: one step at a time (the device's RF task); the steps block for
/// the sequence's pauses. `unit` and `settings` must outlive this object.
class UnitRfOperate : public IUnitRfOperate
{
public:
    /// The sequence and the parts it works through, built in this order
    /// and destroyed in reverse (the sequence before the parts it uses).
    struct Parts
    {
        std::unique_ptr<IRfOperatePds> pds;
        std::unique_ptr<IRfOperatePabs> pabs;
        std::unique_ptr<IRfOperateAmps> amps;
        std::unique_ptr<IRfOperate> sequence;
    };

    /// Builds the parts over the unit hardware (its detectors, PABs and
    /// amplifiers, the amplifiers with the unit's logbook functions) and the
    /// sequence over its ACB and them; parts built before a constructor
    /// that throws are destroyed again.
    UnitRfOperate(IUnit& unit, ISystemUnitSettings const& settings);
    /// Over a sequence built elsewhere; `parts.sequence` must be set, the
    /// other parts may be empty when the sequence needs none of them.
    UnitRfOperate(IUnit& unit, ISystemUnitSettings const& settings, Parts parts);
    ~UnitRfOperate() override;

    UnitRfOperate(UnitRfOperate const&) = delete;
    UnitRfOperate& operator=(UnitRfOperate const&) = delete;

    /// State onInProgress and the unit's error reset, then the supplies.
    bool onStep1(BusPotiValues const& values) override;
    /// onStep2() (through the virtual call), then the thresholds and
    /// currents with copies of the maps, muted when the unit is mute ready.
    bool onStep2(OperatingClass operatingClass, OutputMode outputMode, AmpValues const& amps,
                 PdValues const& pds) override;
    /// The sequence's step 2 alone: no state, no unit error.
    bool onStep2() override;
    /// The unit's preamplifiers; on success state on and the limit checker
    /// reset.
    bool onStep3(tarvel::vop::vtx::structs::RfOnPreAmps const& preAmps) override;
    /// State offInProgress, then the preamplifiers off.
    bool offStep1() override;
    bool offStep2() override;
    /// The PAB relays stay on when the power supplies stay on in standby;
    /// state off whatever the result.
    bool offStep3() override;

    /// The unit's error when `ok` is false; `ok`.
    bool finish(bool ok);

private:
    template <typename Step>
    bool _guarded(char const* step, Step&& run);

    IUnit& m_unit;
    ISystemUnitSettings const& m_settings;
    // In the order of building; the sequence, which works through the
    // parts, is destroyed first.
    std::unique_ptr<IRfOperatePds> m_pds;
    std::unique_ptr<IRfOperatePabs> m_pabs;
    std::unique_ptr<IRfOperateAmps> m_amps;
    std::unique_ptr<IRfOperate> m_sequence;
};

} // namespace businesslogic::vtx
