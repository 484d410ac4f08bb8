#pragma once

#include <map>
#include <vector>

#include "RfOperateBase.h"
#include "unit/UnitBiasCurrCalBase.h"
#include "unit/UnitBiasCurrCalCallbacks.h"

namespace businesslogic::vtx {

class AmpOld;
class IUnit;
class PabOld;

/// The bias-current calibration of the old generation (units of the CDE
/// and DE families): the supply phases switch through a step library of
/// its own, which always follows errors; execute calibrates the unit's
/// main amplifiers as the new generation does. The state emitted on the
/// signal is biasCurrCal at preparePowerSupplies and off at
/// finishPowerSupplies, whatever its result (the factory connects the
/// signal to the unit).
///
/// A phase never throws: an exception becomes false with an error line
/// (and in execute a failed calibration). Threads: one phase at a time;
/// the unit and the callbacks must outlive the object.
class UnitBiasCurrCalOld : public UnitBiasCurrCalBase
{
public:
    UnitBiasCurrCalOld(IUnit& unit, UnitBiasCurrCalCallbacks const& callbacks);
    ~UnitBiasCurrCalOld() override;

    bool execute() override;
    /// Vdd and the PAB drains off.
    bool finishMainAmps() override;
    /// The PAB relays and the supplies off, then off emitted.
    bool finishPowerSupplies() override;
    /// The supplies checked, then the drains and Vdd on.
    bool prepareMainAmps() override;
    /// biasCurrCal emitted, the unit's error reset, the lists taken, then
    /// the supplies and the relays of the PABs the values name on.
    bool preparePowerSupplies(BusPotiValues const& values) override;

    /// The unit's old-generation amplifier modules in address order.
    std::vector<AmpOld*> GetAmps() const;
    /// The unit's PABs that a value names, by bus number; buses without a
    /// PAB are left out.
    std::map<unsigned int, PabOld*> GetPabs(BusPotiValues const& values) const;

private:
    RfOperateBase m_steps;
    IUnit& m_unit;
    UnitBiasCurrCalCallbacks const& m_callbacks;
};

} // namespace businesslogic::vtx
