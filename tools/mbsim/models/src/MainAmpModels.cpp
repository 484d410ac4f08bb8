/*
 * Simulates two main amplifier modules whose hardware commands set outputs, DAC entries and
 * potentiometers. MainAmpModel does the shared work on a byte layout given to its constructor; the
 * CDE and FG models supply that layout, the map from DAC to drain-current channel and the start
 * values. An access is checked, then stored, then answered through the board context with process
 * values and transistor reports. The CDE model also has text commands that work on potiEeproms,
 * apart from the potis a hardware command sets.
 */
#include "kxmbsim/models/MainAmpModels.h"

#include <cstdio>
#include <string>

#include "kxaddressmaps/AddressMaps.h"
#include "kxmbsim/Bytes.h"

#include "ModelWords.h"

namespace kxmbsim::models {

namespace {

constexpr std::size_t kGpioEntry = 2;
constexpr std::size_t kDacEntry = 10;
constexpr std::size_t kPotiEntry = 10;
constexpr std::uint32_t kWriteTransistor = 2;
constexpr unsigned kModeProtect = 1;
constexpr unsigned kModeStatic = 4;
constexpr unsigned kModeHold = 9;

using words::adc;
using words::decimal;
using words::level;

} // namespace

MainAmpModel::MainAmpModel(std::size_t gpioOutputCount, std::size_t dacCount, std::size_t gpioOffset,
                           std::size_t dacOffset, unsigned reportCount)
    : gpioOutputs(gpioOutputCount, false),
      dacs(dacCount),
      m_gpioOffset(gpioOffset),
      m_dacOffset(dacOffset),
      m_reportCount(reportCount)
{
}

bool MainAmpModel::hwAccess(std::span<const std::uint8_t> command, IBoardContext& ctx)
{
    // The first byte of an entry marks it as set and the second is the level. An unmarked entry
    // may hold anything: bytes 0, 7 pass and are ignored, while 1, 2 refuse the whole command.
    for (std::size_t c = 0; c < gpioOutputs.size(); ++c) {
        const std::size_t at = m_gpioOffset + kGpioEntry * c;
        if (bytes::u8(command, at) != 0 && bytes::u8(command, at + 1) > 1) {
            return false;
        }
    }
    // Code 0 leaves a DAC alone, 1 only stores the entry, and 2 also drives the mode, the drain
    // current and the reports.
    for (std::size_t c = 0; c < dacs.size(); ++c) {
        if (bytes::u32(command, m_dacOffset + kDacEntry * c) > kWriteTransistor) {
            return false;
        }
    }
    // The checks must all come before the first state change, so that a refused command neither
    // counts nor leaves outputs half applied.
    if (!checkMore(command)) {
        return false;
    }
    ++commands;
    for (std::size_t c = 0; c < gpioOutputs.size(); ++c) {
        const std::size_t at = m_gpioOffset + kGpioEntry * c;
        if (bytes::u8(command, at) != 0) {
            gpioOutputs[c] = bytes::u8(command, at + 1) != 0;
        }
    }
    // Stays empty unless a DAC gets a transistor write. With several in one command, the one with
    // the highest index decides the mode that is stored and reported.
    std::optional<unsigned> mode;
    for (std::size_t c = 0; c < dacs.size(); ++c) {
        const std::size_t at = m_dacOffset + kDacEntry * c;
        const std::uint32_t code = bytes::u32(command, at);
        if (code == 0) {
            continue;
        }
        DacEntry& entry = dacs[c];
        entry.writeCode = code;
        entry.value = bytes::u32(command, at + 4);
        entry.add = {static_cast<std::uint8_t>(bytes::u8(command, at + 8)),
                     static_cast<std::uint8_t>(bytes::u8(command, at + 9))};
        if (code != kWriteTransistor) {
            continue;
        }
        mode = entry.add[1];
        // Each DAC is judged by its own mode, set just above. The value is divided by 1000: 2500
        // gives 2.5 in mode 4 or 9, and 0 in other modes. A DAC without a drain channel still sets
        // the mode.
        if (const auto channel = drainChannel(c); channel && couplesDrainCurrents) {
            const bool flows = *mode == kModeHold || *mode == kModeStatic;
            ctx.setProcessValue(kMainAmpAdcTable, *channel, adc(flows ? entry.value / 1000.0 : 0.0));
        }
    }
    applyMore(command);
    if (mode) {
        transistorMode = mode;
        if (*mode != kModeProtect) {
            // One report goes out per transistor, not per DAC written, so a single transistor
            // write on the CDE model yields ten. An entry in reportStates replaces both the state
            // and the results for its index.
            for (unsigned t = 0; t < m_reportCount; ++t) {
                TransistorReportSpec spec;
                spec.transistors = {t};
                spec.opMode = *mode;
                spec.currState = 3;
                spec.results = 2;
                if (const auto state = reportStates.find(t); state != reportStates.end()) {
                    spec.currState = state->second.first;
                    spec.results = state->second.second;
                }
                spec.delay = reportDelay;
                ctx.reportTransistors(spec);
            }
        }
    }
    return true;
}

std::vector<PvTable> MainAmpModel::pvTables() const
{
    PvTable adcTable;
    adcTable.name = kMainAmpAdcTable;
    adcTable.dataType = kPvAdc;
    adcTable.defaults = adcDefaults();
    PvTable gpioTable;
    gpioTable.name = kMainAmpGpioTable;
    gpioTable.dataType = kPvGpio;
    gpioTable.defaults = gpioDefaults();
    return {adcTable, gpioTable};
}

// Four two-byte GPIO entries from 37 end at 45, where ten ten-byte DAC entries begin. Those end at
// 145, the offset applyMore uses, so a changed count moves what follows it.
MainAmpCdeModel::MainAmpCdeModel() : MainAmpModel(4, 10, 37, 45, 10)
{
}

void MainAmpCdeModel::applyMore(std::span<const std::uint8_t> command)
{
    constexpr std::size_t kPotiOffset = 145;
    for (std::size_t c = 0; c < kPotis; ++c) {
        const std::size_t at = kPotiOffset + kPotiEntry * c;
        if (bytes::u32(command, at) != 0) {
            potis[c] = bytes::u32(command, at + 4);
        }
    }
}

// Both handlers hold a reference to this model and must not outlive it.
std::vector<TextCommand> MainAmpCdeModel::textCommands() const
{
    // The engine owns this model and calls the handlers under its lock;
    // they change the model's own state, which the interface's const does
    // not cover.
    auto& self = const_cast<MainAmpCdeModel&>(*this); // see above
    namespace command = kxaddressmaps::command;
    TextCommand get;
    get.number = command::ampGetPoti_EEMEM_RDAC;
    get.address = TextAddress::Module;
    get.handler = [&self](const std::vector<std::string>& args,
                          IBoardContext&) -> std::optional<std::vector<std::string>> {
        const auto poti = args.size() == 1 ? decimal(args[0]) : std::nullopt;
        if (!poti || *poti >= kPotis) {
            return std::nullopt;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(self.potiEeproms[*poti]));
        return std::vector<std::string>{text};
    };
    TextCommand set;
    set.number = command::ampSetPoti_EEMEM_RDAC;
    set.address = TextAddress::Module;
    // The value comes in as decimal but is read back as hexadecimal: after "2 255", reading 2
    // gives "ff". An accepted set answers with an empty word list, a refused one with nullopt.
    set.handler = [&self](const std::vector<std::string>& args,
                          IBoardContext&) -> std::optional<std::vector<std::string>> {
        const auto poti = args.size() == 2 ? decimal(args[0]) : std::nullopt;
        const auto value = args.size() == 2 ? decimal(args[1]) : std::nullopt;
        if (!poti || *poti >= kPotis || !value) {
            return std::nullopt;
        }
        self.potiEeproms[*poti] = *value;
        return std::vector<std::string>{};
    };
    return {get, set};
}

std::optional<unsigned> MainAmpCdeModel::drainChannel(std::size_t dac) const
{
    // PA transistors 0-7 on channels 0-7, drivers on 32 and 33.
    if (dac < 8) {
        return static_cast<unsigned>(dac);
    }
    if (dac < 10) {
        return static_cast<unsigned>(32 + dac - 8);
    }
    return std::nullopt;
}

std::vector<ChannelValue> MainAmpCdeModel::adcDefaults() const
{
    // The drain channels 0 to 7, 32 and 33 keep this zero, so no current shows before a transistor
    // write.
    std::vector<ChannelValue> values(48, adc(0.0));
    // Temperatures, supplies and the regulator as an idle module shows them.
    for (unsigned c : {8u, 9u, 10u, 11u, 36u, 42u}) {
        values[c] = adc(30.0);
    }
    values[12] = adc(-5.0);
    values[13] = adc(6.0);
    values[14] = adc(3.6);
    values[15] = adc(48.0);
    values[34] = adc(48.0);
    values[35] = adc(48.0);
    values[37] = adc(2.5);
    values[43] = adc(12.0);
    values[46] = adc(8.0);
    values[47] = adc(6.0);
    return values;
}

std::vector<ChannelValue> MainAmpCdeModel::gpioDefaults() const
{
    return {level(true), level(false)};
}

MainAmpFgModel::MainAmpFgModel() : MainAmpModel(3, 19, 37, 43, 7)
{
}

// Only the even DACs from 0 to 14 have a drain channel. The others still store their entries and
// can set the mode, but change no current.
std::optional<unsigned> MainAmpFgModel::drainChannel(std::size_t dac) const
{
    // Gate DAC channel to drain-current ADC channel: the six PA
    // transistors, the driver and the pre-driver.
    switch (dac) {
    case 8:
        return 14;
    case 6:
        return 11;
    case 4:
        return 8;
    case 2:
        return 5;
    case 14:
        return 37;
    case 12:
        return 34;
    case 10:
        return 17;
    case 0:
        return 1;
    default:
        return std::nullopt;
    }
}

std::vector<ChannelValue> MainAmpFgModel::adcDefaults() const
{
    std::vector<ChannelValue> values(57, adc(0.0));
    for (unsigned c : {4u, 20u, 21u, 22u, 43u, 44u, 45u}) {
        values[c] = adc(30.0);
    }
    values[23] = adc(50.0);
    values[24] = adc(50.0);
    values[25] = adc(10.0);
    values[26] = adc(-3.5);
    values[27] = adc(-5.0);
    values[28] = adc(-6.0);
    values[29] = adc(-6.0);
    values[30] = adc(6.0);
    values[31] = adc(7.0);
    values[32] = adc(5.0);
    values[33] = adc(3.5);
    values[56] = adc(2.5);
    return values;
}

std::vector<ChannelValue> MainAmpFgModel::gpioDefaults() const
{
    return {level(true), level(false), level(false), level(false)};
}

void addMainAmpModels(BoardModelRegistry& registry)
{
    registry.add(kMajorAmp, kMainAmpCdeType,
                 [](const BoardSlot&, unsigned) { return std::make_unique<MainAmpCdeModel>(); });
    registry.add(kMajorAmp, kMainAmpFgType,
                 [](const BoardSlot&, unsigned) { return std::make_unique<MainAmpFgModel>(); });
}

} // namespace kxmbsim::models
