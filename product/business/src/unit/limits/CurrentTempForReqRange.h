#pragma once

#include <unordered_map>

#include "TarvelVop/converter/vtx/enums/FreqRange.h"
#include "TarvelVop/converter/vtx/enums/limits/Currents.h"
#include "TarvelVop/converter/vtx/enums/limits/Temps.h"

namespace businesslogic::vtx::limits {

/// The slot maps of one frequency range: which limit type each position of
/// a stored block carries. Positions not in a map are not used in that
/// range.
struct CurrentTempForReqRange
{
    std::unordered_map<unsigned, tarvel::vop::vtx::enums::limits::Currents> currents;
    std::unordered_map<unsigned, tarvel::vop::vtx::enums::limits::Temps> temps;
};

/// The slot maps of `range`; null for a range whose blocks have none (every
/// range but CDE and FG). The maps are constant; any thread.
CurrentTempForReqRange const* slotMapsOf(tarvel::vop::vtx::enums::FreqRange range);

} // namespace businesslogic::vtx::limits
