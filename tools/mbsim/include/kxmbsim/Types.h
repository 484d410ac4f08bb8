#pragma once

// The simulator's vocabulary: where a board sits, one process-value channel,
// a transistor-state report to emit and one served command as the command
// log keeps it. Plain data; no locking of their own.

#include <array>
#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kxmbsim {

/// Board classes as the command and process-value headers carry them in
/// byte 0.
inline constexpr unsigned kMajorAcb = 1;
inline constexpr unsigned kMajorPab = 2;
inline constexpr unsigned kMajorAmp = 3;
inline constexpr unsigned kMajorPd = 4;

/// The place of a board: its class and its bus and module. Ordered by class,
/// then bus, then module, which is also the order in which the engine emits
/// process values.
///
/// Valid places: the ACB at 0.0; a PAB on bus 0 or 1, module 0; an amplifier
/// module on bus 0-3, module 0-3; a power detector on bus 0 or 1, module 0
/// or 1.
struct BoardSlot
{
    unsigned major = 0;
    unsigned bus = 0;
    unsigned module = 0;

    static BoardSlot acb() { return {kMajorAcb, 0, 0}; }
    static BoardSlot pab(unsigned bus) { return {kMajorPab, bus, 0}; }
    static BoardSlot amp(unsigned bus, unsigned module) { return {kMajorAmp, bus, module}; }
    static BoardSlot pd(unsigned bus, unsigned module) { return {kMajorPd, bus, module}; }

    friend auto operator<=>(const BoardSlot&, const BoardSlot&) = default;
};

/// "acb", "pab 1", "amp 1.2", "pd 0.1"; another class as "board 7 1.2".
std::string toString(const BoardSlot& slot);
/// The text form above back (the class names only). Throws
/// tarvel::system::LogicError naming the text when it is not one, or when
/// the place does not exist (validateSlot).
BoardSlot parseSlot(std::string_view text);
/// Throws tarvel::system::LogicError naming the slot when it is not one of
/// the valid places.
void validateSlot(const BoardSlot& slot);
/// Offset of the slot's two bytes in the 46-byte hardware-state answer.
std::size_t hwStateOffset(const BoardSlot& slot);

/// One process-value channel. ADC channels carry `value` as a float and
/// `raw` as their 16-bit reading; GPIO channels send 1 for a non-zero
/// value; register channels send `value` as an unsigned 32-bit number.
/// Models deliver amperes and volts: the driver scales them itself.
struct ChannelValue
{
    double value = 0.0;
    std::uint16_t raw = 0;
    bool valid = true;

    friend bool operator==(const ChannelValue&, const ChannelValue&) = default;
};

/// Data types of process-value messages.
inline constexpr unsigned kPvAdc = 1;
inline constexpr unsigned kPvGpio = 2;
inline constexpr unsigned kPvRegister = 3;
inline constexpr unsigned kPvStatus = 5;
inline constexpr unsigned kPvLogText = 6;

/// Transistor-state reports (data type 5) of a main amplifier: one 42-byte
/// message per transistor, in list order.
struct TransistorReportSpec
{
    std::vector<unsigned> transistors;
    unsigned set = 0;
    /// Operating-mode code (1 protect, 4 static, 9 hold, 11 calibration ...).
    unsigned opMode = 0;
    /// 0 undefined, 1 running, 2 finished_and_continues, 3 finished.
    unsigned currState = 3;
    /// 0 undefined, 1 ok_continues, 2 ok.
    unsigned results = 2;
    std::array<float, 3> addVals{};
    /// After the acknowledgement of the command that caused them (if any),
    /// this much later on the engine's clock.
    std::chrono::milliseconds delay{0};
};

/// One module of the 4 x 4 matrices of a command header.
struct ModuleAddress
{
    unsigned bus = 0;
    unsigned module = 0;

    friend auto operator<=>(const ModuleAddress&, const ModuleAddress&) = default;
};

/// The 37-byte header of a binary command to the boards, decoded.
struct CommandHeader
{
    unsigned hwMajor = 0;
    unsigned hwMinor = 0;
    /// Bytes 2-17 and 18-33 as received.
    std::array<std::uint8_t, 16> destination{};
    std::array<std::uint8_t, 16> result{};
    unsigned flags = 0;
    /// Bytes 35-36.
    unsigned length = 0;

    /// The modules whose destination byte is not 0, bus-major.
    std::vector<ModuleAddress> destinations() const;
};

/// One command as the engine received and decoded it.
struct LoggedCommand
{
    /// Position in the log, from 0.
    std::size_t index = 0;
    unsigned channel = 0;
    unsigned msgCnt = 0;
    unsigned msgPart = 0;
    unsigned msgPartSum = 0;
    unsigned dataType = 0;
    /// The header's field, also when it exceeds the data.
    unsigned dataSize = 0;
    /// The data bytes (dataSize of them, at most the 1,015 a message holds).
    std::vector<std::uint8_t> data;

    /// Text commands (data type 0) and debug text: the text without its
    /// final "\r\n".
    std::string text;
    /// "#<number> ..." commands: the number and the blank-separated
    /// arguments (two blanks give an empty argument). Nothing for text
    /// that is not of that form.
    std::optional<unsigned> number;
    std::vector<std::string> args;

    /// Binary commands of data types 1, 2 and 4 with at least 37 bytes.
    std::optional<CommandHeader> header;
    /// The bytes behind the 37-byte header.
    std::vector<std::uint8_t> body;
    /// EEPROM commands (data types 1 and 2) with at least 45 bytes.
    std::optional<std::uint32_t> eepromAddress;
    std::optional<std::uint32_t> eepromLength;

    /// Why the engine did not serve it as asked ("no board at amp 1.2",
    /// "unknown command 250"); empty when it did.
    std::string note;
};

} // namespace kxmbsim
