/*
 * Simulates the CDE and FG preamplifier modules, whose hardware commands set GPIO outputs, DAC
 * entries and potentiometers and whose text commands set the gain. Shared templates check and
 * apply the GPIO and DAC entries, with array sizes fixing how many entries are read; both models
 * run the checks first, so a refused command changes nothing. Attenuation can be reached by two
 * routes, hardware and text, and the last write wins. The CDE model keeps it in rfAtt, while the
 * FG model builds digital from GPIO bits when its latch is written. The process value tables carry
 * idle start values only.
 */
#include "kxmbsim/models/PreAmpModels.h"

#include <cstdio>
#include <string>
#include <utility>

#include "kxaddressmaps/AddressMaps.h"
#include "kxmbsim/Bytes.h"

#include "ModelWords.h"

namespace kxmbsim::models {

namespace {

namespace command = kxaddressmaps::command;

constexpr std::size_t kGpioEntry = 2;
constexpr std::size_t kEntry = 10;
constexpr std::uint32_t kWriteTransistor = 2;

// Offsets of the bodies.
constexpr std::size_t kGpioOffset = 37;
// The offsets follow from the entry sizes: 37 to 47 holds five two-byte GPIO entries, 47 to 87
// four ten-byte DAC entries, and 87 to 97 one potentiometer entry. Adding an entry shifts the
// offsets after it.
constexpr std::size_t kCdeDacOffset = 47;
constexpr std::size_t kCdePotiOffset = 87;
constexpr std::size_t kCdeRfAttOffset = 97;
// Here 37 to 59 leaves room for eleven GPIO entries, and 59 to 99 for four DAC entries.
constexpr std::size_t kFgDacOffset = 59;
constexpr std::size_t kFgPotiOffset = 99;

using Words = std::optional<std::vector<std::string>>;

using words::adc;
using words::decimal;
using words::level;

/// Exactly two decimal arguments.
std::optional<std::pair<std::uint32_t, std::uint32_t>> twoDecimals(const std::vector<std::string>& args)
{
    // Must come before the two reads below, which would run past the end of a shorter list.
    if (args.size() != 2) {
        return std::nullopt;
    }
    const auto first = decimal(args[0]);
    const auto second = decimal(args[1]);
    if (!first || !second) {
        return std::nullopt;
    }
    return std::make_pair(*first, *second);
}

// The array is passed only so that N is deduced from the model's own member; its contents are not
// read. A marked entry with a level above 1 fails, an unmarked one passes whatever its level byte
// holds.
template <std::size_t N>
bool gpiosOk(std::span<const std::uint8_t> command, const std::array<bool, N>&)
{
    for (std::size_t c = 0; c < N; ++c) {
        const std::size_t at = kGpioOffset + kGpioEntry * c;
        if (bytes::u8(command, at) != 0 && bytes::u8(command, at + 1) > 1) {
            return false;
        }
    }
    return true;
}

// Codes 0, 1 and 2 pass. As above, the array only supplies the number of entries.
template <std::size_t N>
bool dacsOk(std::span<const std::uint8_t> command, std::size_t offset, const std::array<DacEntry, N>&)
{
    for (std::size_t c = 0; c < N; ++c) {
        if (bytes::u32(command, offset + kEntry * c) > kWriteTransistor) {
            return false;
        }
    }
    return true;
}

// Expects a command that gpiosOk has accepted. Unmarked outputs keep their level, so a command may
// change one output and leave the rest.
template <std::size_t N>
void applyGpios(std::span<const std::uint8_t> command, std::array<bool, N>& outputs)
{
    for (std::size_t c = 0; c < N; ++c) {
        const std::size_t at = kGpioOffset + kGpioEntry * c;
        if (bytes::u8(command, at) != 0) {
            outputs[c] = bytes::u8(command, at + 1) != 0;
        }
    }
}

// Code 0 keeps the whole old entry, including its write code. Codes 1 and 2 are stored alike; in
// these models a transistor write sends no report and moves no process value.
template <std::size_t N>
void applyDacs(std::span<const std::uint8_t> command, std::size_t offset, std::array<DacEntry, N>& dacs)
{
    for (std::size_t c = 0; c < N; ++c) {
        const std::size_t at = offset + kEntry * c;
        const std::uint32_t code = bytes::u32(command, at);
        if (code == 0) {
            continue;
        }
        dacs[c].writeCode = code;
        dacs[c].value = bytes::u32(command, at + 4);
        dacs[c].add = {static_cast<std::uint8_t>(bytes::u8(command, at + 8)),
                       static_cast<std::uint8_t>(bytes::u8(command, at + 9))};
    }
}

/// "<start> <end> <step>" with settings up to `max` and a step of at least
/// one.
std::optional<GainRamp> ramp(const std::vector<std::string>& args, unsigned max)
{
    // Both limits are inclusive, and the start may lie above the end, so a ramp can run downwards:
    // "10 2 1" is accepted if max is at least 10. A step of 0 is refused.
    if (args.size() != 3) {
        return std::nullopt;
    }
    const auto start = decimal(args[0]);
    const auto end = decimal(args[1]);
    const auto step = decimal(args[2]);
    if (!start || !end || !step || *start > max || *end > max || *step == 0) {
        return std::nullopt;
    }
    return GainRamp{*start, *end, *step};
}

// The handler gets no model of its own; the callers capture theirs by reference, so the command
// must not outlive the model.
TextCommand moduleCommand(unsigned number,
                          std::function<Words(const std::vector<std::string>&, IBoardContext&)> handler)
{
    TextCommand text;
    text.number = number;
    text.address = TextAddress::Module;
    text.handler = std::move(handler);
    return text;
}

PvTable table(const char* name, unsigned dataType, std::vector<ChannelValue> defaults)
{
    PvTable t;
    t.name = name;
    t.dataType = dataType;
    t.defaults = std::move(defaults);
    return t;
}

} // namespace

bool PreAmpCdeModel::hwAccess(std::span<const std::uint8_t> command, IBoardContext&)
{
    // Read once and used both for the check and for the store, so a value above kRfAttMax matters
    // only when the entry is marked.
    const bool rfAttSet = bytes::u32(command, kCdeRfAttOffset) != 0;
    if (!gpiosOk(command, gpioOutputs) || !dacsOk(command, kCdeDacOffset, dacs) ||
        (rfAttSet && bytes::u32(command, kCdeRfAttOffset + 4) > kRfAttMax)) {
        return false;
    }
    ++commands;
    applyGpios(command, gpioOutputs);
    applyDacs(command, kCdeDacOffset, dacs);
    // Unlike the attenuator value, the potentiometer value has no range check. It goes to poti,
    // while the text commands below use potiEeprom.
    if (bytes::u32(command, kCdePotiOffset) != 0) {
        poti = bytes::u32(command, kCdePotiOffset + 4);
    }
    if (rfAttSet) {
        rfAtt = bytes::u32(command, kCdeRfAttOffset + 4);
    }
    return true;
}

std::vector<TextCommand> PreAmpCdeModel::textCommands() const
{
    // The engine owns this model and calls the handlers under its lock;
    // they change the model's own state, which the interface's const does
    // not cover.
    auto& self = const_cast<PreAmpCdeModel&>(*this); // see above
    std::vector<TextCommand> commands;
    commands.push_back(moduleCommand(command::ampGetPoti_EEMEM_RDAC,
                                     [&self](const std::vector<std::string>& args, IBoardContext&) -> Words {
                                         // There is a single potentiometer, so 0 is the one
                                         // channel accepted.
                                         const auto channel = args.size() == 1 ? decimal(args[0]) : std::nullopt;
                                         if (!channel || *channel != 0) {
                                             return std::nullopt;
                                         }
                                         char text[16];
                                         std::snprintf(text, sizeof text, "%x",
                                                       static_cast<unsigned>(self.potiEeprom));
                                         return std::vector<std::string>{text};
                                     }));
    commands.push_back(moduleCommand(command::ampSetPoti_EEMEM_RDAC,
                                     [&self](const std::vector<std::string>& args, IBoardContext&) -> Words {
                                         // The first number is the channel and the second the
                                         // value. The value is decimal here but hexadecimal when
                                         // read: after "0 128" the read command answers "80".
                                         const auto values = twoDecimals(args);
                                         if (!values || values->first != 0) {
                                             return std::nullopt;
                                         }
                                         self.potiEeprom = values->second;
                                         return std::vector<std::string>{};
                                     }));
    commands.push_back(moduleCommand(command::ampSetRfAtt,
                                     [&self](const std::vector<std::string>& args, IBoardContext&) -> Words {
                                         const auto values = twoDecimals(args);
                                         // Applies the same upper limit as hwAccess, so neither
                                         // route can put rfAtt above kRfAttMax.
                                         if (!values || values->first != 0 || values->second > kRfAttMax) {
                                             return std::nullopt;
                                         }
                                         self.rfAtt = values->second;
                                         return std::vector<std::string>{};
                                     }));
    commands.push_back(moduleCommand(command::ampSetGain,
                                     [&self](const std::vector<std::string>& args, IBoardContext&) -> Words {
                                         const auto r = ramp(args, kRfAttMax);
                                         if (!r) {
                                             return std::nullopt;
                                         }
                                         // The ramp is not played out over time: it is kept whole
                                         // in lastRamp, and the attenuator takes the end setting
                                         // at once. After "0 10 2", rfAtt is 10.
                                         self.lastRamp = r;
                                         self.rfAtt = r->end;
                                         return std::vector<std::string>{};
                                     }));
    return commands;
}

std::vector<PvTable> PreAmpCdeModel::pvTables() const
{
    // Channels in the order of the CDE preamplifier's ADC name table: an idle
    // module without RF input.
    std::vector<ChannelValue> adcValues = {
        adc(35.0), adc(0.0), adc(0.0), adc(5.0), adc(3.3), adc(8.0), adc(8.0), adc(3.3),
        adc(5.0),  adc(12.0), adc(8.0), adc(6.0), adc(5.25), adc(3.6), adc(-5.0),
    };
    // Eight channels, of which only the first starts high.
    std::vector<ChannelValue> gpioValues(8, level(false));
    gpioValues[0] = level(true);
    return {table(kPreAmpAdcTable, kPvAdc, adcValues), table(kPreAmpGpioTable, kPvGpio, gpioValues)};
}

bool PreAmpFgModel::hwAccess(std::span<const std::uint8_t> command, IBoardContext&)
{
    if (!gpiosOk(command, gpioOutputs) || !dacsOk(command, kFgDacOffset, dacs)) {
        return false;
    }
    ++commands;
    // Looks at the command, not at the stored output. Writing 1 to the latch counts again even if
    // it was already on, and a command that leaves the latch unmarked does not count.
    const bool latchRaised =
        bytes::u8(command, kGpioOffset + kGpioEntry * kLatch) != 0 && bytes::u8(command, kGpioOffset + kGpioEntry * kLatch + 1) != 0;
    applyGpios(command, gpioOutputs);
    applyDacs(command, kFgDacOffset, dacs);
    for (std::size_t c = 0; c < kPotis; ++c) {
        const std::size_t at = kFgPotiOffset + kEntry * c;
        if (bytes::u32(command, at) != 0) {
            potis[c] = bytes::u32(command, at + 4);
        }
    }
    // Must run after applyGpios, so that attenuation bits sent in the same command as the latch
    // are included. Without a latch write the bits are stored, but digital keeps its old setting.
    if (latchRaised) {
        unsigned setting = 0;
        for (std::size_t bit = 0; bit < 6; ++bit) {
            // The first output is the lowest bit: with only the second and fourth of the six on,
            // the setting is 2 + 8 = 10. Six bits give at most 63.
            setting |= (gpioOutputs[kFirstAttBit + bit] ? 1u : 0u) << bit;
        }
        digital = setting;
    }
    return true;
}

std::vector<TextCommand> PreAmpFgModel::textCommands() const
{
    auto& self = const_cast<PreAmpFgModel&>(*this); // as PreAmpCdeModel's
    return {moduleCommand(command::ampSetGain, [&self](const std::vector<std::string>& args, IBoardContext&) -> Words {
        // Works as the CDE gain command does, but with kDigitalMax as the limit and digital as the
        // target. The GPIO bits are not changed, so a later latch write replaces this setting with
        // the one they hold.
        const auto r = ramp(args, kDigitalMax);
        if (!r) {
            return std::nullopt;
        }
        self.lastRamp = r;
        self.digital = r->end;
        return std::vector<std::string>{};
    })};
}

std::vector<PvTable> PreAmpFgModel::pvTables() const
{
    // Channels in the order of the FG preamplifier's ADC name table: an idle
    // module without RF input (the detector's floor near 0.5 V), drain
    // currents in A.
    std::vector<ChannelValue> adcValues = {
        adc(0.5),  adc(0.5),  adc(0.12), adc(0.25), adc(-1.5), adc(-1.5), adc(-1.2), adc(6.0),
        adc(-6.0), adc(5.0),  adc(3.5),  adc(1.0),  adc(2.0),  adc(45.0), adc(10.0), adc(15.0),
        adc(5.0),  adc(2.5),  adc(8.0),  adc(2.5),  adc(1.2),  adc(1.0),  adc(1.0),  adc(1.5),
    };
    std::vector<ChannelValue> gpioValues(7, level(false));
    gpioValues[0] = level(true);
    return {table(kPreAmpAdcTable, kPvAdc, adcValues), table(kPreAmpGpioTable, kPvGpio, gpioValues)};
}

void addPreAmpModels(BoardModelRegistry& registry)
{
    registry.add(kMajorAmp, kPreAmpCdeType,
                 [](const BoardSlot&, unsigned) { return std::make_unique<PreAmpCdeModel>(); });
    // Both types get the FG model; nothing in it depends on which of the two was asked for.
    for (const unsigned type : {kPreAmpFType, kPreAmpFgType}) {
        registry.add(kMajorAmp, type, [](const BoardSlot&, unsigned) { return std::make_unique<PreAmpFgModel>(); });
    }
}

} // namespace kxmbsim::models
