#pragma once

// The simulated power-supply board (PAB, class 2, types 1-3): the
// hardware-access command sets its three GPIO outputs (0 drain switch, 2
// relay); it streams one GPIO record with its two status lines (0 power
// good, 1 AC OK).

#include <array>
#include <cstddef>

#include "kxmbsim/BoardModel.h"

namespace kxmbsim::models {

/// The model's process-value table: 2 GPIO inputs.
inline constexpr const char* kPabGpioTable = "gpio";
inline constexpr unsigned kPabPowerGood = 0;
inline constexpr unsigned kPabAcOk = 1;

struct PabModelOptions
{
    /// The status lines follow the relay: on gives AC OK and power good,
    /// off takes both away. Otherwise they stay as set (both on at start).
    bool statusFollowsRelay = false;
};

class PabModel : public IBoardModel
{
public:
    static constexpr std::size_t kCommandSize = 43;
    static constexpr std::size_t kGpioOutputs = 3;
    static constexpr std::size_t kDrainSwitch = 0;
    static constexpr std::size_t kRelay = 2;

    explicit PabModel(PabModelOptions options = {}) : m_options(options) {}

    std::size_t eepromSize() const override { return 512; }
    std::size_t hwAccessSize() const override { return kCommandSize; }
    /// Applies every entry with its set marker. A value other than 0 or 1
    /// refuses the whole command, nothing applied.
    bool hwAccess(std::span<const std::uint8_t> command, IBoardContext& ctx) override;
    std::vector<PvTable> pvTables() const override;

    // The board's state; tests read it through Engine::withModel.
    std::array<bool, kGpioOutputs> gpioOutputs{};
    /// Hardware-access commands carried out.
    unsigned commands = 0;

private:
    PabModelOptions m_options;
};

/// Registers the PAB model for the types lambda (1), lambda4Hu (2) and
/// meanwell4Hu (3); rsp20005Hu (4) has none.
void addPabModel(BoardModelRegistry& registry, PabModelOptions options = {});

} // namespace kxmbsim::models
