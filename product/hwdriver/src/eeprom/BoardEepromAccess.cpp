/*
 * Carries a board's EEPROM content over the client in chunks. read() walks the address range,
 * doRead sends one command per chunk, evaluateResponse cuts the data out of the answer, and the
 * chunks are joined in order. write() checks the range, createWriteCommands plans the blocks, and
 * sendCmd sends them one after another until one fails. Requests and answers both start with the
 * same command record, whose address and length fields are written as little-endian bytes.
 */
#include "eeprom/BoardEepromAccess.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "HwLog.h"
#include "board/Helper.h"

namespace businesslogic::vtx::hw {

namespace {

constexpr const char* kReadName = "eepromRead";
constexpr const char* kWriteName = "eepromWrite";
constexpr unsigned int kTypeRead = 1;
constexpr unsigned int kTypeWrite = 2;
// Also the index of the first data byte, in a write request as in a read answer.
constexpr std::size_t kCommandLength = sizeof(SHARED_SHMMSG_EEP_BASE);
constexpr std::size_t kLengthOffset = offsetof(SHARED_SHMMSG_EEP_BASE, length);

// The MicroBlaze reads these fields little-endian whatever the host.
void putU32(unsigned char* at, std::uint32_t value)
{
    // Lowest byte first: 0x1234 becomes 34 12 00 00. Writing single bytes also works at an
    // unaligned address.
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xff);
    }
}

std::uint32_t getU32(const unsigned char* at)
{
    std::uint32_t value = 0;
    // Starts at the highest byte so each shift makes room for the next lower one: 34 12 00 00
    // gives 0x1234 again.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | at[i];
    }
    return value;
}

void setAddressAndLength(SHARED_SHMMSG_EEP_BASE& command, unsigned int address, unsigned int length)
{
    auto* bytes = reinterpret_cast<unsigned char*>(&command); // packed record, byte access
    putU32(bytes + offsetof(SHARED_SHMMSG_EEP_BASE, address), address);
    putU32(bytes + kLengthOffset, length);
}

std::vector<unsigned char> toBytes(const SHARED_SHMMSG_EEP_BASE& command)
{
    const auto* first = reinterpret_cast<const unsigned char*>(&command); // packed record, byte access
    return {first, first + kCommandLength};
}

} // namespace

unsigned int calculateCmdParts(unsigned int total, unsigned int chunk)
{
    // Tested before the zero check, so 0 bytes give one part even with a chunk of 0, and the
    // division below never sees a zero divisor.
    if (total <= chunk) {
        return 1;
    }
    if (chunk == 0) {
        throw std::invalid_argument("calculateCmdParts chunk of 0 bytes for " + std::to_string(total) + " bytes");
    }
    // 300 bytes in chunks of 128 give 2 full parts and 1 for the remaining 44. Adding the
    // remainder's part separately avoids the overflow that total + chunk - 1 could have.
    return total / chunk + (total % chunk != 0 ? 1 : 0);
}

SHARED_SHMMSG_EEP_BASE getEepCmd(eHWMAJORTYPE majorType, unsigned int minorType)
{
    SHARED_SHMMSG_EEP_BASE command{};
    // Address and length are still zero here; setAddressAndLength fills them for each command.
    command.header = helper::createShmCmdHeader(majorType, minorType, 0);
    return command;
}

std::vector<WriteBlockInfo> createWriteCommands(unsigned int total, unsigned int chunk, unsigned int startAddress)
{
    const unsigned int parts = calculateCmdParts(total, chunk);
    std::vector<WriteBlockInfo> blocks;
    blocks.reserve(parts);
    // For 300 bytes in chunks of 128 from address 16 the blocks (address, length, offset) are (16,
    // 128, 0), (144, 128, 128) and (272, 44, 256).
    WriteBlockInfo block{startAddress, std::min(chunk, total), 0};
    unsigned int remaining = total;
    for (unsigned int i = 0; i < parts; ++i) {
        blocks.push_back(block);
        // Uses the length just pushed, so it must run before the length is recomputed. After the
        // last block remaining is 0.
        remaining -= block.length;
        block.address += block.length;
        block.offset += block.length;
        block.length = std::min(chunk, remaining);
    }
    return blocks;
}

bool sendCmd(IUBlazeClient& client, SHARED_SHMMSG_EEP_BASE command, const WriteBlockInfo& block,
             const std::vector<unsigned char>& data)
{
    // The first test keeps the subtraction from wrapping, and comparing with the rest avoids an
    // overflowing offset + length. With 10 bytes of data, a block of 4 from index 8 is refused
    // because only 2 are left.
    if (block.offset > data.size() || block.length > data.size() - block.offset) {
        KX_HW_LOG(error, "sendCmd block of " << block.length << " bytes from index " << block.offset
                                             << " lies outside the " << data.size() << " bytes to write");
        return false;
    }
    // command is a copy, so the caller can pass the same prepared one for every block.
    setAddressAndLength(command, block.address, block.length);
    std::vector<unsigned char> request = toBytes(command);
    const auto first = data.begin() + static_cast<std::ptrdiff_t>(block.offset);
    request.insert(request.end(), first, first + static_cast<std::ptrdiff_t>(block.length));
    return client.Set(kWriteName, kTypeWrite, request);
}

