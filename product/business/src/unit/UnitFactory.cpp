/*
 * Creates the unit object of this process or the representative of a remote one, handed out
 * through their interfaces.
 */
#include "unit/UnitFactory.h"

#include <utility>

#include "unit/Unit.h"
#include "unit/UnitReq.h"
#include "unit/hw/IUnitHw.h"

namespace businesslogic::vtx {

std::unique_ptr<IUnit> UnitFactory::createUnit(IBusiness& business, ISystemUnitSettings& settings,
                                               DeviceIndexFunction deviceIndex,
                                               hw::HardwareFactory const& hardwareFactory,
                                               std::unique_ptr<IUnitHw> unitHw) const
{
    // The hardware object moves into the call, so the caller gives up its ownership.
    return std::make_unique<Unit>(business, settings, std::move(deviceIndex), hardwareFactory, std::move(unitHw));
}

std::unique_ptr<IUnitReq> UnitFactory::createUnitReq(unsigned unitNo, unsigned secondNo,
                                                     tarvel::vop::vtx::enums::TypeUnit type) const
{
    // The type selects the modules that are created; GetType of the new object stays undefined
    // until setType is called.
    return std::make_unique<UnitReq>(unitNo, secondNo, type);
}

} // namespace businesslogic::vtx
