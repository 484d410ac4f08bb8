#pragma once

#include <array>
#include <iosfwd>

#include "TarvelVop/converter/vtx/structs/PresentAmp.h"
#include "TarvelVop/converter/vtx/structs/PresentPab.h"
#include "TarvelVop/converter/vtx/structs/PresentPd.h"

namespace businesslogic::vtx::hw {

/// The boards the MicroBlaze reported fitted when the driver was built, each
/// with its type. An element that is not present has every field zero
/// (false, undefined). Plain data, copied by value.
struct PresentBoards
{
    /// Amplifier modules, [bus 0-3][module 0-3].
    std::array<std::array<tarvel::vop::vtx::structs::PresentAmp, 4>, 4> amps{};
    /// Power-supply boards, [bus 0-1][module 0-2]; only module 0 of a bus is
    /// ever fitted.
    std::array<std::array<tarvel::vop::vtx::structs::PresentPab, 3>, 2> pabs{};
    /// Power detectors, [bus 0-1][module 0-1].
    std::array<std::array<tarvel::vop::vtx::structs::PresentPd, 2>, 2> pds{};

    /// Every element of the three tables equal in all its fields.
    friend bool operator==(const PresentBoards&, const PresentBoards&) = default;
};

/// The log form: "amps: {{present: 0 - type: undefined - role: undefined -
/// frequencyRange: undefined, ...}, ...} - pabs: {...} - pds: {...}". A value
/// without a name writes nothing between its labels.
std::ostream& operator<<(std::ostream& os, const PresentBoards& boards);

} // namespace businesslogic::vtx::hw
