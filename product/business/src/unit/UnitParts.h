#pragma once

// The unit's RF operate objects and bias-current calibrations, built here
// so that the unit itself names only their interfaces.

#include <memory>

#include "unit/UnitRfOperateBase.h"

namespace businesslogic::vtx {

class IAmps;
class ISystemUnitSettings;
class IUnit;
class IUnitBiasCurrentCal;
class IUnitRfOperate;
struct UnitBiasCurrCalCallbacks;

/// The old generation's RF operate object of `unit`, which must outlive it.
std::unique_ptr<UnitRfOperateBase> makeUnitRfOperateOld(IUnit& unit);
/// The amplifier configurations of the last switch-on of an object made by
/// makeUnitRfOperateOld.
UnitRfOperateBase::AmpConfigs mainAmpsConfigOf(UnitRfOperateBase const& rfOperateOld);
/// The new generation's RF operate object over the unit's hardware.
std::unique_ptr<IUnitRfOperate> makeUnitRfOperate(IUnit& unit, ISystemUnitSettings const& settings);
/// The new generation's calibration over `rfOperate` and `amps`.
std::unique_ptr<IUnitBiasCurrentCal> makeBiasCurrentCal(IUnitRfOperate& rfOperate, IAmps& amps,
                                                        UnitBiasCurrCalCallbacks const& callbacks);
/// The old generation's calibration; it sets the unit's RF-operate state
/// itself.
std::unique_ptr<IUnitBiasCurrentCal> makeBiasCurrentCalOld(IUnit& unit, UnitBiasCurrCalCallbacks const& callbacks);

} // namespace businesslogic::vtx
