/*
 * Builds and reads raw message bytes for tests, independently of the library's own packing. Field
 * values go through messageBytes into a zero-filled array with a 9-byte header followed by data,
 * and the le helpers read little-endian numbers back from such bytes.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kxsharedmemory::test {

/// A 1,024-byte message laid out from the format alone (offsets written out
/// here, not taken from the library's records).
struct MessageFields
{
    unsigned channelNr = 0;
    unsigned msgCnt = 0;
    unsigned msgPart = 1;
    unsigned msgPartSum = 1;
    unsigned dataType = 0;
    unsigned dataSize = 0;
};

// Low byte first, higher bits dropped: 0x1ABCD is stored as CD AB. The offset must be at most
// 1022.
inline void putLe16(std::array<unsigned char, 1024>& bytes, std::size_t offset, unsigned value)
{
    bytes[offset] = static_cast<unsigned char>(value & 0xff);
    bytes[offset + 1] = static_cast<unsigned char>((value >> 8) & 0xff);
}

inline std::array<unsigned char, 1024> messageBytes(const MessageFields& fields, const std::vector<unsigned char>& data)
{
    std::array<unsigned char, 1024> bytes{};
    bytes[0] = static_cast<unsigned char>(fields.channelNr);
    putLe16(bytes, 1, fields.msgCnt);
    bytes[3] = static_cast<unsigned char>(fields.msgPart);
    bytes[4] = static_cast<unsigned char>(fields.msgPartSum);
    putLe16(bytes, 5, fields.dataType);
    putLe16(bytes, 7, fields.dataSize);
    // Data beyond 1,015 bytes (1,024 less the header) is cut off, while dataSize stays as given,
    // so a test can build a message whose size field disagrees with its content.
    for (std::size_t i = 0; i < data.size() && 9 + i < bytes.size(); ++i) {
        bytes[9 + i] = data[i];
    }
    return bytes;
}

/// A message whose data is `text`, dataSize its length.
inline std::array<unsigned char, 1024> textMessage(unsigned dataType, const std::string& text, unsigned part = 1,
                                                   unsigned partSum = 1)
{
    MessageFields fields;
    fields.dataType = dataType;
    fields.dataSize = static_cast<unsigned>(text.size());
    fields.msgPart = part;
    fields.msgPartSum = partSum;
    return messageBytes(fields, {text.begin(), text.end()});
}

inline unsigned le16(const unsigned char* at)
{
    return at[0] | (at[1] << 8);
}

// Each byte is widened before shifting, because a top byte of 0x80 or more shifted by 24 would not
// fit a signed int.
inline std::uint32_t le32(const unsigned char* at)
{
    return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[3]} << 24);
}

} // namespace kxsharedmemory::test
