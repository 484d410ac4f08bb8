#pragma once

// The published calibration records of an FG preamplifier (EEPROM blocks
// 16002 and 16003) and their setters.

#include <cstdint>
#include <functional>

#include "TarvelVop/converter/vtx/enums/fg/PreAmpAssemblyCal.h"
#include "TarvelVop/converter/vtx/structs/CalRfIn.h"
#include "TarvelVop/converter/vtx/structs/fg/PreAmpAssemblyCal.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// The assembly calibration (block 16002 of an FG preamplifier) as one
/// value; every assignment emits.
using PreAmpAssemblyCalValue =
    tarvel::system::signals::Value<tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal,
                                   tarvel::system::signals::AssignAlways>;

/// Setters of the assembly calibration. `set` changes one setting in memory:
/// false (logged) before the typeplate was read, for a value above the
/// setting's maximum (1023 for the three gate voltages and scalePwrInC, 4095
/// for odrRef, tempRef and vRef) and for an unknown selector; the record is
/// assigned again in every case after the read. `store` writes the record
/// with version 1 and publishes it again from the EEPROM. Any thread.
struct PreAmpAssemblyCalSet
{
    std::function<bool()> store;
    std::function<bool(tarvel::vop::vtx::enums::fg::PreAmpAssemblyCal, std::uint32_t)> set;
};

/// The calibration (block 16003 of an FG preamplifier).
struct PreAmpFgCal
{
    template <typename T>
    using Value = tarvel::system::signals::Value<T, tarvel::system::signals::AssignAlways>;

    Value<unsigned int> version;
    /// The gain setting for 0 dB; stored as single precision.
    Value<double> gain0dB;
    /// The RF-input detector's calibration point (V, dBm).
    Value<tarvel::vop::vtx::structs::CalRfIn> rfIn;
};

/// Setters of PreAmpFgCal: false (nothing changed) before the typeplate was
/// read; `store` writes the record with version 1 and publishes it again.
struct PreAmpFgCalSet
{
    std::function<bool()> store;
    std::function<bool(const double&)> gain0dB;
    std::function<bool(const tarvel::vop::vtx::structs::CalRfIn&)> rfIn;
};

} // namespace businesslogic::vtx::hw
