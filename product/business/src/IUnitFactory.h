#pragma once

#include <functional>
#include <memory>

#include "TarvelVop/converter/vtx/enums/TypeUnit.h"

namespace businesslogic::vtx {

namespace hw {
class HardwareFactory;
}

class IBusiness;
class ISystemUnitSettings;
class IUnit;
class IUnitHw;
class IUnitReq;

/// Makes the units the core holds: the business object's own unit and the
/// device master's representatives of the device's units in other
/// processes. The unit layer supplies the default factory (Unit, UnitReq);
/// tests hand in factories that make test units, so the core builds and
/// runs without the unit layer's concrete classes.
///
/// Threads: called during start-up by the object that owns the result.
class IUnitFactory
{
public:
    /// The unit's device index, asked at each use.
    using DeviceIndexFunction = std::function<unsigned()>;

    virtual ~IUnitFactory() = default;

    /// This process's unit. `unitHw` empty lets the unit build its own
    /// hardware view with `hardwareFactory`, which is only used during the
    /// call; `business` and `settings` must outlive the unit.
    virtual std::unique_ptr<IUnit> createUnit(IBusiness& business, ISystemUnitSettings& settings,
                                              DeviceIndexFunction deviceIndex,
                                              hw::HardwareFactory const& hardwareFactory,
                                              std::unique_ptr<IUnitHw> unitHw) const = 0;

    /// The representative of unit `unitNo` of this device, which runs in
    /// another process; the device master passes 0 as `secondNo` and the
    /// type of its own unit.
    virtual std::unique_ptr<IUnitReq> createUnitReq(unsigned unitNo, unsigned secondNo,
                                                    tarvel::vop::vtx::enums::TypeUnit type) const = 0;
};

} // namespace businesslogic::vtx