std::vector<unsigned char> evaluateResponse(const std::vector<unsigned char>& reply)
{
    if (reply.empty()) {
        KX_HW_LOG(error, "Got empty response from ublaze for eeprom read!");
        return {};
    }
    // An answer too short for its echo or for its own length field is
    // treated as an empty one: part of a chunk is no use to the image.
    if (reply.size() < kCommandLength) {
        KX_HW_LOG(error, "Got empty response from ublaze for eeprom read! " << reply.size()
                                                                            << " bytes, no length field");
        return {};
    }
    const std::uint32_t length = getU32(reply.data() + kLengthOffset);
    // The size check above keeps this subtraction from wrapping. An answer with 15 bytes behind
    // the echo may claim up to 15; a claim of 16 is refused, and bytes beyond the claimed length
    // are ignored.
    if (length > reply.size() - kCommandLength) {
        KX_HW_LOG(error, "Got empty response from ublaze for eeprom read! " << reply.size()
                                                                            << " bytes, length field " << length);
        return {};
    }
    // No error is logged here, but read() still takes the empty result as a failed chunk.
    if (length == 0) {
        return {};
    }
    KX_HW_LOG(debug, "src/eeprom/BoardEepromAccess:evaluateResponse Got eeprom data length: " << length);
    const auto first = reply.begin() + static_cast<std::ptrdiff_t>(kCommandLength);
    return {first, first + static_cast<std::ptrdiff_t>(length)};
}

BoardEepromAccess::BoardEepromAccess(IUBlazeClient& client, eHWMAJORTYPE majorType, unsigned int minorType,
                                     unsigned int size, unsigned int writeChunk, unsigned int readChunk)
    : m_client(client),
      m_majorType(majorType),
      m_minorType(minorType),
      m_size(size),
      m_writeChunk(writeChunk),
      m_readChunk(readChunk)
{
    // With both chunks above 0, calculateCmdParts cannot throw from read() or write().
    if (writeChunk == 0 || readChunk == 0) {
        throw std::invalid_argument("BoardEepromAccess chunk sizes must not be 0 (write " +
                                    std::to_string(writeChunk) + ", read " + std::to_string(readChunk) + ")");
    }
}

std::vector<std::uint8_t> BoardEepromAccess::read() const
{
    std::vector<std::uint8_t> result;
    result.reserve(m_size);
    // A size of 300 with a read chunk of 128 gives reads of 128, 128 and 44 bytes.
    const unsigned int parts = calculateCmdParts(m_size, m_readChunk);
    unsigned int address = 0;
    unsigned int length = std::min(m_readChunk, m_size);
    for (unsigned int i = 0; i < parts; ++i) {
        const std::vector<unsigned char> chunk = doRead(address, length);
        // Drops the chunks already collected too.
        if (chunk.empty()) {
            KX_HW_LOG(error, "Got empty eeprom content -> clear buffer");
            return {};
        }
        result.insert(result.end(), chunk.begin(), chunk.end());
        // Advances by the requested length, which is right because doRead returns exactly that
        // many bytes or none. address never passes m_size, so the subtraction below cannot wrap.
        address += length;
        length = std::min(m_size - address, m_readChunk);
    }
    return result;
}

std::vector<unsigned char> BoardEepromAccess::doRead(unsigned int address, unsigned int length) const
{
    KX_HW_LOG(debug, "src/eeprom/BoardEepromAccess:doRead read from addr " << address << " " << length << " bytes");
    SHARED_SHMMSG_EEP_BASE command = getEepCmd(m_majorType, m_minorType);
    setAddressAndLength(command, address, length);
    std::vector<unsigned char> reply;
    if (!m_client.Get(kReadName, kTypeRead, toBytes(command), reply)) {
        KX_HW_LOG(error, "Error by reading eeprom! Can not read from ublaze! Return empty buffer...");
        return {};
    }
    std::vector<unsigned char> data = evaluateResponse(reply);
    // A chunk of another length would shift every later byte of the image.
    if (!data.empty() && data.size() != length) {
        KX_HW_LOG(error, "doRead got " << data.size() << " bytes for a read of " << length << " bytes from addr "
                                       << address);
        return {};
    }
    return data;
}

bool BoardEepromAccess::write(const std::vector<std::uint8_t>& data, unsigned int offset)
{
    // Summed in 64 bits: 32 bytes at offset 0xFFFFFFF0 would wrap to 16 in 32 bits and pass the
    // check. Passing it also means data.size() fits the unsigned int cast below.
    const std::uint64_t total = std::uint64_t{data.size()} + offset;
    if (total > m_size) {
        KX_HW_LOG(error, "Buffer size to large " << total << " > " << m_size);
        return false;
    }
    const SHARED_SHMMSG_EEP_BASE command = getEepCmd(m_majorType, m_minorType);
    // Empty data still sends one command, with length 0 and no bytes behind it.
    for (const WriteBlockInfo& block :
         createWriteCommands(static_cast<unsigned int>(data.size()), m_writeChunk, offset)) {
        if (!sendCmd(m_client, command, block, data)) {
            KX_HW_LOG(error, "Error by writing eeprom content");
            return false;
        }
    }
    return true;
}

} // namespace businesslogic::vtx::hw
