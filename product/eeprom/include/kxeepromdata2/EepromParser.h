#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kxeepromdata2 {

/// The 6-byte header every block but the end marker starts with (fields
/// little-endian in the image).
struct ModuleHeader
{
    std::uint16_t id = 0;
    /// Total length of the block in bytes, header included.
    std::uint16_t size = 0;
    std::uint16_t checksum = 0;
};

constexpr std::size_t kHeaderSize = 6;
constexpr std::uint16_t kEndId = 0xFFFF;

namespace eepromparser {

/// Reads the header at `offset`. An end marker needs only its two id bytes
/// (size and checksum stay 0). Throws InvalidEepromException when another
/// block's header is cut off by the end of the buffer.
ModuleHeader getBlock(std::span<const std::uint8_t> buffer, std::size_t offset);

/// The checksum value a block must store: the block seen as (size div 2)
/// little-endian words, all but word 2 (the checksum field) added modulo
/// 65536, stored as (65536 - sum) mod 65536. An odd last byte is not covered.
std::uint16_t calculateChecksum(std::span<const std::uint8_t> block);

/// The checksum the block stores (bytes 4 and 5).
std::uint16_t getChecksumValue(std::span<const std::uint8_t> block);

/// True for the end marker; otherwise checks the checksum of the block whose
/// header is `header` and whose bytes start `block`. Throws
/// InvalidEepromException when the block is longer than `block`.
bool isChecksumValid(const ModuleHeader& header, std::span<const std::uint8_t> block);

/// Offset of the first block with id `wantedId` and a valid checksum; for
/// 0xFFFF the offset of the end marker. Blocks with a bad checksum are logged
/// and skipped. Throws EmptyBufferException, BlockNotFoundException,
/// EmptyBlockException or InvalidEepromException (see their descriptions).
std::size_t findOffset(std::uint16_t wantedId, std::span<const std::uint8_t> buffer);

} // namespace eepromparser

} // namespace kxeepromdata2
