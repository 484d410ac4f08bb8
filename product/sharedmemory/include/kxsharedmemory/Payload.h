#pragma once

// The 1,024-byte message that crosses the link with the MicroBlaze in both
// directions: a 9-byte header and 1,015 data bytes, packed, little-endian.
// Messages are only ever copied byte for byte into these records (never cast
// from ring memory), so the layout below is the whole contract.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <type_traits>

static_assert(std::endian::native == std::endian::little,
              "the message records are little-endian and are copied byte for byte");

#pragma pack(push, 1)

/// Header of every message.
struct SHARED_SHMMSG_MSGHEADER
{
    /// Channel of a command: 4 the driver's machine channel, 5 its debug
    /// channel, 0 the tester.
    std::uint8_t channelNr;
    /// Message number; a command carries the connection's number.
    std::uint16_t msgCnt;
    /// Number of this part, from 1.
    std::uint8_t msgPart;
    /// Number of parts of the whole message.
    std::uint8_t msgPartSum;
    /// Commands: 0 text, else the binary kind. Process values: 1 ADC, 2 GPIO,
    /// 3 register, 4 none registered, 5 status records, 6 log text.
    std::uint16_t dataType;
    /// Valid bytes in the data, at most kPayloadDataLength.
    std::uint16_t dataSize;
};

#pragma pack(pop)

static_assert(sizeof(SHARED_SHMMSG_MSGHEADER) == 9);

/// Writes the header's fields one per line, labelled, in decimal; flushes.
std::ostream& operator<<(std::ostream& os, const SHARED_SHMMSG_MSGHEADER& header);

namespace kxsharedmemory {

inline constexpr std::size_t kPayloadLength = 1024;
inline constexpr std::size_t kPayloadDataLength = kPayloadLength - sizeof(SHARED_SHMMSG_MSGHEADER);
/// The longest command text: the framing adds "\r\n".
inline constexpr std::size_t kMaxCommandTextLength = kPayloadDataLength - 2;

/// A message as it lies in a ring buffer.
using PayloadBytes = std::array<unsigned char, kPayloadLength>;

#pragma pack(push, 1)

/// One message: the header, then the data. Value-initialise it (Payload{})
/// to start all zero.
struct Payload : SHARED_SHMMSG_MSGHEADER
{
    std::array<unsigned char, kPayloadDataLength> data;

    /// verbose false: the first dataSize data bytes as characters. verbose
    /// true: the header's text form, a line feed, "Payload Data:\n  '", the
    /// same characters and "'". Throws std::out_of_range when dataSize
    /// exceeds the data.
    std::string str(bool verbose) const;
    /// Each of the first dataSize data bytes as two lower-case hexadecimal
    /// digits and one space. Throws std::out_of_range as str does.
    std::string hex() const;
};

#pragma pack(pop)

static_assert(sizeof(Payload) == kPayloadLength);
static_assert(std::is_trivially_copyable_v<Payload>);

/// The message held by a received or ring buffer.
Payload toPayload(const PayloadBytes& bytes);
/// The bytes of a message, as they go into a ring buffer.
PayloadBytes toBytes(const Payload& payload);

/// Writes str(false).
std::ostream& operator<<(std::ostream& os, const Payload& payload);

namespace payloadcreator {

/// A one-part message of `dataType` on `channelNr` carrying the low 16 bits
/// of `msgCnt` and a copy of `dataLength` bytes at `data` (may be null when
/// `dataLength` is 0); the data bytes behind them are zero.
/// Throws std::invalid_argument "content with dataLength > one packet not
/// supported atm!" when `dataLength` exceeds kPayloadDataLength, and
/// std::invalid_argument naming the field when `data` is null with a length,
/// `channelNr` exceeds 255 or `dataType` exceeds 65535.
Payload create(unsigned int dataType, const void* data, unsigned int dataLength, unsigned int msgCnt,
               unsigned int channelNr);

/// A text command: `text` and "\r\n" as a type-0 message. A text longer than
/// kMaxCommandTextLength throws as above.
Payload create(const std::string& text, unsigned int msgCnt, unsigned int channelNr);

} // namespace payloadcreator

} // namespace kxsharedmemory
