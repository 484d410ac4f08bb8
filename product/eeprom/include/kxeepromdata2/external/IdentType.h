/*
 * Holds the identity data in decoded form, so callers can compare and print it without handling
 * packed bytes. IdentConverter translates between this struct and PackedIdent, and some members
 * are wider here than in the packed record.
 */
#pragma once

#include "kxeepromdata2/Alignment.h"
#include "kxeepromdata2/types/Date.h"
#include "kxeepromdata2/types/Pair.h"
#include "kxeepromdata2/types/Serialnumber.h"
#include "kxeepromdata2/types/Variant.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace kxeepromdata2::external {

/// The unpacked identity of ident block 2.
struct IdentType
{
    Alignment alignment = Alignment::Bit16;
    std::uint32_t eepromsize = 0;
    types::Pair<unsigned int, 10000u> partNumber;
    types::Variant variant;
    // Only the low 8 bits survive packing: 0x1FF comes back as 0xFF.
    std::uint32_t hwCode = 0;
    types::Pair<unsigned short, 100u> productIndex;
    types::Serialnumber serialNumber;
    types::Date productDate;
    std::uint32_t readCode = 0;
    types::Pair<unsigned short, 100u> testInstruction;
    /// At most 13 characters survive packing.
    std::string name;

    // Compares member by member, so an ident whose name is too long differs from its own unpacked
    // copy.
    friend bool operator==(const IdentType&, const IdentType&) = default;
};

/// "alignment: 16Bit - eepromsize: ... - testInstruction: ..." (one line).
std::ostream& operator<<(std::ostream& out, const IdentType& ident);

} // namespace kxeepromdata2::external
