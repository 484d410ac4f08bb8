#pragma once

#include <cstdint>
#include <string>

#include "TarvelVop/converter/vtx/enums/FreqRange.h"
#include "TarvelVop/converter/vtx/enums/TypeDevice.h"
#include "TarvelVop/converter/vtx/enums/TypeUnit.h"
#include "TarvelVop/converter/vtx/structs/FreqRange.h"

namespace businesslogic::vtx {

/// The default frequency range of each band, the completion of a stored
/// range of an RF path, and texts of ranges and device types for log
/// lines. Stateless; any thread.
class DeviceRfPathConstants
{
public:
    using FreqRangeType = tarvel::vop::vtx::enums::FreqRange;
    using FreqRange = tarvel::vop::vtx::structs::FreqRange;

    DeviceRfPathConstants() = delete;

    /// "---------": the text of a range nobody has named.
    static std::string NineHyphens();
    /// Nine characters for every band (some end in a blank); NineHyphens()
    /// for undefined and values outside the enumeration.
    static std::string DefaultFreqRangeString(FreqRangeType type);
    /// In kHz; 0 for undefined and values outside the enumeration.
    static std::uint64_t DefaultFreqStart(FreqRangeType type);
    static std::uint64_t DefaultFreqStop(FreqRangeType type);
    /// The band of the unit type's family; undefined for none.
    static FreqRangeType GetFreqRange(tarvel::vop::vtx::enums::TypeUnit unitType);
    /// `stored` completed: an undefined type from the unit type, the text
    /// NineHyphens() by the type's default text (then `changed` is true,
    /// else false), a start or stop of 0 by the type's default.
    static FreqRange InitFreqRange(tarvel::vop::vtx::enums::TypeUnit unitType, FreqRange const& stored,
                                   bool& changed);
    /// {undefined, "---------", 0, 0}.
    static FreqRange DefaultFreqRange();
    /// The designation in double quotes; two quotes with nothing between
    /// them for a value outside the enumeration.
    static std::string DeviceTypeStr(tarvel::vop::vtx::enums::TypeDevice deviceType);
    /// freqRange=CDE "0.38-6GHz" range(380000kHz..6000000kHz)
    static std::string FreqRangeStr(FreqRange const& range);
};

} // namespace businesslogic::vtx
