#pragma once

#include "businesslogic/vtx/hw/BusModule.h"

namespace businesslogic::vtx {

class ILimitsTempGet;

/// A business module of the new board generations (amplifiers, power
/// supplies, power detectors): one board of the unit, initialised once,
/// then supervised by the unit's limit checker.
///
/// Threads: the supervision (checks and reset) runs on the limit-check
/// thread, init on the start-up thread; what else a module allows is said
/// by its class.
class IModule
{
public:
    virtual ~IModule() = default;

    /// The board's slot; valid as long as the module.
    virtual hw::BusModule const& addr() const = 0;
    /// False when the module could not be initialised (it reports why).
    virtual bool init() = 0;
    /// Re-arms the supervision counters after an RF-on.
    virtual void reset() = 0;
    /// Each temperature against its upper limit; false when an error was
    /// reported.
    virtual bool checkTemperatures(ILimitsTempGet const& limits) = 0;
    /// The supply voltages against their ranges; false when an error was
    /// reported.
    virtual bool checkVoltages() = 0;
    /// In degrees Celsius.
    virtual double temperatureAverage() = 0;
    virtual double temperatureMax() = 0;
};

} // namespace businesslogic::vtx
