/*
 * Walks the chain of blocks in an EEPROM image and verifies their checksums. findOffset reads a
 * header with getBlock, compares its id with the wanted one and either returns the offset or steps
 * on by the header's size, until the end id stops it. Header fields are 16-bit words, low byte
 * first, and a block's size counts from its own first byte. No state is kept between calls.
 */
#include "kxeepromdata2/EepromParser.h"

#include "EepromLog.h"
#include "kxeepromdata2/EepromException.h"

#include <ios>
#include <string>

namespace kxeepromdata2::eepromparser {

namespace {

// The caller must make sure that offset + 1 lies inside the span. The bytes 2c 01 give 0x012C.
std::uint16_t word(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

/// The size of a block the walk steps over or reads: 0 and anything below a
/// header make the chain unusable.
void checkBlockSize(const ModuleHeader& header)
{
    if (header.size == 0) {
        throw EmptyBlockException("Found empty block for id: " + std::to_string(header.id));
    }
    if (header.size < kHeaderSize) {
        throw InvalidEepromException("Block " + std::to_string(header.id) + " has an invalid size of " +
                                     std::to_string(header.size) + " bytes!");
    }
}

} // namespace

// At least two bytes must remain at offset; the loop condition in findOffset ensures this.
ModuleHeader getBlock(std::span<const std::uint8_t> buffer, std::size_t offset)
{
    ModuleHeader header;
    header.id = word(buffer, offset);
    // An end marker may consist of just its id in the last two bytes of the buffer, so it returns
    // before the length check and its other fields are not read.
    if (header.id == kEndId) {
        return header;
    }
    if (buffer.size() - offset < kHeaderSize) {
        throw InvalidEepromException("Header of block " + std::to_string(header.id) + " at offset " +
                                     std::to_string(offset) + " is cut off by the end of the buffer!");
    }
    header.size = word(buffer, offset + 2);
    header.checksum = word(buffer, offset + 4);
    return header;
}

// Gives the two's complement of the word sum, so the words of a valid block, checksum included,
// add up to 0 modulo 65536.
std::uint16_t calculateChecksum(std::span<const std::uint8_t> block)
{
    unsigned int sum = 0;
    const std::size_t words = block.size() / 2;
    for (std::size_t i = 0; i < words; ++i) {
        // Word 2 is the checksum field itself; summing it would make the result depend on the
        // stored value.
        if (i != 2) {
            sum += word(block, 2 * i);
        }
    }
    return static_cast<std::uint16_t>((0x10000u - (sum & 0xFFFFu)) & 0xFFFFu);
}

std::uint16_t getChecksumValue(std::span<const std::uint8_t> block)
{
    return word(block, 4);
}

bool isChecksumValid(const ModuleHeader& header, std::span<const std::uint8_t> block)
{
    if (header.id == kEndId) {
        return true;
    }
    // first() below requires a size that fits the span.
    if (header.size > block.size()) {
        throw InvalidEepromException("Blocksize of block " + std::to_string(header.id) +
                                     " exceeds buffer length!");
    }
    const auto expected = calculateChecksum(block.first(header.size));
    if (expected == header.checksum) {
        return true;
    }
    KXEEPROM_LOG(warning, "checksum for block " << header.id << " is invalid! expected: " << expected
                                                 << " != actual: " << header.checksum);
    return false;
}

std::size_t findOffset(std::uint16_t wantedId, std::span<const std::uint8_t> buffer)
{
    KXEEPROM_LOG(debug, "find offset for id " << wantedId);
    if (buffer.empty()) {
        throw EmptyBufferException("Buffer is empty!");
    }
    std::size_t offset = 0;
    while (offset + 2 <= buffer.size()) {
        const ModuleHeader header = getBlock(buffer, offset);
        if (header.id == kEndId) {
            KXEEPROM_LOG(debug, "found block {id: " << header.id << "} at offset: " << offset);
        } else {
            KXEEPROM_LOG(debug, "found block {id: " << header.id << ", size: " << header.size << ", checksum: 0x"
                                                    << std::hex << header.checksum << std::dec
                                                    << "} at offset: " << offset);
        }
        if (header.id == wantedId) {
            if (header.id != kEndId) {
                // Has to precede the checksum test: a size of 0 sums no words and yields 0, which
                // would match a stored checksum of 0.
                checkBlockSize(header);
            }
            if (isChecksumValid(header, buffer.subspan(offset))) {
                KXEEPROM_LOG(debug, "found offset: " << offset);
                return offset;
            }
        } else if (header.id == kEndId) {
            throw BlockNotFoundException("Found end block while searching block id: " + std::to_string(wantedId));
        }
        // A wanted block with a bad checksum also gets here, so a later block with the same id can
        // still be found. A size of 0 would keep the loop at this offset forever.
        checkBlockSize(header);
        offset += header.size;
    }
    throw InvalidEepromException("Block " + std::to_string(wantedId) + " and no end block found!");
}

} // namespace kxeepromdata2::eepromparser
