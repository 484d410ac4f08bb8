#pragma once

// The amplifier-module types: the MicroBlaze's hardware codes, roles and
// frequency ranges, and the RF-input detector's voltage/power conversion.

#include "TarvelVop/converter/vtx/enums/AmpRole.h"
#include "TarvelVop/converter/vtx/enums/AmpType.h"
#include "TarvelVop/converter/vtx/enums/FreqRange.h"
#include "TarvelVop/converter/vtx/structs/CalRfIn.h"

namespace businesslogic::vtx::hw {

/// The amplifier type table, one constant table in the library. Stateless;
/// any thread; nothing throws.
class Amp
{
public:
    Amp() = delete;

    /// The type of a MicroBlaze hardware code (eHWTYPE_AMP); undefined for
    /// a code without a type (1, 2, above 7).
    static tarvel::vop::vtx::enums::AmpType convertType(unsigned int hwCode);
    /// The MicroBlaze hardware code of `type`; 0 for a type without one.
    static unsigned int convertType(tarvel::vop::vtx::enums::AmpType type);

    /// Preamplifiers and pre-preamplifiers.
    static bool isPreOrPrePre(tarvel::vop::vtx::enums::AmpType type);
    static bool isMain(tarvel::vop::vtx::enums::AmpType type);
    /// undefined for undefined (and any value outside the table), main for
    /// the main amplifiers, pre for every other type.
    static tarvel::vop::vtx::enums::AmpRole role(tarvel::vop::vtx::enums::AmpType type);
    /// The table's range; undefined for a value outside it.
    static tarvel::vop::vtx::enums::FreqRange frequencyRange(tarvel::vop::vtx::enums::AmpType type);
};

/// The RF-input detector of a preamplifier: 0.07 V per dB around one
/// calibration point. Voltages in V, powers in dBm.
class RfInVoltDbmConvert
{
public:
    RfInVoltDbmConvert() = delete;

    static constexpr double kVoltPerDb = 0.07;

    static double toVolt(double dBm, const tarvel::vop::vtx::structs::CalRfIn& point);
    static double toDbm(double volt, const tarvel::vop::vtx::structs::CalRfIn& point);
};

} // namespace businesslogic::vtx::hw
