#pragma once

#include <cstdint>
#include <string>

#include "TarvelVop/converter/vtx/enums/OutputMode.h"

namespace businesslogic::vtx {

/// The output mode of an RF path (tenths from 0, "High VSWR", to 10, "High
/// Power") as text and as a position between two settings: the nominal
/// power of an RF path and the detectors' potentiometer settings are
/// interpolated with it. No state; any thread.
class OutputModeHelper
{
public:
    using OutputMode = tarvel::vop::vtx::enums::OutputMode;

    OutputModeHelper() = delete;

    /// "outpMode=0(\"High VSWR\")", "outpMode=4(\"4\")".
    static std::string outputModeStr(OutputMode mode);

    /// The mode's tenth, 0 to 10; a value beyond throws std::out_of_range
    /// ("tenthOfOutputMode: unknown outpMode=11(\"11\")").
    static unsigned tenthOfOutputMode(OutputMode mode);

    /// (value - base) * (10 - tenth) / 10 + base, rounded to the nearest
    /// integer, halves away from zero, computed in double (a value below the
    /// base gives a result below the base): mode 0 keeps `value`, mode 10
    /// gives `base`. Logs the computation at info level. Throws as
    /// tenthOfOutputMode.
    static std::int64_t valueProportionalToOutputMode(OutputMode mode, unsigned value, unsigned base);
};

} // namespace businesslogic::vtx
