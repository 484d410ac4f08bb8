#pragma once

#include "TarvelVop/converter/vtx/enums/cde/PotiPd.h"
#include "TarvelVop/converter/vtx/structs/cde/PdPoti.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// The two offset potentiometers of a CDE power detector, in the working
/// register and in the potentiometer's own EEPROM. Every call blocks until
/// the MicroBlaze answered (at most the link's time-outs). Any thread.
class IPdCdeOut
{
public:
    using PotiValue =
        tarvel::system::signals::Value<tarvel::vop::vtx::structs::cde::PdPoti, tarvel::system::signals::AssignOnlyOnChange<2>>;

    virtual ~IPdCdeOut() = default;

    /// Sets the working register; `potis` follows when the board took it.
    /// Throws std::out_of_range for a value outside the enumeration.
    virtual bool potiSet(tarvel::vop::vtx::enums::cde::PotiPd poti, unsigned int value) = 0;
    /// The settings last read back or set; zero before.
    virtual const PotiValue& potis() const = 0;
    /// Stores the EEPROM copy; `potisEep` follows when the board took it.
    virtual bool potiEepSet(tarvel::vop::vtx::enums::cde::PotiPd poti, unsigned int value) = 0;
    virtual const PotiValue& potisEep() const = 0;
    /// Reads back both registers, then both EEPROM copies. A read that
    /// fails leaves its stored value as it was.
    virtual void init() = 0;
};

} // namespace businesslogic::vtx::hw
