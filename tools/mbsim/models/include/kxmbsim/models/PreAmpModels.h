#pragma once

// The simulated preamplifier modules of both generations (class 3): CDE
// (type 3: 5 GPIO outputs, 4 DACs, one potentiometer, one RF attenuator of
// 128 settings, 15 ADC channels, 8 GPIO inputs) and FG (type 6, and the F
// module, type 5, which is the same board: 11 GPIO outputs, among them the
// six bits of the digital attenuator and its latch, 4 DACs, 4
// potentiometers, 24 ADC channels, 7 GPIO inputs). A hardware-access
// command is decoded into the model's state; the gain ramp (command 59)
// leaves the attenuator at its end setting. The RF-input detector voltage
// is an ADC channel like any other: set it with Engine::setProcessValue.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kxmbsim/BoardModel.h"
#include "kxmbsim/models/MainAmpModels.h"

namespace kxmbsim::models {

inline constexpr unsigned kPreAmpCdeType = 3;
inline constexpr unsigned kPreAmpFType = 5;
inline constexpr unsigned kPreAmpFgType = 6;

/// The tables of both models: ADC and GPIO inputs.
inline constexpr const char* kPreAmpAdcTable = "adc";
inline constexpr const char* kPreAmpGpioTable = "gpio";

/// RF-input detector channels of the ADC table.
inline constexpr unsigned kPreAmpCdeRfInAverage = 1;
inline constexpr unsigned kPreAmpCdeRfInPeak = 2;
inline constexpr unsigned kPreAmpFgRfInPeak = 0;
inline constexpr unsigned kPreAmpFgRfInAverage = 1;

/// The arguments of the last gain ramp a module carried out.
struct GainRamp
{
    unsigned start = 0;
    unsigned end = 0;
    unsigned step = 0;

    friend bool operator==(const GainRamp&, const GainRamp&) = default;
};

/// The CDE preamplifier. State is public: tests read and set it through
/// Engine::withModel, under the engine's lock.
class PreAmpCdeModel : public IBoardModel
{
public:
    static constexpr std::size_t kCommandSize = 107;
    static constexpr std::size_t kGpioOutputs = 5;
    static constexpr std::size_t kDacs = 4;
    static constexpr unsigned kRfAttMax = 127;

    std::size_t eepromSize() const override { return 512; }
    std::size_t hwAccessSize() const override { return kCommandSize; }
    /// Refuses a command with a GPIO value above 1, a DAC write code above
    /// 2 or an attenuator setting above 127, nothing applied.
    bool hwAccess(std::span<const std::uint8_t> command, IBoardContext& ctx) override;
    /// Module-addressed:
    ///   52 <poti>                the potentiometer's EEPROM value, hexadecimal
    ///   53 <poti> <value>        stores it (decimal)
    ///   54 <channel> <setting>   sets the attenuator (channel 0, 0-127)
    ///   59 <start> <end> <step>  ramps the attenuator (settings 0-127, a
    ///                            step of at least 1); it ends at <end>
    std::vector<TextCommand> textCommands() const override;
    std::vector<PvTable> pvTables() const override;

    std::array<bool, kGpioOutputs> gpioOutputs{};
    std::array<DacEntry, kDacs> dacs{};
    std::uint32_t poti = 0;
    std::uint32_t potiEeprom = 0;
    /// The attenuator setting.
    unsigned rfAtt = kRfAttMax;
    std::optional<GainRamp> lastRamp;
    /// Hardware-access commands carried out.
    unsigned commands = 0;
};

/// The FG (and F) preamplifier.
class PreAmpFgModel : public IBoardModel
{
public:
    static constexpr std::size_t kCommandSize = 139;
    static constexpr std::size_t kGpioOutputs = 11;
    static constexpr std::size_t kDacs = 4;
    static constexpr std::size_t kPotis = 4;
    static constexpr unsigned kDigitalMax = 63;
    /// GPIO outputs: the latch and the first attenuator bit.
    static constexpr std::size_t kLatch = 2;
    static constexpr std::size_t kFirstAttBit = 3;

    std::size_t eepromSize() const override { return 512; }
    std::size_t hwAccessSize() const override { return kCommandSize; }
    /// Refuses a command with a GPIO value above 1 or a DAC write code
    /// above 2, nothing applied. A command that raises the latch takes the
    /// six attenuator bits (as they stand after it) into `digital`.
    bool hwAccess(std::span<const std::uint8_t> command, IBoardContext& ctx) override;
    /// Module-addressed:
    ///   59 <start> <end> <step>  ramps the digital attenuator (settings
    ///                            0-63, a step of at least 1); it ends at <end>
    std::vector<TextCommand> textCommands() const override;
    std::vector<PvTable> pvTables() const override;

    std::array<bool, kGpioOutputs> gpioOutputs{};
    std::array<DacEntry, kDacs> dacs{};
    std::array<std::uint32_t, kPotis> potis{};
    /// The digital attenuator's setting (63: the most attenuation).
    unsigned digital = kDigitalMax;
    std::optional<GainRamp> lastRamp;
    unsigned commands = 0;
};

/// Registers both models (class 3, types 3, 5 and 6).
void addPreAmpModels(BoardModelRegistry& registry);

} // namespace kxmbsim::models
