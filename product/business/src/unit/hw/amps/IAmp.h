#pragma once

#include <array>
#include <chrono>

#include "TarvelVop/converter/vtx/enums/AmpType.h"
#include "unit/hw/amps/IModule.h"

namespace businesslogic::vtx {

class ILimitsCurrentGet;

/// An amplifier module of the new board generations: the supervision of its
/// currents and status lines, and the steps of the RF-on sequence that pre
/// and main amplifiers share. The steps are called in the sequence's order,
/// one step of one module at a time; a time point handed to a step is the
/// deadline up to which a check may wait for its values to settle.
class IAmp : public IModule
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    /// Set points in mA, one per transistor and driver stage.
    using BiasCurrents = std::array<unsigned long long, 7>;

    /// The currents against the unit's limits; the lower limits only once
    /// the unit's unmute has completed. False when an error was reported.
    virtual bool checkCurrents(bool unmuteCompleted, ILimitsCurrentGet const& limits) = 0;
    virtual bool checkGpios() = 0;
    virtual bool onStep2SetConstBiasCurrents(BiasCurrents const& currents) = 0;
    virtual bool onStep2CheckVoltages(TimePoint const& deadline) = 0;
    virtual bool onStep2CheckBeforeVoltage(TimePoint const& deadline) = 0;
    virtual bool onStep2SetProtectionThresholds(BiasCurrents const& thresholds) = 0;
    virtual tarvel::vop::vtx::enums::AmpType type() const = 0;
};

} // namespace businesslogic::vtx
