#pragma once

#include <vector>

#include "TarvelVop/converter/vtx/structs/BusPotiValue.h"

namespace businesslogic::vtx {

/// The part of a unit's new-generation RF steps that the bias-current
/// calibration uses: the power supplies on, the main-amplifier voltages
/// (without protection thresholds and bias currents) and the three off
/// steps. Each answers true on success and blocks while the unit waits for
/// its hardware; one step at a time per object.
class IRfOperateBiasCurrentCal
{
public:
    using BusPotiValues = std::vector<tarvel::vop::vtx::structs::BusPotiValue>;

    virtual ~IRfOperateBiasCurrentCal() = default;

    /// Power supplies on with the PAB potentiometer values.
    virtual bool onStep1(BusPotiValues const& values) = 0;
    /// The main-amplifier voltages alone.
    virtual bool onStep2() = 0;
    /// Pre-amplifiers, main amplifiers, power supplies off.
    virtual bool offStep1() = 0;
    virtual bool offStep2() = 0;
    virtual bool offStep3() = 0;
};

} // namespace businesslogic::vtx
