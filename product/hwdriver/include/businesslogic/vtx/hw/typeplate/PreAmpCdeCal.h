#pragma once

// The published calibration records of a CDE preamplifier (EEPROM blocks
// 16000 and 16002) and their setters.

#include <functional>

#include "TarvelVop/converter/vtx/structs/CalRfIn.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// The user adjustment values (block 16000). Every assignment emits, also an
/// unchanged value. All 0 until the block was read.
struct AdjustmentValues
{
    template <typename T>
    using Value = tarvel::system::signals::Value<T, tarvel::system::signals::AssignAlways>;

    Value<unsigned int> version;
    Value<unsigned int> detBias;
    Value<double> detSensitivity;
    /// dB.
    Value<double> gainPreAmpSection;
    /// dB.
    Value<double> gainSplitterSection;
};

/// Setters of AdjustmentValues: each changes its value in memory only and
/// gives false (nothing changed) before the typeplate was read; `store`
/// writes the whole record into the EEPROM and publishes it again from
/// there. Any thread, one call at a time.
struct AdjustmentValuesSet
{
    std::function<bool()> store;
    /// Stored as its low 16 bits.
    std::function<bool(const unsigned int&)> detBias;
    /// Stored as single precision, like the two gains.
    std::function<bool(const double&)> detSensitivity;
    std::function<bool(const double&)> gainPreAmpSection;
    std::function<bool(const double&)> gainSplitterSection;
};

/// The amplifier calibration (block 16002 of a CDE preamplifier).
struct PreAmpCdeCal
{
    template <typename T>
    using Value = tarvel::system::signals::Value<T, tarvel::system::signals::AssignAlways>;

    Value<unsigned int> version;
    Value<unsigned int> detBias;
    /// dB; stored as a whole number (toward zero, negative as 0).
    Value<double> rfAttFor0dBGain;
    /// The RF-input detector's calibration point (V, dBm).
    Value<tarvel::vop::vtx::structs::CalRfIn> rfIn;
};

/// Setters of PreAmpCdeCal, as AdjustmentValuesSet.
struct PreAmpCdeCalSet
{
    std::function<bool()> store;
    std::function<bool(const unsigned int&)> detBias;
    std::function<bool(const double&)> rfAttFor0dBGain;
    std::function<bool(const tarvel::vop::vtx::structs::CalRfIn&)> rfIn;
};

} // namespace businesslogic::vtx::hw
