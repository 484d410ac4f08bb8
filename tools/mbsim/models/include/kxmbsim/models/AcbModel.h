#pragma once

// The simulated control board (ACB, class 1, type 1) with its two RF switch
// ports: the hardware-access command sets its GPIO outputs, output registers
// and potentiometers; text commands read and write the potentiometers, their
// non-volatile copies and the memory bytes behind them, move the switch
// ports and power the unit off; it streams its ADC, GPIO and register
// records and one record per switch port (class 5, type 1, the port number
// in the header's bus byte).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "kxmbsim/BoardModel.h"

namespace kxmbsim::models {

inline constexpr unsigned kAcbType = 1;
/// Class and type in the header of a switch-port record.
inline constexpr unsigned kMajorSwitch = 5;
inline constexpr unsigned kSwitchType = 1;

/// The model's process-value tables: 23 ADC channels, 69 GPIO inputs, 8
/// registers, and two position signals per switch port.
inline constexpr const char* kAcbAdcTable = "adc";
inline constexpr const char* kAcbGpioTable = "gpio";
inline constexpr const char* kAcbRegisterTable = "register";
inline constexpr const char* kSwitchPortTables[2] = {"switchPort0", "switchPort1"};

class AcbModel : public IBoardModel
{
public:
    static constexpr std::size_t kCommandSize = 498;
    static constexpr std::size_t kGpioOutputs = 188;
    static constexpr std::size_t kRegisterOutputs = 11;
    static constexpr std::size_t kPotis = 3;
    static constexpr std::size_t kMemoryBytes = 16;

    std::size_t eepromSize() const override { return 49152; }
    std::size_t hwAccessSize() const override { return kCommandSize; }
    /// Applies every entry with its set marker. A GPIO value other than 0
    /// or 1 refuses the whole command, nothing applied.
    bool hwAccess(std::span<const std::uint8_t> command, IBoardContext& ctx) override;
    /// Without address arguments:
    ///   28 <poti>                  the potentiometer, hexadecimal
    ///   30 <byte>...               memory bytes, two hexadecimal digits each
    ///   31 <byte>... <value>...    as many addresses as decimal values
    ///   32 <poti>                  its non-volatile copy, hexadecimal
    ///   33 <poti> <value>          stores the non-volatile copy
    ///   76 <port> <output> <0|1>   a switch-port output; the switch reports
    ///                              its position signal of that index alike
    ///   77 <value>                 powers off (records the value)
    /// Anything else (a number out of range, a word that is not a decimal
    /// number) is refused. Commands 6, 11 and 13 the engine serves itself.
    std::vector<TextCommand> textCommands() const override;
    std::vector<PvTable> pvTables() const override;

    // The board's state. Tests read and set it through Engine::withModel,
    // under the engine's lock.
    std::array<bool, kGpioOutputs> gpioOutputs{};
    std::array<std::uint32_t, kRegisterOutputs> registers{};
    std::array<std::uint32_t, kPotis> potis{};
    std::array<std::uint32_t, kPotis> potiEeproms{};
    /// The user bytes of the potentiometers' memory; bit 0 of byte 1 is the
    /// automatic standby.
    std::array<std::uint8_t, kMemoryBytes> memory{};
    /// [port][output]
    std::array<std::array<bool, 2>, 2> switchOutputs{};
    /// The argument of the last power-off.
    std::optional<std::uint32_t> powerOff;
    /// Hardware-access commands carried out.
    unsigned commands = 0;
};

/// Registers the ACB model (class 1, type 1).
void addAcbModel(BoardModelRegistry& registry);

} // namespace kxmbsim::models
