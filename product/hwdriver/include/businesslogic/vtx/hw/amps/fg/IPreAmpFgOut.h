#pragma once

#include <bitset>

#include "TarvelVop/converter/vtx/enums/fg/DacAmpPre.h"
#include "TarvelVop/converter/vtx/enums/fg/GpioAmpPre.h"
#include "TarvelVop/converter/vtx/enums/fg/PotiAmpPre.h"
#include "TarvelVop/converter/vtx/structs/fg/PreAmpAssemblyCal.h"
#include "TarvelVop/converter/vtx/structs/fg/PreAmpPoti.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// The commands of an FG (or F) preamplifier: eleven GPIO outputs (among
/// them the six bits of the digital step attenuator and its latch), four
/// 12-bit DACs (among them the analog gain control), four potentiometers,
/// the assembly calibration and the MicroBlaze's ramp of the digital
/// attenuator.
///
/// Threads: the business logic's threads; each command blocks for the
/// MicroBlaze's acknowledgement. An enumeration value outside its channel
/// map throws std::out_of_range; every other failure answers false (and is
/// logged).
class IPreAmpFgOut
{
public:
    using PotiValue = tarvel::system::signals::Value<tarvel::vop::vtx::structs::fg::PreAmpPoti,
                                                     tarvel::system::signals::AssignOnlyOnChange<2>>;

    virtual ~IPreAmpFgOut() = default;

    virtual bool gpioSet(tarvel::vop::vtx::enums::fg::GpioAmpPre gpio, bool on) = 0;
    /// `value` 0 to 4095.
    virtual bool dacSet(tarvel::vop::vtx::enums::fg::DacAmpPre dac, unsigned int value) = 0;
    virtual bool potiSet(tarvel::vop::vtx::enums::fg::PotiAmpPre poti, unsigned int value) = 0;
    /// The settings last written.
    virtual const PotiValue& potis() const = 0;
    /// The four potentiometers, then the DACs odrRef, dacVref and tempRef.
    /// False when either command was refused (no DAC is written after
    /// refused potentiometers).
    virtual bool assemblyInit(const tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal& cal) = 0;
    /// Lets the MicroBlaze ramp the digital attenuator from `start` to `end`
    /// (settings above 63 are sent as 63) in steps of `step` settings.
    virtual bool gainRamped(unsigned int start, unsigned int end, unsigned int step) = 0;
    /// Sets the six attenuator bits (bit 0 the lowest) with one pulse of the
    /// latch line.
    virtual void digitalGainSet(const std::bitset<6>& bits) = 0;
};

} // namespace businesslogic::vtx::hw
