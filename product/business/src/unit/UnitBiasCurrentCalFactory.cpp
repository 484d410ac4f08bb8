/*
 * Assembles the calibration object for either generation. The new one owns a freshly made view of
 * the RF operate object, and the old one has its operate-state signal connected to the unit before
 * it is returned, so that no phase can run unconnected.
 */
#include "unit/UnitBiasCurrentCalFactory.h"

#include "unit/IUnit.h"
#include "unit/RfOperateBiasCurrentCal.h"
#include "unit/UnitBiasCurrCalOld.h"
#include "unit/UnitBiasCurrentCal.h"

namespace businesslogic::vtx {

std::unique_ptr<IUnitBiasCurrentCal> UnitBiasCurrentCalFactory::create(IUnitRfOperate& rfOperate, IAmps& amps,
                                                                       UnitBiasCurrCalCallbacks const& callbacks) const
{
    // No signal is connected here, unlike in createOld; a caller that wants the states execute
    // emits has to connect to operateState() itself.
    return std::make_unique<UnitBiasCurrentCal>(std::make_unique<RfOperateBiasCurrentCal>(rfOperate), amps,
                                                callbacks);
}

std::unique_ptr<IUnitBiasCurrentCal> UnitBiasCurrentCalFactory::createOld(IUnit& unit,
                                                                          UnitBiasCurrCalCallbacks const& callbacks) const
{
    auto calibration = std::make_unique<UnitBiasCurrCalOld>(unit, callbacks);
    // Not kept: the connection ends with the signal, that is with the
    // calibration object, which the unit outlives.
    calibration->operateState().connect([&unit](IUnit::StateRfOperate const& state) { unit.RfOperateState(state); });
    return calibration;
}

} // namespace businesslogic::vtx
