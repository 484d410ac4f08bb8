#pragma once

// The simulated main-amplifier modules of both generations (class 3): CDE
// (type 4: 4 GPIO outputs, 10 DACs, 4 potentiometers, 48 ADC channels, 2
// GPIO inputs, 10 transistors) and FG (type 7: 3 GPIO outputs, 19 DACs, 57
// ADC channels, 4 GPIO inputs, 7 transistor reports). A hardware-access
// command is decoded into the model's state; transistor entries (DAC write
// code 2) with a mode other than transProtect (1) make the module report
// its transistors as "finished"/"ok" after `reportDelay`.

#include <array>
#include <chrono>
#include <map>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kxmbsim/BoardModel.h"

namespace kxmbsim::models {

inline constexpr unsigned kMainAmpCdeType = 4;
inline constexpr unsigned kMainAmpFgType = 7;

/// The tables of both models: ADC and GPIO inputs.
inline constexpr const char* kMainAmpAdcTable = "adc";
inline constexpr const char* kMainAmpGpioTable = "gpio";

/// One DAC entry as the last command that set it wrote it.
struct DacEntry
{
    /// 1 plain value, 2 transistor setting; 0 never set.
    std::uint32_t writeCode = 0;
    std::uint32_t value = 0;
    std::array<std::uint8_t, 2> add{};

    friend bool operator==(const DacEntry&, const DacEntry&) = default;
};

/// What both generations share. The state is public: tests read and set it
/// through Engine::withModel, under the engine's lock.
class MainAmpModel : public IBoardModel
{
public:
    std::size_t eepromSize() const override { return 512; }
    /// Refuses a command whose GPIO value is above 1 or whose DAC write code
    /// is above 2, nothing applied.
    bool hwAccess(std::span<const std::uint8_t> command, IBoardContext& ctx) override;
    std::vector<PvTable> pvTables() const override;

    std::vector<bool> gpioOutputs;
    std::vector<DacEntry> dacs;
    /// Hardware-access commands carried out.
    unsigned commands = 0;
    /// The mode of the last transistor command; none before the first.
    std::optional<unsigned> transistorMode;
    /// How long after the acknowledgement the reports go out.
    std::chrono::milliseconds reportDelay{0};
    /// While set, a transistor command sets the drain-current channels from
    /// the set points (mA, delivered in A): operate and standby give the set
    /// points, off and calibration 0.
    bool couplesDrainCurrents = false;
    /// Reports of these transistors carry this state and result instead of
    /// 3 "finished" and 2 "ok": {currState, results}.
    std::map<unsigned, std::pair<unsigned, unsigned>> reportStates;

protected:
    MainAmpModel(std::size_t gpioOutputCount, std::size_t dacCount, std::size_t gpioOffset, std::size_t dacOffset,
                 unsigned reportCount);

    /// The family's further entries (CDE potentiometers); false refuses.
    virtual bool checkMore(std::span<const std::uint8_t>) const { return true; }
    virtual void applyMore(std::span<const std::uint8_t>) {}
    /// The drain-current channel of each transistor entry's DAC channel.
    virtual std::optional<unsigned> drainChannel(std::size_t dac) const = 0;
    virtual std::vector<ChannelValue> adcDefaults() const = 0;
    virtual std::vector<ChannelValue> gpioDefaults() const = 0;

private:
    const std::size_t m_gpioOffset;
    const std::size_t m_dacOffset;
    const unsigned m_reportCount;
};

class MainAmpCdeModel : public MainAmpModel
{
public:
    static constexpr std::size_t kCommandSize = 185;
    static constexpr std::size_t kPotis = 4;

    MainAmpCdeModel();

    std::size_t hwAccessSize() const override { return kCommandSize; }
    /// Module-addressed:
    ///   52 <poti>            the potentiometer's EEPROM value, hexadecimal
    ///   53 <poti> <value>    stores it (decimal)
    std::vector<TextCommand> textCommands() const override;

    std::array<std::uint32_t, kPotis> potis{};
    std::array<std::uint32_t, kPotis> potiEeproms{};

private:
    void applyMore(std::span<const std::uint8_t> command) override;
    std::optional<unsigned> drainChannel(std::size_t dac) const override;
    std::vector<ChannelValue> adcDefaults() const override;
    std::vector<ChannelValue> gpioDefaults() const override;
};

class MainAmpFgModel : public MainAmpModel
{
public:
    static constexpr std::size_t kCommandSize = 233;

    MainAmpFgModel();

    std::size_t hwAccessSize() const override { return kCommandSize; }

private:
    std::optional<unsigned> drainChannel(std::size_t dac) const override;
    std::vector<ChannelValue> adcDefaults() const override;
    std::vector<ChannelValue> gpioDefaults() const override;
};

/// Registers both models (class 3, types 4 and 7).
void addMainAmpModels(BoardModelRegistry& registry);

} // namespace kxmbsim::models
