#pragma once

// A generic board model that shows the plug-in interface end to end: an
// amplifier-like module with four switched outputs and two bias DACs whose
// hardware-access command it decodes into its state, a text command that
// reads an output back, and two process-value tables.

#include <array>
#include <cstdint>
#include <memory>

#include "kxmbsim/BoardModel.h"

namespace kxmbsim::test {

/// Hardware type code of the demo module (class 3).
inline constexpr unsigned kDemoType = 0x42;
/// Its command: header, 4 outputs of 2 bytes (set, value) at 37 + 2c, 2
/// DAC entries of 6 bytes (set, u32 value, transistor mode) at 45 + 6d.
inline constexpr std::size_t kDemoCommandSize = 57;
inline constexpr unsigned kDemoGetOutput = 44;

class DemoBoardModel : public IBoardModel
{
public:
    std::size_t eepromSize() const override { return 512; }
    std::vector<std::uint8_t> defaultEeprom() const override;
    std::size_t hwAccessSize() const override { return kDemoCommandSize; }
    /// Applies the set entries. An output value other than 0 or 1 refuses
    /// the whole command. A DAC entry with a transistor mode asks for the
    /// transistor's state report.
    bool hwAccess(std::span<const std::uint8_t> command, IBoardContext& ctx) override;
    /// 44 <bus> <module> <output>: the output's value in hexadecimal.
    std::vector<TextCommand> textCommands() const override;
    /// "adc" (4 ADC channels: 28 V, 0.5 A, 25 degrees, an invalid one) and
    /// "gpio" (the 4 outputs read back).
    std::vector<PvTable> pvTables() const override;

    std::array<unsigned, 4> outputs{};
    std::array<std::uint32_t, 2> dacs{};
    unsigned commands = 0;
};

/// A registry with the demo model.
std::shared_ptr<BoardModelRegistry> demoRegistry();

} // namespace kxmbsim::test
