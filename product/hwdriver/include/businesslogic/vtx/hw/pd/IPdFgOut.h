#pragma once

#include "TarvelVop/converter/vtx/enums/fg/GpioPd.h"
#include "TarvelVop/converter/vtx/enums/fg/PotiPd.h"
#include "TarvelVop/converter/vtx/structs/fg/PdPoti.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// The potentiometers and GPIO outputs of an FG power detector. Every call
/// blocks until the MicroBlaze answered (at most the link's time-outs).
/// Any thread.
class IPdFgOut
{
public:
    using PotiValue =
        tarvel::system::signals::Value<tarvel::vop::vtx::structs::fg::PdPoti, tarvel::system::signals::AssignOnlyOnChange<2>>;

    virtual ~IPdFgOut() = default;

    /// Throws std::out_of_range for a value outside the enumeration.
    virtual bool potiSet(tarvel::vop::vtx::enums::fg::PotiPd poti, unsigned int value) = 0;
    /// The settings last accepted; zero before.
    virtual const PotiValue& potis() const = 0;
    /// No GPIO state is kept. Throws std::out_of_range for a value outside
    /// the enumeration.
    virtual bool gpioSet(tarvel::vop::vtx::enums::fg::GpioPd gpio, bool on) = 0;
    /// Presets the GPIOs (tempSwMp low, potiReset low, fpgaIsMaster high),
    /// then potiReset high, then both potentiometers 0; results ignored.
    virtual void init() = 0;
};

} // namespace businesslogic::vtx::hw
