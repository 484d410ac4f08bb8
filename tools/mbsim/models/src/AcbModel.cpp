/*
 * Simulates the ACB by decoding binary hardware-access commands and text commands into the model's
 * public state. hwAccess checks a whole command before it changes anything, and the text handlers
 * likewise check their arguments before they write, so a refused command leaves no partial change.
 * The text handlers are lambdas bound to the model that returned them. The process-value tables
 * give the values the board starts with, and the switch command later updates one of them through
 * the board context.
 */
#include "kxmbsim/models/AcbModel.h"

#include <string>

#include "kxaddressmaps/AddressMaps.h"
#include "kxmbsim/Bytes.h"
#include "ModelWords.h"

namespace kxmbsim::models {

namespace {

namespace command = kxaddressmaps::command;

// The body of the hardware-access command.
constexpr std::size_t kGpioOffset = 37;
// Each entry is a set marker byte and then a value byte. The 376 bytes from 37 up to 413 hold 188
// entries, so output 47 has its marker at byte 131 and its value at byte 132.
constexpr std::size_t kGpioEntry = 2;
constexpr std::size_t kRegisterOffset = 413;
// One marker byte and a 32-bit value right behind it; eleven entries fill the 55 bytes up to the
// potentiometers at 468.
constexpr std::size_t kRegisterEntry = 5;
constexpr std::size_t kPotiOffset = 468;
// A 16-bit marker at the start and a 32-bit value at byte 4; the other bytes of the entry are not
// read.
constexpr std::size_t kPotiEntry = 10;

using Words = std::optional<std::vector<std::string>>;

using words::adc;
using words::decimal;
using words::hex;
using words::index;
using words::level;

using Handler = std::function<Words(AcbModel&, const std::vector<std::string>&, IBoardContext&)>;

// Binds a handler to `model` by reference, so the returned command must not outlive the model. The
// handler itself is moved into the command.
TextCommand unaddressed(unsigned number, Handler handler, AcbModel& model)
{
    TextCommand text;
    text.number = number;
    text.address = TextAddress::None;
    text.handler = [&model, handler = std::move(handler)](const std::vector<std::string>& args, IBoardContext& ctx) {
        return handler(model, args, ctx);
    };
    return text;
}

/// "<poti>": one of `values` in hexadecimal.
Handler readPoti(std::array<std::uint32_t, AcbModel::kPotis> AcbModel::*values)
{
    // The member pointer lets one handler serve both the live potentiometers and their
    // non-volatile copies.
    return [values](AcbModel& m, const std::vector<std::string>& args, IBoardContext&) -> Words {
        // The count is tested first, so args[0] is not touched when the list is empty.
        const auto poti = args.size() == 1 ? index(args[0], AcbModel::kPotis) : std::nullopt;
        if (!poti) {
            return std::nullopt;
        }
        return std::vector<std::string>{hex((m.*values)[*poti])};
    };
}

} // namespace

bool AcbModel::hwAccess(std::span<const std::uint8_t> command, IBoardContext&)
{
    // The first pass only checks. A set entry with value 2 refuses the command while the state is
    // still untouched; the same value behind a zero marker is ignored.
    for (std::size_t c = 0; c < kGpioOutputs; ++c) {
        const std::size_t at = kGpioOffset + kGpioEntry * c;
        if (bytes::u8(command, at) != 0 && bytes::u8(command, at + 1) > 1) {
            return false;
        }
    }
    // Counted after the check, so refused commands do not show up here.
    ++commands;
    for (std::size_t c = 0; c < kGpioOutputs; ++c) {
        const std::size_t at = kGpioOffset + kGpioEntry * c;
        if (bytes::u8(command, at) != 0) {
            gpioOutputs[c] = bytes::u8(command, at + 1) != 0;
        }
    }
    for (std::size_t c = 0; c < kRegisterOutputs; ++c) {
        const std::size_t at = kRegisterOffset + kRegisterEntry * c;
        if (bytes::u8(command, at) != 0) {
            registers[c] = bytes::u32(command, at + 1);
        }
    }
    for (std::size_t c = 0; c < kPotis; ++c) {
        const std::size_t at = kPotiOffset + kPotiEntry * c;
        // The marker is two bytes wide, unlike those of the GPIO and register entries, so both
        // bytes have to be read to tell whether the entry is set.
        if (bytes::u16(command, at) != 0) {
            potis[c] = bytes::u32(command, at + 4);
        }
    }
    return true;
}

// Each handler answers with its reply words, with an empty list when it has nothing to report, or
// with nullopt when it does not accept the arguments.
std::vector<TextCommand> AcbModel::textCommands() const
{
    // The engine asks once, owns this model and calls the handlers under its
    // lock; they change the model's own state, which the interface's const
    // does not cover.
    auto& self = const_cast<AcbModel&>(*this); // see above
    std::vector<TextCommand> commands;
    commands.push_back(unaddressed(command::acbGetPoti, readPoti(&AcbModel::potis), self));
    commands.push_back(unaddressed(
        command::acbGetPoti_EEMEM,
        [](AcbModel& m, const std::vector<std::string>& args, IBoardContext&) -> Words {
            if (args.empty()) {
                return std::nullopt;
            }
            std::vector<std::string> words;
            // One word per requested address, in the order asked. A single bad address drops the
            // whole answer.
            for (const auto& arg : args) {
                const auto at = index(arg, kMemoryBytes);
                if (!at) {
                    return std::nullopt;
                }
                words.push_back(hex(m.memory[*at], "%02X"));
            }
            return words;
        },
        self));
    commands.push_back(unaddressed(
        command::acbSetPoti_EEMEM,
        [](AcbModel& m, const std::vector<std::string>& args, IBoardContext&) -> Words {
            if (args.empty() || args.size() % 2 != 0) {
                return std::nullopt;
            }
            // All addresses come first and then all values: "3 4 10 20" writes 10 to byte 3 and 20
            // to byte 4.
            const std::size_t n = args.size() / 2;
            // Collected before anything is written, so a bad pair late in the list leaves the
            // memory unchanged.
            std::vector<std::pair<std::size_t, std::uint8_t>> writes;
            for (std::size_t i = 0; i < n; ++i) {
                const auto at = index(args[i], kMemoryBytes);
                const auto value = decimal(args[n + i]);
                if (!at || !value || *value > 0xff) {
                    return std::nullopt;
                }
                writes.emplace_back(*at, static_cast<std::uint8_t>(*value));
            }
            // Written in argument order, so the last value wins when an address appears twice.
            for (const auto& [at, value] : writes) {
                m.memory[at] = value;
            }
            return std::vector<std::string>{};
        },
        self));
    commands.push_back(unaddressed(command::acbGetPoti_EEMEM_RDAC, readPoti(&AcbModel::potiEeproms), self));
    commands.push_back(unaddressed(
        command::acbSetPoti_EEMEM_RDAC,
        [](AcbModel& m, const std::vector<std::string>& args, IBoardContext&) -> Words {
            const auto poti = args.size() == 2 ? index(args[0], kPotis) : std::nullopt;
            const auto value = args.size() == 2 ? decimal(args[1]) : std::nullopt;
            if (!poti || !value) {
                return std::nullopt;
            }
            // Only the non-volatile copy changes; the live value in `potis` stays as it is.
            m.potiEeproms[*poti] = *value;
            return std::vector<std::string>{};
        },
        self));
    commands.push_back(unaddressed(
        command::swSetGPIO,
        [](AcbModel& m, const std::vector<std::string>& args, IBoardContext& ctx) -> Words {
            if (args.size() != 3) {
                return std::nullopt;
            }
            // The limit of 2 keeps port and output usable as array indexes and restricts the state
            // to 0 or 1.
            const auto port = index(args[0], 2);
            const auto output = index(args[1], 2);
            const auto state = index(args[2], 2);
            if (!port || !output || !state) {
                return std::nullopt;
            }
            m.switchOutputs[*port][*output] = *state == 1;
            // Keeps the published process value in step with `switchOutputs`; without it the
            // port's table would still show the old level.
            ctx.setProcessValue(kSwitchPortTables[*port], static_cast<unsigned>(*output), level(*state == 1));
            return std::vector<std::string>{};
        },
        self));
    commands.push_back(unaddressed(
        command::miniBl_pwrOff,
        [](AcbModel& m, const std::vector<std::string>& args, IBoardContext&) -> Words {
            const auto value = args.size() == 1 ? decimal(args[0]) : std::nullopt;
            if (!value) {
                return std::nullopt;
            }
            m.powerOff = *value;
            return std::vector<std::string>{};
        },
        self));
    return commands;
}

std::vector<PvTable> AcbModel::pvTables() const
{
    PvTable adcTable;
    adcTable.name = kAcbAdcTable;
    adcTable.dataType = kPvAdc;
    // Channels in the order of the ACB's ADC name table.
    adcTable.defaults = {adc(45.0), adc(1.0), adc(1.0),  adc(1.8),  adc(1.0), adc(1.8), adc(1.2),  adc(35.0),
                         adc(2.5),  adc(2.5), adc(48.0), adc(48.0), adc(5.0), adc(3.5), adc(30.0), adc(12.0),
                         adc(6.0),  adc(1.8), adc(-6.0), adc(2.5),  adc(2.5), adc(5.0), adc(12.0)};

    PvTable gpioTable;
    gpioTable.name = kAcbGpioTable;
    gpioTable.dataType = kPvGpio;
    // All 69 inputs start low except the power-good input set below.
    gpioTable.defaults.assign(69, level(false));
    constexpr std::size_t kPwrOk1 = 12;
    gpioTable.defaults[kPwrOk1] = level(true);

    PvTable registerTable;
    registerTable.name = kAcbRegisterTable;
    registerTable.dataType = kPvRegister;
    // Project type, version, variant, patch, two fan speeds, exception
    // status, watchdog.
    registerTable.defaults = {{930, 0, true},  {2, 0, true},    {4, 0, true}, {1, 0, true},
                              {3000, 0, true}, {3000, 0, true}, {0, 0, true}, {0, 0, true}};

    std::vector<PvTable> tables = {adcTable, gpioTable, registerTable};
    // One table per switch port, carrying the switch's class and type instead of the ACB's. The
    // names must stay those that the swSetGPIO handler passes to setProcessValue.
    for (unsigned port = 0; port < 2; ++port) {
        PvTable switchTable;
        switchTable.name = kSwitchPortTables[port];
        switchTable.dataType = kPvGpio;
        switchTable.defaults = {level(false), level(false)};
        switchTable.hwMajor = kMajorSwitch;
        switchTable.hwMinor = kSwitchType;
        switchTable.port = port;
        switchTable.addr = 0;
        tables.push_back(switchTable);
    }
    return tables;
}

void addAcbModel(BoardModelRegistry& registry)
{
    // The factory ignores its slot arguments and gives each call a fresh model with its own state.
    registry.add(kMajorAcb, kAcbType, [](const BoardSlot&, unsigned) { return std::make_unique<AcbModel>(); });
}

} // namespace kxmbsim::models
