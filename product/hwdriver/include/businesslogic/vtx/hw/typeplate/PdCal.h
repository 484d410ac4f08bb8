#pragma once

// The published calibration of a power detector (EEPROM block 16001): one
// calibration line for the forward and one for the reflected probe.

#include <functional>

#include "TarvelVop/converter/vtx/structs/Cal.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// Every assignment emits. Version 1 and both lines 0 until read.
struct PdCal
{
    template <typename T>
    using Value = tarvel::system::signals::Value<T, tarvel::system::signals::AssignAlways>;

    Value<unsigned int> version{1u};
    /// Forward probe: slope (mV per dB), dBm, mVolt; stored as single
    /// precision.
    Value<tarvel::vop::vtx::structs::Cal> calFwd;
    /// Reflected probe.
    Value<tarvel::vop::vtx::structs::Cal> calRfl;
};

/// Setters of PdCal: each changes its line in memory only and gives false
/// before the typeplate was read; `store` writes the block with the version
/// last read. Any thread, one call at a time.
struct PdCalSet
{
    std::function<bool()> store;
    std::function<bool(const tarvel::vop::vtx::structs::Cal&)> calFwd;
    std::function<bool(const tarvel::vop::vtx::structs::Cal&)> calRfl;
};

} // namespace businesslogic::vtx::hw
