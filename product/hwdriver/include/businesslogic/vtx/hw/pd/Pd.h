#pragma once

// The power-detector vocabulary shared by board discovery, the detector
// boards and their collection: the detector type and its MicroBlaze code,
// and the conversion of probe voltages into power.

#include "TarvelVop/converter/vtx/enums/PdType.h"
#include "TarvelVop/converter/vtx/structs/Cal.h"
#include "TarvelVop/converter/vtx/structs/PdProbes.h"

namespace businesslogic::vtx::hw {

/// The detector type table, one constant table in the library. Stateless;
/// any thread; nothing throws.
class Pd
{
public:
    Pd() = delete;

    /// The type of a MicroBlaze hardware code (eHWTYPE_PD); undefined, with
    /// an error log, for a code the table does not hold.
    static tarvel::vop::vtx::enums::PdType convertType(unsigned int hwCode);
    /// The MicroBlaze hardware code of `type`; 0 for a value outside the
    /// table.
    static unsigned int convertType(tarvel::vop::vtx::enums::PdType type);
};

/// The power (dBm) that `mVolt` millivolts stand for on the calibration
/// line `cal` (`cal.slope` in mV per dB). 0 for a slope of 0 and for a
/// power below 0 dBm.
double toDbm(double mVolt, const tarvel::vop::vtx::structs::Cal& cal);

/// toDbm rounded to `precision` decimal places exactly as fixed-point
/// output formatting rounds it.
double pdMvToDbm(double mVolt, const tarvel::vop::vtx::structs::Cal& cal, unsigned int precision);

class PdValueConvert
{
public:
    PdValueConvert() = delete;

    /// Sets the four powers of `probes` from its voltages: the forward probe
    /// (vl) with `forward`, the reflected probe (rl) with `reflected`, each
    /// through pdMvToDbm with `precision`. The voltages stay as they are.
    static void fillProbeValues(tarvel::vop::vtx::structs::PdProbes& probes,
                                const tarvel::vop::vtx::structs::Cal& forward,
                                const tarvel::vop::vtx::structs::Cal& reflected, unsigned int precision);
};

} // namespace businesslogic::vtx::hw
