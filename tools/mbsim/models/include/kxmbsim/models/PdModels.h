#pragma once

// The simulated power detectors (class 4): CDE internal (type 1) and CDE
// combiner (type 2) with two offset potentiometers and their non-volatile
// copies, FG (type 3) with three GPIO outputs and two potentiometers. Each
// streams an ADC record (probe voltages in volts) and a GPIO record with
// its PRESENT line.

#include <array>
#include <cstddef>
#include <cstdint>

#include "kxmbsim/BoardModel.h"

namespace kxmbsim::models {

inline constexpr unsigned kPdCdeInternalType = 1;
inline constexpr unsigned kPdCdeCombinerType = 2;
inline constexpr unsigned kPdFgType = 3;

/// The models' process-value tables: 11 (CDE) or 12 (FG) ADC channels and
/// one GPIO input.
inline constexpr const char* kPdAdcTable = "adc";
inline constexpr const char* kPdGpioTable = "gpio";

class PdCdeModel : public IBoardModel
{
public:
    static constexpr std::size_t kCommandSize = 57;
    static constexpr std::size_t kPotis = 2;

    std::size_t eepromSize() const override { return 512; }
    std::size_t hwAccessSize() const override { return kCommandSize; }
    /// Sets every potentiometer entry with its set marker.
    bool hwAccess(std::span<const std::uint8_t> command, IBoardContext& ctx) override;
    /// Addressed by bus and module:
    ///   67 <poti>           the potentiometer, hexadecimal
    ///   71 <poti>           its non-volatile copy, hexadecimal
    ///   72 <poti> <value>   stores the non-volatile copy (decimal value)
    /// Anything else is refused.
    std::vector<TextCommand> textCommands() const override;
    std::vector<PvTable> pvTables() const override;

    // The board's state; tests read and set it through Engine::withModel.
    std::array<std::uint32_t, kPotis> potis{};
    std::array<std::uint32_t, kPotis> potiEeproms{};
    unsigned commands = 0;
};

class PdFgModel : public IBoardModel
{
public:
    static constexpr std::size_t kCommandSize = 63;
    static constexpr std::size_t kGpioOutputs = 3;
    static constexpr std::size_t kPotis = 2;

    std::size_t eepromSize() const override { return 512; }
    std::size_t hwAccessSize() const override { return kCommandSize; }
    /// Applies every GPIO and potentiometer entry with its set marker. A
    /// GPIO value other than 0 or 1 refuses the whole command.
    bool hwAccess(std::span<const std::uint8_t> command, IBoardContext& ctx) override;
    std::vector<PvTable> pvTables() const override;

    std::array<bool, kGpioOutputs> gpioOutputs{};
    std::array<std::uint32_t, kPotis> potis{};
    unsigned commands = 0;
};

/// Registers the three detector models.
void addPdModels(BoardModelRegistry& registry);

} // namespace kxmbsim::models
