#pragma once

#include "IUnitFactory.h"

namespace businesslogic::vtx {

/// The business core's default unit factory: this process's unit is a
/// Unit. Stateless; any thread.
class UnitFactory : public IUnitFactory
{
public:
    /// A Unit; the hardware factory's exceptions pass on.
    std::unique_ptr<IUnit> createUnit(IBusiness& business, ISystemUnitSettings& settings,
                                      DeviceIndexFunction deviceIndex, hw::HardwareFactory const& hardwareFactory,
                                      std::unique_ptr<IUnitHw> unitHw) const override;
    /// A UnitReq with its functions unbound; std::out_of_range when the
    /// device of `type` has no unit `unitNo` (or `type` makes no device).
    std::unique_ptr<IUnitReq> createUnitReq(unsigned unitNo, unsigned secondNo,
                                            tarvel::vop::vtx::enums::TypeUnit type) const override;
};

} // namespace businesslogic::vtx
