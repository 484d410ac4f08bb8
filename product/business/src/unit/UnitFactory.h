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
    /// Throws std::logic_error "createUnitReq <n> not available": this
    /// library has no representative of a remote unit yet.
    std::unique_ptr<IUnitReq> createUnitReq(unsigned unitNo, unsigned secondNo,
                                            tarvel::vop::vtx::enums::TypeUnit type) const override;
};

} // namespace businesslogic::vtx
