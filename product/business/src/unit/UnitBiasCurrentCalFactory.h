#pragma once

#include <memory>

#include "unit/UnitBiasCurrCalCallbacks.h"

namespace businesslogic::vtx {

class IAmps;
class IUnit;
class IUnitBiasCurrentCal;
class IUnitRfOperate;

/// Builds the unit's bias-current calibration of either generation. What
/// is handed in must outlive the object built.
class UnitBiasCurrentCalFactory
{
public:
    /// The new generation over a calibration view of `rfOperate`.
    std::unique_ptr<IUnitBiasCurrentCal> create(IUnitRfOperate& rfOperate, IAmps& amps,
                                                UnitBiasCurrCalCallbacks const& callbacks) const;
    /// The old generation over `unit`; every state it emits is set as the
    /// unit's RF-operate state, for as long as the object lives.
    std::unique_ptr<IUnitBiasCurrentCal> createOld(IUnit& unit, UnitBiasCurrCalCallbacks const& callbacks) const;
};

} // namespace businesslogic::vtx
