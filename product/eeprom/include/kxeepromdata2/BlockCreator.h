#pragma once

#include "kxeepromdata2/Alignment.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kxeepromdata2::blockcreator {

/// Total size of a new block: the data length plus the header length, which
/// equals the data offset the block is read at (8 for ids 100-399 and for
/// user blocks of 32-bit images, 6 otherwise). Throws OutOfRangeException
/// when the size does not fit the 16-bit size field.
std::uint16_t getBlockSize(std::uint16_t id, std::size_t dataLength, Alignment alignment);

/// Header of a new block: id, size, checksum 0, and 0x00 0x00 when the
/// header is 8 bytes long.
std::vector<std::uint8_t> createHeader(std::uint16_t id, std::size_t dataLength, Alignment alignment);

/// A complete block: header, data, valid checksum.
std::vector<std::uint8_t> create(std::uint16_t id, const std::vector<std::uint8_t>& data, Alignment alignment);

} // namespace kxeepromdata2::blockcreator
