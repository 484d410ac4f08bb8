#pragma once

// The simulator's own reading and writing of the bytes on the link, written
// from the message, command and record layouts alone (not with the
// driver's packers), so that a layout read differently on either side shows
// up as a disagreement in the tests.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kxmbsim/Types.h"
#include "kxsharedmemory/Payload.h"

namespace kxmbsim::wire {

inline constexpr std::size_t kMessageLength = 1024;
inline constexpr std::size_t kMessageHeaderLength = 9;
inline constexpr std::size_t kDataLength = kMessageLength - kMessageHeaderLength;
inline constexpr std::size_t kCommandHeaderLength = 37;
inline constexpr std::size_t kEepromCommandLength = 45;
inline constexpr std::size_t kHwStateLength = 46;
inline constexpr std::size_t kMeasHeaderLength = 14;
inline constexpr std::size_t kMeasTrailerLength = 4;
inline constexpr std::size_t kTransistorReportLength = 42;
/// Message numbers are 16 bits wide on the wire.
inline constexpr unsigned kMsgCntMask = 0xffff;

/// Fields of bytes 0-8 of a message.
struct MessageHeader
{
    unsigned channel = 0;
    unsigned msgCnt = 0;
    unsigned part = 1;
    unsigned partSum = 1;
    unsigned dataType = 0;
    unsigned dataSize = 0;
};

MessageHeader readHeader(const kxsharedmemory::PayloadBytes& message);
/// The message's data: dataSize bytes, at most the 1,015 it holds.
std::span<const std::uint8_t> dataOf(const kxsharedmemory::PayloadBytes& message);
/// One message with `header` (dataSize as given, also beyond the data) and
/// `data` (at most 1,015 bytes), zeros behind it.
kxsharedmemory::PayloadBytes message(const MessageHeader& header, std::span<const std::uint8_t> data);

/// `data` as the parts of one message: cut at each offset of `cuts` inside
/// the data, and every piece longer than 1,015 bytes into pieces of 1,015;
/// part numbers from 1, each part carrying the count. No data: one part
/// with dataSize 0. Throws tarvel::system::LogicError beyond 255 parts.
std::vector<kxsharedmemory::PayloadBytes> frame(unsigned channel, unsigned msgCnt, unsigned dataType,
                                                std::span<const std::uint8_t> data,
                                                const std::vector<std::size_t>& cuts = {});

/// A decimal number without sign or blanks, as the command texts write
/// them; nothing for anything else.
std::optional<unsigned> decimal(std::string_view text);

/// CRC-32 of the text as the checksum of text answers uses it.
unsigned checksum(std::string_view text);
/// Lower-case hexadecimal without leading zeros.
std::string hex(unsigned value);

/// A text command taken apart: "#<number>[ <arg>]*\r\n".
struct CommandText
{
    /// Without the final "\r\n".
    std::string text;
    bool lineEnd = false;
    std::optional<unsigned> number;
    std::vector<std::string> args;
};
CommandText parseCommandText(std::span<const std::uint8_t> data);

/// Bytes 0-36 of a binary command; nothing when it is shorter.
std::optional<CommandHeader> readCommandHeader(std::span<const std::uint8_t> data);
/// Index of a module in the 4 x 4 matrices.
inline std::size_t matrixIndex(const ModuleAddress& module)
{
    return 4 * module.bus + module.module;
}
inline constexpr std::size_t kDestinationOffset = 2;
inline constexpr std::size_t kResultOffset = 18;
inline constexpr std::size_t kLengthOffset = 35;
inline constexpr std::size_t kEepromAddressOffset = 37;
inline constexpr std::size_t kEepromLengthOffset = 41;

/// A process-value record of data type 1 (7-byte ADC entries), 2 (2-byte
/// GPIO entries) or 3 (5-byte register entries): the 14-byte header, one
/// entry per value, 4 zero bytes.
struct MeasRecordFields
{
    unsigned dataType = 1;
    unsigned hwMajor = 0;
    unsigned hwMinor = 0;
    unsigned port = 0;
    unsigned addr = 0;
    unsigned maxChNum = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t tickCnt = 0;
};
std::vector<std::uint8_t> measRecord(const MeasRecordFields& fields, const std::vector<ChannelValue>& values);
/// Bytes per entry of a record data type; throws tarvel::system::LogicError
/// for another type.
std::size_t entrySize(unsigned dataType);

/// One 42-byte transistor-state report: bytes 0-3 class, type, bus, module;
/// 4-11 zero; the current-adjust record at 12; 4 zero bytes.
std::vector<std::uint8_t> transistorReport(unsigned hwMajor, unsigned hwMinor, unsigned port, unsigned addr,
                                           unsigned transistor, const TransistorReportSpec& spec);

} // namespace kxmbsim::wire
