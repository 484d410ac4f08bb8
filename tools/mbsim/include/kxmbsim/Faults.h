#pragma once

// Faults the engine can inject, and the answers a test can put in place of
// the engine's own. Each fault kind changes the bytes on the wire in one
// way; the kinds, their names and what they touch are one table
// (faultKinds()).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kxmbsim/Types.h"

namespace kxmbsim {

enum class FaultKind
{
    // Acknowledgements of commands (any channel but debug).
    NoAck,       ///< no acknowledgement at all
    WrongMsgCnt, ///< msgCnt = value, default the command's + 1
    DelayAck,    ///< acknowledgement `delay` later on the engine's clock
    SplitParts,  ///< parts cut at `offsets` (bytes of the answer data)
                // Text answers.
    BadChecksum,          ///< checksum off by one bit
    MissingChecksum,      ///< "OK words\r\n", no checksum
    ChecksumWithoutBlank, ///< CRC over the payload without its trailing blank
    ChecksumHexPrefix,    ///< checksum written with "0x" in front
    NotOk,                ///< first word `words[0]`, default "NOK"; checksum right
    EmptyText,            ///< a text answer with no data bytes
    ExtraWords,           ///< `words` appended to the payload; checksum right
                // Binary answers.
    BinaryNoData,     ///< a binary answer with no data bytes
    ResultBitZero,    ///< result byte 0 for the addressed module(s)
    EepromShortReply, ///< read answer `value` (default 1) bytes shorter than its length field
    HwStateFailure,   ///< hardware-state answer with no data bytes
    HwStateShort,     ///< hardware-state answer of only `value` (default 20) bytes
                  // Process-value records (data types 1-3) and log text.
    PvInvalidChannel, ///< valid byte 0 in entry `value` (default 0)
    PvSmallMaxChNum,  ///< maxChNum = `value` (default the entry count - 1)
    PvUnknownKey,     ///< hwMinor = `value` (default 0xEE)
    PvDataType,       ///< the message's data type = `value` (default 4; 7 is unknown to the link)
    LogTextOversize,  ///< first part's dataSize = `value` (default 1,016)
                     // Transistor-state reports (data type 5).
    TransistorMissing,     ///< the report is not sent
    TransistorLate,        ///< the report `delay` later
    TransistorOkContinues, ///< results 1 "ok_continues"
    TransistorRunning,     ///< currState 1 "running"
};

/// What a fault kind applies to.
enum class FaultScope
{
    AnyAnswer,      ///< every acknowledgement
    TextAnswer,     ///< answers to text commands (data type 0)
    BinaryAnswer,   ///< answers to binary commands
    HwAccessAnswer, ///< answers of data types 1, 2 and 4 (they echo a header)
    EepromReadAnswer,
    HwStateAnswer,
    ProcessValue,
    LogText,
    TransistorReport,
};

struct FaultKindInfo
{
    FaultKind kind;
    /// The name in scenario files and on the control socket.
    const char* name;
    FaultScope scope;
};

/// Every fault kind, in declaration order.
const std::vector<FaultKindInfo>& faultKinds();
const FaultKindInfo& faultKindInfo(FaultKind kind);
/// The kind of a name of faultKinds(); nothing for any other text.
std::optional<FaultKind> faultKindFromName(std::string_view name);

/// Matches boards: an empty field matches anything. For commands it is
/// compared with the header's bytes 0 and 1 and each addressed module; for
/// process values and reports with the emitting board.
struct BoardMatch
{
    std::optional<unsigned> major;
    std::optional<unsigned> hwType;
    std::optional<unsigned> bus;
    std::optional<unsigned> module;

    static BoardMatch of(const BoardSlot& slot) { return {slot.major, std::nullopt, slot.bus, slot.module}; }

    friend bool operator==(const BoardMatch&, const BoardMatch&) = default;
};

/// One injected fault. The filters select what it applies to (all empty:
/// the next thing in its scope); a one-shot fault is used up by `times`
/// matches, a persistent one never. Of several faults of one kind that
/// match, the oldest is used; faults of different kinds combine.
struct Fault
{
    FaultKind kind = FaultKind::NoAck;

    /// Text commands: the command number. A fault with a number matches
    /// only text commands.
    std::optional<unsigned> command;
    /// The command's data type, or the process-value record's.
    std::optional<unsigned> dataType;
    std::optional<BoardMatch> board;
    /// Process values: the name of the model's channel table.
    std::optional<std::string> table;
    /// Transistor reports: the transistor number.
    std::optional<unsigned> transistor;

    bool persistent = false;
    unsigned times = 1;

    std::chrono::milliseconds delay{0};
    std::vector<std::size_t> offsets;
    std::vector<std::string> words;
    std::optional<unsigned> value;
};

/// An answer that replaces the engine's own for the commands it matches,
/// for as long as it is set. Exactly one of the three answer forms is set.
struct AnswerOverride
{
    /// Text commands: the command number.
    std::optional<unsigned> command;
    std::optional<unsigned> dataType;
    std::optional<BoardMatch> board;

    /// Text answer "OK" + " " + each word, checksummed by the engine.
    std::optional<std::vector<std::string>> words;
    /// Text answer payload as given ("OK 12  7", "ERR 3"), checksummed.
    std::optional<std::string> payload;
    /// Answer data as given, sent in as many parts as it needs.
    std::optional<std::vector<std::uint8_t>> bytes;
};

/// Scripted answer on the debug channel: a debug text equal to `text` is
/// answered with one message part per element of `parts`, as given (no
/// checksum).
struct DebugScript
{
    std::string text;
    std::vector<std::string> parts;
};

} // namespace kxmbsim
