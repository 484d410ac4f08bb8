#pragma once

#include <array>
#include <functional>
#include <optional>
#include <ostream>

#include "TarvelVop/converter/vtx/enums/FreqRange.h"

namespace businesslogic::vtx::hw {

/// One limits block of the ACB EEPROM (12100 or 12101). A plain structure
/// without signals or lock: its reader, setters and store must not run at
/// the same time.
struct Limits
{
    /// The block was read and held a valid record.
    bool isValid = false;
    /// Byte 0 of the stored block (1 for a valid block).
    unsigned leadByte = 0;
    tarvel::vop::vtx::enums::FreqRange freqRange = tarvel::vop::vtx::enums::FreqRange::undefined;
    /// Current limits (each at most 65535).
    std::optional<std::array<unsigned, 16>> currents;
    /// Maximum temperatures (each at most 255).
    std::optional<std::array<unsigned, 8>> tempsMax;

    bool operator==(const Limits&) const = default;
};

/// Setters of one limits block: false with a warning before the ACB
/// typeplate was read, false with an error for values the block cannot hold.
struct LimitsSet
{
    /// Stores the block; false when the EEPROM write failed, or (with an
    /// error, nothing stored) while currents or temperatures are unset.
    std::function<bool()> write;
    std::function<bool(const std::array<unsigned, 16>&)> setCurrents;
    std::function<bool(const std::array<unsigned, 8>&)> setTempsMax;
    std::function<bool(tarvel::vop::vtx::enums::FreqRange)> setFreqRange;
};

/// For logs: "isValid 0 freqRange ’undefined’ currents: [1, 2, ...] tempsMax:
/// empty_optional_value".
std::ostream& operator<<(std::ostream& out, const Limits& limits);

} // namespace businesslogic::vtx::hw
