/*
 * Simulates a board with switched GPIO outputs, one of them a relay, and two status channels. An
 * access is checked before it is stored, so a refused one changes nothing; if the options ask for
 * it, the relay's state is then published on both status channels.
 */
#include "kxmbsim/models/PabModel.h"

#include "kxmbsim/Bytes.h"
#include "ModelWords.h"

namespace kxmbsim::models {

namespace {

constexpr std::size_t kGpioOffset = 37;
constexpr std::size_t kGpioEntry = 2;

using words::level;

} // namespace

bool PabModel::hwAccess(std::span<const std::uint8_t> command, IBoardContext& ctx)
{
    for (std::size_t c = 0; c < kGpioOutputs; ++c) {
        const std::size_t at = kGpioOffset + kGpioEntry * c;
        if (bytes::u8(command, at) != 0 && bytes::u8(command, at + 1) > 1) {
            return false;
        }
    }
    ++commands;
    for (std::size_t c = 0; c < kGpioOutputs; ++c) {
        const std::size_t at = kGpioOffset + kGpioEntry * c;
        if (bytes::u8(command, at) != 0) {
            gpioOutputs[c] = bytes::u8(command, at + 1) != 0;
        }
    }
    // Uses the stored relay state, so a command that leaves the relay unmarked publishes the old
    // state again. Without the option, both channels keep their start value of 1.
    if (m_options.statusFollowsRelay) {
        ctx.setProcessValue(kPabGpioTable, kPabAcOk, level(gpioOutputs[kRelay]));
        ctx.setProcessValue(kPabGpioTable, kPabPowerGood, level(gpioOutputs[kRelay]));
    }
    return true;
}

std::vector<PvTable> PabModel::pvTables() const
{
    PvTable gpioTable;
    gpioTable.name = kPabGpioTable;
    gpioTable.dataType = kPvGpio;
    // The relay is off at start when the status follows it.
    gpioTable.defaults.assign(2, level(!m_options.statusFollowsRelay));
    return {gpioTable};
}

void addPabModel(BoardModelRegistry& registry, PabModelOptions options)
{
    // The three types share one model class, and each factory keeps its own copy of the options.
    for (unsigned type = 1; type <= 3; ++type) {
        registry.add(kMajorPab, type,
                     [options](const BoardSlot&, unsigned) { return std::make_unique<PabModel>(options); });
    }
}

} // namespace kxmbsim::models
