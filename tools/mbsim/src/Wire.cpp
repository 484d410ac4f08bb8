/*
 * Turns the bytes of the link into structs and back. Outgoing data is cut into parts by frame(),
 * and message() puts each part behind a 9-byte header in a payload that starts as zeros. Incoming
 * messages are taken apart by readHeader() and dataOf(), and the command parsers work on the data
 * so gained. The record builders write at fixed offsets into a buffer filled with zeros, so every
 * byte they leave alone goes out as zero. No function keeps state between calls.
 */
#include "Wire.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "businesslogic/vtx/Crc32.h"
#include "kxmbsim/Bytes.h"
#include "tarvel/system/Exception.h"

namespace kxmbsim::wire {

namespace {

// Part number and part count take one byte each in the header, so 255 is the highest count they
// can carry.
constexpr std::size_t kMaxParts = 255;

// Splits at every blank: two blanks in a row give an empty word, as the
// driver splits its answers.
std::vector<std::string> splitAtBlanks(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    while (true) {
        const auto blank = text.find(' ', start);
        // At the last word blank is npos, and npos - start is a huge count that substr cuts to the
        // rest of the text. Even an empty text gives one empty word, so a caller may use front()
        // without a check.
        words.emplace_back(text.substr(start, blank - start));
        if (blank == std::string_view::npos) {
            return words;
        }
        start = blank + 1;
    }
}

} // namespace

std::optional<unsigned> decimal(std::string_view text)
{
    unsigned value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first foreign character and still reports success, so only the test
    // of ptr rejects "12x". It accepts neither sign nor leading blank, and a number too large for
    // unsigned sets ec. Leading zeros pass: "007" gives 7.
    if (text.empty() || ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// Takes the fields as they stand, without checking them against each other; dataOf() limits
// dataSize.
MessageHeader readHeader(const kxsharedmemory::PayloadBytes& message)
{
    const std::span<const std::uint8_t> bytes(message.data(), kMessageHeaderLength);
    MessageHeader header;
    header.channel = bytes::u8(bytes, 0);
    header.msgCnt = bytes::u16(bytes, 1);
    header.part = bytes::u8(bytes, 3);
    header.partSum = bytes::u8(bytes, 4);
    header.dataType = bytes::u16(bytes, 5);
    header.dataSize = bytes::u16(bytes, 7);
    return header;
}

std::span<const std::uint8_t> dataOf(const kxsharedmemory::PayloadBytes& message)
{
    const unsigned size = readHeader(message).dataSize;
    // The span points into `message` and is valid only as long as that payload lives. A header
    // claiming 2000 bytes yields 1015, which keeps the view inside the payload.
    return {message.data() + kMessageHeaderLength, std::min<std::size_t>(size, kDataLength)};
}

kxsharedmemory::PayloadBytes message(const MessageHeader& header, std::span<const std::uint8_t> data)
{
    if (data.size() > kDataLength) {
        TARVEL_THROW(tarvel::system::LogicError, "a message holds " + std::to_string(kDataLength) +
                                                     " data bytes, not " + std::to_string(data.size()));
    }
    std::vector<std::uint8_t> head;
    bytes::putU8(head, 0, header.channel);
    // A counter may run past 16 bits; 65536 goes out as 0.
    bytes::putU16(head, 1, header.msgCnt & kMsgCntMask);
    bytes::putU8(head, 3, header.part);
    bytes::putU8(head, 4, header.partSum);
    bytes::putU16(head, 5, header.dataType);
    bytes::putU16(head, 7, header.dataSize);
    kxsharedmemory::PayloadBytes result{};
    std::copy(head.begin(), head.end(), result.begin());
    std::copy(data.begin(), data.end(), result.begin() + kMessageHeaderLength);
    return result;
}

std::vector<kxsharedmemory::PayloadBytes> frame(unsigned channel, unsigned msgCnt, unsigned dataType,
                                                std::span<const std::uint8_t> data,
                                                const std::vector<std::size_t>& cuts)
{
    // Part i covers the data from bounds[i] up to, but not including, bounds[i + 1].
    std::vector<std::size_t> bounds{0};
    std::vector<std::size_t> inside;
    for (const auto cut : cuts) {
        // A cut at 0 or at the end would make an empty part, and one beyond the end would reach
        // outside the data.
        if (cut > 0 && cut < data.size()) {
            inside.push_back(cut);
        }
    }
    std::sort(inside.begin(), inside.end());
    inside.erase(std::unique(inside.begin(), inside.end()), inside.end());
    // The end of the data closes the last part. Without data this gives the bounds 0 and 0, hence
    // one empty part rather than no message.
    inside.push_back(data.size());
    for (const auto end : inside) {
        // 2000 bytes with a cut at 1500 get the bounds 0, 1015, 1500 and 2000, so three parts. The
        // comparison is strict: a piece of exactly 1015 bytes stays whole and no empty part
        // follows it.
        while (end - bounds.back() > kDataLength) {
            bounds.push_back(bounds.back() + kDataLength);
        }
        bounds.push_back(end);
    }
    const std::size_t parts = bounds.size() - 1;
    if (parts > kMaxParts) {
        TARVEL_THROW(tarvel::system::LogicError, std::to_string(data.size()) + " bytes need " + std::to_string(parts) +
                                                     " parts; a message has at most " + std::to_string(kMaxParts));
    }
    std::vector<kxsharedmemory::PayloadBytes> messages;
    for (std::size_t i = 0; i < parts; ++i) {
        const auto piece = data.subspan(bounds[i], bounds[i + 1] - bounds[i]);
        MessageHeader header;
        header.channel = channel;
        header.msgCnt = msgCnt;
        header.part = static_cast<unsigned>(i + 1);
        header.partSum = static_cast<unsigned>(parts);
        header.dataType = dataType;
        header.dataSize = static_cast<unsigned>(piece.size());
        messages.push_back(message(header, piece));
    }
    return messages;
}

unsigned checksum(std::string_view text)
{
    return businesslogic::vtx::crc32(reinterpret_cast<const unsigned char*>(text.data()), // bytes of the text
                                     static_cast<unsigned>(text.size()));
}

std::string hex(unsigned value)
{
    char buffer[16];
    const int length = std::snprintf(buffer, sizeof buffer, "%x", value);
    return std::string(buffer, static_cast<std::size_t>(length));
}

CommandText parseCommandText(std::span<const std::uint8_t> data)
{
    CommandText parsed;
    parsed.text.assign(data.begin(), data.end());
    // The line end is removed before splitting, or it would stick to the last argument.
    if (parsed.text.size() >= 2 && parsed.text.compare(parsed.text.size() - 2, 2, "\r\n") == 0) {
        parsed.text.resize(parsed.text.size() - 2);
        parsed.lineEnd = true;
    }
    if (!parsed.lineEnd || parsed.text.empty() || parsed.text[0] != '#') {
        return parsed;
    }
    std::vector<std::string> words = splitAtBlanks(std::string_view(parsed.text).substr(1));
    // "#44 1 2 2" gives number 44 and the arguments "1", "2", "2". In "# 44" the first word is
    // empty, so there is no number, and the arguments are left empty too.
    parsed.number = decimal(words.front());
    if (parsed.number) {
        parsed.args.assign(words.begin() + 1, words.end());
    }
    return parsed;
}

std::optional<CommandHeader> readCommandHeader(std::span<const std::uint8_t> data)
{
    // Only a minimum: longer commands pass, and header.length is not compared with the bytes that
    // follow.
    if (data.size() < kCommandHeaderLength) {
        return std::nullopt;
    }
    CommandHeader header;
    header.hwMajor = bytes::u8(data, 0);
    header.hwMinor = bytes::u8(data, 1);
    std::copy_n(data.begin() + kDestinationOffset, 16, header.destination.begin());
    std::copy_n(data.begin() + kResultOffset, 16, header.result.begin());
    header.flags = bytes::u8(data, 34);
    header.length = bytes::u16(data, kLengthOffset);
    return header;
}

// Each entry begins with a valid byte; behind it come 2 + 4 bytes for type 1, one for type 2 and 4
// for type 3.
std::size_t entrySize(unsigned dataType)
{
    switch (dataType) {
    case 1:
        return 7;
    case 2:
        return 2;
    case 3:
        return 5;
    default:
        TARVEL_THROW(tarvel::system::LogicError,
                     "process-value records are of data type 1, 2 or 3, not " + std::to_string(dataType));
    }
}

std::vector<std::uint8_t> measRecord(const MeasRecordFields& fields, const std::vector<ChannelValue>& values)
{
    // Throws for any type but 1 to 3, so the default branch of the switch below sees type 3 only.
    const std::size_t entry = entrySize(fields.dataType);
    std::vector<std::uint8_t> record(kMeasHeaderLength + entry * values.size() + kMeasTrailerLength, 0);
    bytes::putU8(record, 0, fields.hwMajor);
    bytes::putU8(record, 1, fields.hwMinor);
    bytes::putU8(record, 2, fields.port);
    bytes::putU8(record, 3, fields.addr);
    bytes::putU16(record, 4, fields.maxChNum);
    bytes::putU32(record, 6, fields.timestamp);
    bytes::putU32(record, 10, fields.tickCnt);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // With 7-byte entries, entry 2 starts at 14 + 2 * 7 = 28.
        const std::size_t at = kMeasHeaderLength + entry * i;
        const ChannelValue& value = values[i];
        bytes::putU8(record, at, value.valid ? 1 : 0);
        switch (fields.dataType) {
        case 1:
            bytes::putU16(record, at + 1, value.raw);
            bytes::putF32(record, at + 3, static_cast<float>(value.value));
            break;
        case 2:
            bytes::putU8(record, at + 1, value.value != 0.0 ? 1 : 0);
            break;
        default: {
            // Registers are whole numbers; out-of-range values are clamped
            // rather than wrapped so a mistake in a test stays visible.
            const double clamped = std::clamp(std::round(value.value), 0.0, 4294967295.0);
            // 2.5 is stored as 3, -1 as 0 and 5e9 as 4294967295. Converting a double outside the
            // range of the target would be undefined, so the clamp has to come first.
            bytes::putU32(record, at + 1, static_cast<std::uint32_t>(clamped));
            break;
        }
        }
    }
    return record;
}

std::vector<std::uint8_t> transistorReport(unsigned hwMajor, unsigned hwMinor, unsigned port, unsigned addr,
                                           unsigned transistor, const TransistorReportSpec& spec)
{
    std::vector<std::uint8_t> report(kTransistorReportLength, 0);
    bytes::putU8(report, 0, hwMajor);
    bytes::putU8(report, 1, hwMinor);
    bytes::putU8(report, 2, port);
    bytes::putU8(report, 3, addr);
    bytes::putU8(report, 12, transistor);
    bytes::putU8(report, 13, spec.set);
    bytes::putU32(report, 14, spec.opMode);
    bytes::putU32(report, 18, spec.currState);
    bytes::putU32(report, 22, spec.results);
    for (std::size_t i = 0; i < spec.addVals.size(); ++i) {
        // The values follow the results word directly, at 26, 30 and so on.
        bytes::putF32(report, 26 + 4 * i, spec.addVals[i]);
    }
    return report;
}

} // namespace kxmbsim::wire
