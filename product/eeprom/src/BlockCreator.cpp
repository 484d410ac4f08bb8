/*
 * Assembles a complete block in memory: a header with id, total size and checksum, followed by the
 * data. create() takes the header from createHeader(), which gets its size from getBlockSize(),
 * and fills in the checksum last.
 */
#include "kxeepromdata2/BlockCreator.h"

#include "kxeepromdata2/BlockKind.h"
#include "kxeepromdata2/EepromException.h"
#include "kxeepromdata2/EepromParser.h"

#include <limits>
#include <span>
#include <string>

namespace kxeepromdata2::blockcreator {

namespace {

// Stores the low byte first: 0x1234 becomes 0x34, 0x12. Both bytes must already exist, as the
// vector is not grown.
void putWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

} // namespace

std::uint16_t getBlockSize(std::uint16_t id, std::size_t dataLength, Alignment alignment)
{
    const std::size_t size = getOffsetToData(id, alignment) + dataLength;
    // Checked before the cast, since a total of 65536 would otherwise be stored as 0.
    if (size > std::numeric_limits<std::uint16_t>::max()) {
        throw OutOfRangeException("block " + std::to_string(id) + " with " + std::to_string(dataLength) +
                                  " data bytes is too long for its 16-bit size field!");
    }
    return static_cast<std::uint16_t>(size);
}

std::vector<std::uint8_t> createHeader(std::uint16_t id, std::size_t dataLength, Alignment alignment)
{
    // The header is as long as the data offset the block is read at, so an
    // 8-byte header ends with 0x00 0x00.
    std::vector<std::uint8_t> header(getOffsetToData(id, alignment), 0x00);
    putWord(header, 0, id);
    putWord(header, 2, getBlockSize(id, dataLength, alignment));
    return header;
}

std::vector<std::uint8_t> create(std::uint16_t id, const std::vector<std::uint8_t>& data, Alignment alignment)
{
    std::vector<std::uint8_t> block = createHeader(id, data.size(), alignment);
    block.insert(block.end(), data.begin(), data.end());
    // Header and data must be joined before this call, because the checksum is computed from the
    // whole block.
    putWord(block, 4, eepromparser::calculateChecksum(block));
    return block;
}

} // namespace kxeepromdata2::blockcreator
