#pragma once

#include <bit>
#include <cstdint>

namespace kxeepromdata2 {

// Packed records are copied byte for byte into block data, whose fields are
// little-endian: the targets (ARMv7, x86-64) are little-endian too.
static_assert(std::endian::native == std::endian::little, "packed EEPROM records assume a little-endian host");

#pragma pack(push, 1)

/// Data of ident block 2 (38 bytes).
struct PackedIdent
{
    std::uint16_t alignment;
    std::uint32_t eepromsize;
    std::uint32_t partNumber;
    std::uint8_t variant;
    std::uint8_t hwCode;
    std::uint16_t productIndex;
    std::uint32_t serialNumber;
    std::uint16_t productDate;
    std::uint16_t readCode;
    std::uint16_t testInstruction;
    /// Characters padded with 0x00; at most 13 are used.
    char name[14];
};

/// Data of statistic block 300 (4 bytes): the OpHours value.
struct PackedStatistics
{
    std::uint32_t opHours;
};

/// A service record (16 bytes).
struct PackedService
{
    char text[6];
    std::uint16_t date;
    std::uint32_t opHours;
    std::uint16_t value1;
    std::uint16_t value2;
};

#pragma pack(pop)

static_assert(sizeof(PackedIdent) == 38);
static_assert(sizeof(PackedStatistics) == 4);
static_assert(sizeof(PackedService) == 16);

} // namespace kxeepromdata2
