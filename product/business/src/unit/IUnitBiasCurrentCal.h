#pragma once

#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/enums/StateRfOperate.h"
#include "TarvelVop/converter/vtx/structs/BusPotiValue.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx {

/// The bias-current calibration of one unit (the local unit's or a remote
/// unit's representative), which the device drives in five phases on all
/// its units at once: prepare the power supplies, prepare the main
/// amplifiers, execute, finish the main amplifiers, finish the power
/// supplies. Each phase answers true when done and blocks while the unit
/// works; one phase at a time per object. The unit's calibrations and the
/// representative answer false for a failure of any kind, exceptions
/// included; the device still guards against another implementation's.
class IUnitBiasCurrentCal
{
public:
    using StateRfOperate = tarvel::vop::vtx::enums::StateRfOperate;
    /// Assigned with each RF-operate state the calibration moves its unit
    /// to; signalled on every assignment.
    using OperateStateValue =
        tarvel::system::signals::Value<StateRfOperate, tarvel::system::signals::AssignAlways>;
    using BusPotiValues = std::vector<tarvel::vop::vtx::structs::BusPotiValue>;

    virtual ~IUnitBiasCurrentCal() = default;

    /// Lives as long as the object.
    virtual std::string const& name() const = 0;
    virtual bool execute() = 0;
    virtual bool finishMainAmps() = 0;
    virtual bool finishPowerSupplies() = 0;
    virtual bool prepareMainAmps() = 0;
    /// With the unit's PAB potentiometer values of the RF path.
    virtual bool preparePowerSupplies(BusPotiValues const& values) = 0;
    /// Lives as long as the object; connect to follow the states.
    virtual OperateStateValue const& operateState() const = 0;
};

} // namespace businesslogic::vtx
