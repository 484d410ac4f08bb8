#pragma once

#include <cstdint>
#include <string>

#include "TarvelVop/converter/vtx/enums/FreqRange.h"

namespace tarvel::vop::vtx::structs {

/// A frequency range: band, display text (nine characters, such as "6-18 GHz ") and limits in
/// kHz.
struct FreqRange
{
    enums::FreqRange type{};
    std::string string;
    std::uint64_t start{};
    std::uint64_t stop{};

    bool operator==(const FreqRange&) const = default;
};

} // namespace tarvel::vop::vtx::structs
