/*
 * Builds messages of one packet for the shared memory rings, converts them to and from raw bytes,
 * and renders them for logs. Both create functions end in the same checked path, the text one
 * after adding its line ending, so a message built here has a dataSize within the data area.
 * toPayload copies whatever bytes it is given, so a received dataSize is first checked when str or
 * hex reads the data. Those two, and the stream output built on str, can therefore throw on a
 * received message.
 */
#include "kxsharedmemory/Payload.h"

#include <cstring>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace {

/// The valid data bytes of a message; a received dataSize beyond the data
/// is refused rather than read past the message.
std::size_t validLength(const kxsharedmemory::Payload& payload)
{
    if (payload.dataSize > kxsharedmemory::kPayloadDataLength) {
        throw std::out_of_range("dataSize " + std::to_string(payload.dataSize) + " is beyond the " +
                                std::to_string(kxsharedmemory::kPayloadDataLength) + " data bytes");
    }
    return payload.dataSize;
}

} // namespace

std::ostream& operator<<(std::ostream& os, const SHARED_SHMMSG_MSGHEADER& header)
{
    // The braces widen each field to unsigned: a one-byte field such as channelNr would otherwise
    // print as a character, 65 as "A". std::dec undoes a hex setting left on the stream by the
    // caller.
    os << std::dec << "SHMMSG_MSGHEADER (Payload header):\n"
       << "  Channel Nr:   " << unsigned{header.channelNr} << '\n'
       << "  Msg Cnt:      " << unsigned{header.msgCnt} << '\n'
       << "  Msg Part:     " << unsigned{header.msgPart} << '\n'
       << "  Msg Part Sum: " << unsigned{header.msgPartSum} << '\n'
       << "  Data Type:    " << unsigned{header.dataType} << '\n'
       << "  Data Size:    " << unsigned{header.dataSize} << '\n'
       << std::flush;
    return os;
}

namespace kxsharedmemory {

std::string Payload::str(bool verbose) const
{
    // The explicit length keeps zero bytes inside the data, where a plain C string would end at
    // the first one.
    const std::string text(reinterpret_cast<const char*>(data.data()), validLength(*this)); // bytes as characters
    if (!verbose) {
        return text;
    }
    std::ostringstream os;
    // The cast picks the header's operator<<; without it the Payload overload would print the text
    // a second time.
    os << static_cast<const SHARED_SHMMSG_MSGHEADER&>(*this) << '\n' << "Payload Data:\n  '" << text << "'";
    return os.str();
}

std::string Payload::hex() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    const std::size_t length = validLength(*this);
    std::string text;
    // Three characters per byte, the last a space: bytes 0x0a 0xff give "0a ff " with a trailing
    // space.
    text.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0f];
        text += ' ';
    }
    return text;
}

Payload toPayload(const PayloadBytes& bytes)
{
    Payload payload;
    std::memcpy(&payload, bytes.data(), sizeof(payload));
    return payload;
}

PayloadBytes toBytes(const Payload& payload)
{
    PayloadBytes bytes;
    std::memcpy(bytes.data(), &payload, sizeof(payload));
    return bytes;
}

std::ostream& operator<<(std::ostream& os, const Payload& payload)
{
    return os << payload.str(false);
}

namespace payloadcreator {

Payload create(unsigned int dataType, const void* data, unsigned int dataLength, unsigned int msgCnt,
               unsigned int channelNr)
{
    if (dataLength > kPayloadDataLength) {
        throw std::invalid_argument("content with dataLength > one packet not supported atm!");
    }
    // Wider values would be cut silently and land on another channel or kind.
    if (channelNr > std::numeric_limits<std::uint8_t>::max()) {
        throw std::invalid_argument("channelNr " + std::to_string(channelNr) + " does not fit into one byte");
    }
    if (dataType > std::numeric_limits<std::uint16_t>::max()) {
        throw std::invalid_argument("dataType " + std::to_string(dataType) + " does not fit into 16 bits");
    }
    if (data == nullptr && dataLength != 0) {
        throw std::invalid_argument("no data for dataLength " + std::to_string(dataLength));
    }
    // Zeroed first, so the bytes behind dataLength are 0 in the message and not leftovers from the
    // stack.
    Payload payload{};
    payload.dataSize = static_cast<std::uint16_t>(dataLength);
    payload.channelNr = static_cast<std::uint8_t>(channelNr);
    payload.dataType = static_cast<std::uint16_t>(dataType);
    payload.msgPart = 1;
    // The counter wraps where channelNr and dataType are refused: 65,537 becomes 1.
    payload.msgCnt = static_cast<std::uint16_t>(msgCnt & 0xffffu); // numbers stay below 65,536 anyway
    payload.msgPartSum = 1;
    // data may be null when dataLength is 0, and memcpy must not be given a null pointer even for
    // no bytes.
    if (dataLength != 0) {
        std::memcpy(payload.data.data(), data, dataLength);
    }
    return payload;
}

Payload create(const std::string& text, unsigned int msgCnt, unsigned int channelNr)
{
    if (text.size() > kMaxCommandTextLength) {
        throw std::invalid_argument("content with dataLength > one packet not supported atm!");
    }
    // The line ending counts towards dataSize and the string's closing zero does not: "ab" is sent
    // as 4 bytes with data type 0.
    const std::string framed = text + "\r\n";
    return create(0, framed.data(), static_cast<unsigned int>(framed.size()), msgCnt, channelNr);
}

} // namespace payloadcreator

} // namespace kxsharedmemory
