/*
 * Models one demo board for the engine tests. A hardware-access command changes the outputs and
 * DACs, mirrors each set output into the "gpio" process-value table and can ask the context for
 * transistor reports. The text command reads the same output state back, so both command paths
 * share the arrays of one model object. demoRegistry() registers a factory that makes a new model
 * on each call.
 */
#include "DemoBoardModel.h"

#include <cstdio>

#include "kxmbsim/Bytes.h"

namespace kxmbsim::test {

namespace {

constexpr std::size_t kOutputs = 37;
constexpr std::size_t kDacs = 45;
constexpr std::size_t kDacEntry = 6;

} // namespace

std::vector<std::uint8_t> DemoBoardModel::defaultEeprom() const
{
    std::vector<std::uint8_t> image(512, 0xff);
    image[0] = 'D';
    image[1] = 'E';
    image[2] = 'M';
    image[3] = 'O';
    return image;
}

bool DemoBoardModel::hwAccess(std::span<const std::uint8_t> command, IBoardContext& ctx)
{
    // Checked in a pass of its own, so a refused command changes no output, no DAC and not the
    // command count. Values of outputs whose set byte is 0 are ignored.
    for (std::size_t c = 0; c < outputs.size(); ++c) {
        if (bytes::u8(command, kOutputs + 2 * c) != 0 && bytes::u8(command, kOutputs + 2 * c + 1) > 1) {
            return false;
        }
    }
    ++commands;
    for (unsigned c = 0; c < outputs.size(); ++c) {
        if (bytes::u8(command, kOutputs + 2 * c) != 0) {
            outputs[c] = bytes::u8(command, kOutputs + 2 * c + 1);
            ctx.setProcessValue("gpio", c, {static_cast<double>(outputs[c]), 0, true});
        }
    }
    for (unsigned d = 0; d < dacs.size(); ++d) {
        // Entry 1 starts at 45 + 6 = 51 and its mode is byte 56, the last of the 57.
        const std::size_t at = kDacs + kDacEntry * d;
        if (bytes::u8(command, at) == 0) {
            continue;
        }
        dacs[d] = bytes::u32(command, at + 1);
        if (const unsigned mode = bytes::u8(command, at + 5); mode != 0) {
            TransistorReportSpec report;
            report.transistors = {d};
            report.opMode = mode;
            report.addVals = {static_cast<float>(dacs[d]) / 1000.0f, 0.0f, 0.0f};
            ctx.reportTransistors(report);
        }
    }
    return true;
}

std::vector<TextCommand> DemoBoardModel::textCommands() const
{
    TextCommand getOutput;
    getOutput.number = kDemoGetOutput;
    getOutput.address = TextAddress::Module;
    // The handler reads the outputs through this, so it must not be called after the model is
    // gone.
    getOutput.handler = [this](const std::vector<std::string>& args,
                               IBoardContext&) -> std::optional<std::vector<std::string>> {
        if (args.size() != 1 || args[0].size() != 1 || args[0][0] < '0' || args[0][0] > '3') {
            return std::nullopt;
        }
        char word[8];
        std::snprintf(word, sizeof word, "%x", outputs[static_cast<std::size_t>(args[0][0] - '0')]);
        return std::vector<std::string>{word};
    };
    return {getOutput};
}

std::vector<PvTable> DemoBoardModel::pvTables() const
{
    PvTable adc;
    adc.name = "adc";
    adc.dataType = kPvAdc;
    adc.defaults = {{28.0, 0x0af0, true}, {0.5, 0x0100, true}, {25.0, 0x0190, true}, {0.0, 0, false}};
    PvTable gpio;
    gpio.name = "gpio";
    gpio.dataType = kPvGpio;
    // A channel keeps its default until hwAccess sets that output.
    gpio.defaults = std::vector<ChannelValue>(4, ChannelValue{});
    return {adc, gpio};
}

std::shared_ptr<BoardModelRegistry> demoRegistry()
{
    auto registry = std::make_shared<BoardModelRegistry>();
    registry->add(kMajorAmp, kDemoType, [](const BoardSlot&, unsigned) { return std::make_unique<DemoBoardModel>(); });
    return registry;
}

} // namespace kxmbsim::test
