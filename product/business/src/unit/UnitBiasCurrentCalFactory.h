#pragma once

#include <memory>

#include "unit/UnitBiasCurrCalCallbacks.h"

namespace businesslogic::vtx {

class IUnit;
class IUnitBiasCurrentCal;

/// Builds the unit's bias-current calibration of either generation. What
/// is handed in must outlive the object built.
class UnitBiasCurrentCalFactory
{
public:
    /// The old generation over `unit`; every state it emits is set as the
    /// unit's RF-operate state, for as long as the object lives.
    std::unique_ptr<IUnitBiasCurrentCal> createOld(IUnit& unit, UnitBiasCurrCalCallbacks const& callbacks) const;
};

} // namespace businesslogic::vtx
