#pragma once

#include <map>

#include "businesslogic/vtx/hw/BusModule.h"
#include "unit/hw/amps/AmpHelper.h"
#include "unit/limits/old/LimitCurrents.h"
#include "unit/limits/old/LimitTemperatures.h"

namespace businesslogic::vtx {

class IBusiness;

/// The named current and temperature limits of the old module generation
/// and the owner of their periodic check. The unit owns the one instance;
/// the temporary limits adapter keeps its limits equal to the unit's CDE
/// limits, the check and the fans read them, the unit and the ACB inputs
/// report RF and interlock changes through it and the system-unit settings
/// the activation of the temperature-and-current check. The forwarding
/// calls do nothing before the business object has initialised it.
///
/// Threads: any; the limit values are atomic, the checker's flags too.
class ILimitsOld
{
public:
    /// The last measured temperature (degrees Celsius) of each channel of
    /// each module.
    using ModuleTemperatures = std::map<hw::BusModule, std::map<amp::Temperatures, double>>;

    virtual ~ILimitsOld() = default;

    /// The limit's default. Logs and throws std::out_of_range for None and
    /// values outside the enumeration.
    virtual unsigned DefaultCurrent(LimitCurrents type) const = 0;
    virtual unsigned DefaultTemperature(LimitTemperatures type) const = 0;
    /// Sets the limit (mA), logged at info level; an unknown type is logged
    /// and changes nothing.
    virtual void Current(LimitCurrents type, unsigned value) = 0;
    /// Sets the limit (degrees Celsius), as Current.
    virtual void Temperature(LimitTemperatures type, unsigned value) = 0;
    /// (Re)creates the periodic check for the business object's unit and
    /// unit settings; an earlier one is destroyed. The check supervises the
    /// unit's old-generation amplifiers that exist now.
    virtual void Init(IBusiness const& business) = 0;
    /// One check request.
    virtual void checkMeasuredValues() = 0;
    /// The unit's RF state became on: the check's counters start anew.
    virtual void ChangedToRfOn() const = 0;
    /// The temperature-and-current check was switched on: the check's
    /// counters start anew.
    virtual void ChangedToCheckActive() const = 0;
    /// The unit's RF state became on-in-progress: the interlock counts as
    /// closed again.
    virtual void ResetInterlock() const = 0;
    /// An interlock of the unit opened: nothing reaches the logbooks and the
    /// unit error is not set until the next RF on.
    virtual void SetInterlockOpen() const = 0;
    /// A copy of the check's last measured temperatures. std::logic_error
    /// "MeasuredTemps checker nullptr" before Init.
    virtual ModuleTemperatures MeasuredTemps() const = 0;
    /// The limit's value. Logs and throws std::out_of_range for None and
    /// values outside the enumeration.
    virtual unsigned GetCurrent(LimitCurrents type) const = 0;
    virtual unsigned GetTemperature(LimitTemperatures type) const = 0;
};

} // namespace businesslogic::vtx
