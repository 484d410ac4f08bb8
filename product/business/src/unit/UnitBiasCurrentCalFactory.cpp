#include "unit/UnitBiasCurrentCalFactory.h"

#include "unit/IUnit.h"
#include "unit/UnitBiasCurrCalOld.h"

namespace businesslogic::vtx {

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
