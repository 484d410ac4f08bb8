/*
 * Turns logged commands into text by data type: a hardware-access body goes to the parts function
 * for its board class and type, a gain ramp is formatted from its arguments, and the rest give no
 * lines. The parts functions read through one Body, which remembers whether a read ran past the
 * end, so the short mark can only be decided once all parts are built. The text depends on the
 * body alone and is repeated for each addressed board. The offsets here must agree with those the
 * models decode with.
 */
#include "kxmbsim/models/CommandText.h"

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "kxaddressmaps/AddressMaps.h"
#include "kxmbsim/Bytes.h"
#include "kxmbsim/models/MainAmpModels.h"
#include "kxmbsim/models/PabModel.h"
#include "kxmbsim/models/PdModels.h"
#include "kxmbsim/models/PreAmpModels.h"
#include "kxsharedmemory/HwAccess.h"

namespace kxmbsim::models {

namespace {

constexpr unsigned kHwAccess = 4;
constexpr unsigned kText = 0;

// The bodies' layouts, as the models read them: GPIO entries of (set,
// value) bytes right behind the header, then the board's DAC, register and
// potentiometer entries.
constexpr std::size_t kGpioOffset = 37;
// A set marker byte followed by the value byte.
constexpr std::size_t kGpioEntry = 2;
// A 32-bit write code, a 32-bit value at byte 4 and two additional bytes at 8 and 9. The ACB
// potentiometers share this size but have a 16-bit marker.
constexpr std::size_t kEntry = 10;
constexpr std::size_t kAcbGpios = 188;
constexpr std::size_t kAcbRegisterOffset = 413;
constexpr std::size_t kAcbRegisterEntry = 5;
constexpr std::size_t kAcbRegisters = 11;
constexpr std::size_t kAcbPotiOffset = 468;
// Three GPIO entries of 2 bytes follow the header: 37 + 6 = 43. Nineteen DAC entries of 10 bytes
// then end at 233, the model's command size.
constexpr std::size_t kMainFgDacOffset = 43;
// Eleven GPIO entries end at 37 + 22 = 59.
constexpr std::size_t kPreFgDacOffset = 59;
// Four DAC entries end at 59 + 40 = 99; four potentiometers then reach the command size of 139.
constexpr std::size_t kPreFgPotiOffset = 99;
constexpr std::size_t kPdFgPotiOffset = 43;
constexpr std::uint32_t kWriteTransistor = 2;

// The FG boards' output names, as the driver's interface calls them; the
// name tables of the driver hold only their inputs.
constexpr std::array<const char*, 3> kMainFgGpios = {"vdd1Off", "vPreOn", "zeroGate"};
// The position in this list is the DAC channel, so entries must not be reordered; the transistor
// indexes below point into the same order.
constexpr std::array<const char*, 19> kMainFgDacs = {
    "vGatePreDrv", "dac1",        "vGateTrans3", "dac3",  "vGateTrans2", "dac5",        "vGateTrans1",
    "dac7",        "vGateTrans0", "dac9",        "vGateDrv", "dac11",   "vGateTrans5", "dac13",
    "vGateTrans4", "dac15",       "dac16",       "iDMaxOffset", "tempTest"};
// The transistors' gate DACs in transistor order, then the driver and the
// pre-driver.
constexpr std::array<std::size_t, 6> kMainFgPaDacs = {8, 6, 4, 2, 14, 12};
constexpr std::size_t kMainFgDrvDac = 10;
constexpr std::size_t kMainFgPreDrvDac = 0;
constexpr std::array<const char*, 11> kPreFgGpios = {"preGateOffReq", "vddOffReq", "leAdrf5720", "attD0",
                                                     "attD1",         "attD2",     "attD3",      "attD4",
                                                     "attD5",         "preTempSw", "preVgFailTest"};
constexpr std::array<const char*, 4> kPreFgDacs = {"dacVref", "acgAdjust", "tempRef", "odrRef"};

// A mode without a name keeps its number, for example "mode7", so that it still shows up in a
// comparison.
std::string modeName(unsigned mode)
{
    switch (mode) {
    case 1: return "off";
    case 4: return "standby";
    case 9: return "operate";
    case 11: return "biasCurrentCal";
    default: return "mode" + std::to_string(mode);
    }
}

/// Reads a command's body; a read beyond its bytes marks the line short.
class Body
{
public:
    // Keeps a reference to the bytes, so the command must outlive the Body.
    explicit Body(const std::vector<std::uint8_t>& data) : m_data(data) {}

    std::optional<unsigned> u8(std::size_t at) { return read([&] { return bytes::u8(m_data, at); }); }
    std::optional<unsigned> u16(std::size_t at) { return read([&] { return bytes::u16(m_data, at); }); }
    std::optional<std::uint32_t> u32(std::size_t at) { return read([&] { return bytes::u32(m_data, at); }); }
    // Once set, the mark stays set for the rest of the command, whichever part caused it.
    bool isShort() const { return m_short; }

    /// "<name>=<value>" of every set GPIO entry of `count`, but those
    /// `skip` names.
    template <typename Name>
    std::string gpios(std::size_t count, Name name, const std::function<bool(std::size_t)>& skip = {})
    {
        std::string text;
        for (std::size_t c = 0; c < count; ++c) {
            if (skip && skip(c)) {
                continue;
            }
            const std::size_t at = kGpioOffset + kGpioEntry * c;
            const auto set = u8(at);
            const auto value = u8(at + 1);
            // An entry cut off between marker and value is left out and only marks the line short.
            // The marker decides whether the entry shows, so a set value of 0 is still printed.
            if (set && value && *set != 0) {
                text += (text.empty() ? "" : " ") + name(c) + "=" + std::to_string(*value);
            }
        }
        return text;
    }

    /// "<name>=<value>" of every entry of `count` at `offset` whose write
    /// code (u32) is `code` (any but 0 when none is given).
    template <typename Name>
    std::string entries(std::size_t offset, std::size_t count, Name name, std::optional<std::uint32_t> code = {})
    {
        std::string text;
        for (std::size_t c = 0; c < count; ++c) {
            const std::size_t at = offset + kEntry * c;
            const auto written = u32(at);
            const auto value = u32(at + 4);
            // The optional code separates entries that share one table: with code 1, a DAC entry
            // written with code 2 is passed over.
            if (written && value && *written != 0 && (!code || *written == *code)) {
                text += (text.empty() ? "" : " ") + name(c) + "=" + std::to_string(*value);
            }
        }
        return text;
    }

private:
    // Turns the out_of_range of a read beyond the data into an empty result and the short mark.
    // The callers' loops carry on, so everything in front of the cut is still printed.
    template <typename Read>
    auto read(Read read) -> std::optional<decltype(read())>
    {
        try {
            return read();
        } catch (const std::out_of_range&) {
            m_short = true;
            return std::nullopt;
        }
    }

    const std::vector<std::uint8_t>& m_data;
    bool m_short = false;
};

// Empty text adds nothing, so a section without set entries leaves no bare label. An empty `what`
// adds the text without a label.
void add(std::vector<std::string>& parts, const std::string& what, const std::string& text)
{
    if (!text.empty()) {
        parts.push_back(what.empty() ? text : what + " " + text);
    }
}

std::string numbered(const char* kind, std::size_t c)
{
    return std::string(kind) + std::to_string(c);
}

// The returned function refers to `names` instead of copying it, so the array must outlive it; the
// tables passed here are all constants at namespace scope. An index beyond the table falls back to
// the kind and number, such as "dac19".
template <std::size_t N>
auto named(const std::array<const char*, N>& names, const char* kind)
{
    return [&names, kind](std::size_t c) { return c < names.size() ? std::string(names[c]) : numbered(kind, c); };
}

std::vector<std::string> acbParts(Body& body)
{
    std::vector<std::string> parts;
    add(parts, "gpio", body.gpios(kAcbGpios, [](std::size_t c) { return std::to_string(c); }));
    std::string registers;
    // Registers need a loop of their own: their entries are 5 bytes with a one-byte marker, which
    // entries() does not read.
    for (std::size_t c = 0; c < kAcbRegisters; ++c) {
        const std::size_t at = kAcbRegisterOffset + kAcbRegisterEntry * c;
        const auto set = body.u8(at);
        const auto value = body.u32(at + 1);
        if (set && value && *set != 0) {
            registers += (registers.empty() ? "" : " ") + std::to_string(c) + "=" + std::to_string(*value);
        }
    }
    add(parts, "register", registers);
    // The potentiometers' set marker is 16 bits wide.
    std::string potis;
    // The name table sets the number of entries, so each index has a name and no fallback is
    // needed.
    for (std::size_t c = 0; c < kxaddressmaps::addrMap_acbX_00_poti_ch.size(); ++c) {
        const std::size_t at = kAcbPotiOffset + kEntry * c;
        const auto set = body.u16(at);
        const auto value = body.u32(at + 4);
        if (set && value && *set != 0) {
            potis += (potis.empty() ? "" : " ") + std::string(kxaddressmaps::addrMap_acbX_00_poti_ch[c]) + "=" +
                     std::to_string(*value);
        }
    }
    add(parts, "poti", potis);
    return parts;
}

// An output without a name in the switch is printed as "gpio" and its number.
std::vector<std::string> pabParts(Body& body)
{
    std::vector<std::string> parts;
    add(parts, "", body.gpios(PabModel::kGpioOutputs, [](std::size_t c) {
        switch (c) {
        case ePAB_SPI_00_GPIO_OUT_CH_DRAIN_SWITCH: return std::string("drainSwitch");
        case ePAB_SPI_00_GPIO_OUT_CH_RELAY: return std::string("relay");
        default: return numbered("gpio", c);
        }
    }));
    return parts;
}

std::vector<std::string> mainFgParts(Body& body)
{
    std::vector<std::string> parts;
    add(parts, "", body.gpios(kMainFgGpios.size(), named(kMainFgGpios, "gpio")));
    // Only plain values (write code 1) are listed here; transistor settings get the combined text
    // below.
    add(parts, "dac", body.entries(kMainFgDacOffset, kMainFgDacs.size(), named(kMainFgDacs, "dac"), 1));
    // Transistor entries travel together: one set point per transistor,
    // the mode in the second additional byte.
    const auto mode = body.u32(kMainFgDacOffset + kEntry * kMainFgPaDacs[0]) == kWriteTransistor
                          ? body.u8(kMainFgDacOffset + kEntry * kMainFgPaDacs[0] + 9)
                          : std::nullopt;
    // The entry of the first transistor alone decides. It is DAC 8, at 43 + 80 = 123, so its write
    // code must be 2 and its mode is byte 132. With another code, or if either read runs past the
    // end, no transistor text is added.
    if (mode) {
        // Reads the value without looking at that entry's own write code, as the entries are taken
        // to travel together. A value past the end becomes "?", which keeps the other positions in
        // place.
        const auto setPoint = [&body](std::size_t dac) {
            const auto value = body.u32(kMainFgDacOffset + kEntry * dac + 4);
            return value ? std::to_string(*value) : std::string("?");
        };
        std::string pas;
        // Runs in transistor order, not channel order: DAC 8 comes first and DAC 12 last.
        for (const std::size_t dac : kMainFgPaDacs) {
            pas += (pas.empty() ? "" : ", ") + setPoint(dac);
        }
        parts.push_back("transistors " + modeName(*mode) + " pa={" + pas + "} drv=" + setPoint(kMainFgDrvDac) +
                        " preDrv=" + setPoint(kMainFgPreDrvDac));
    }
    return parts;
}

std::vector<std::string> preFgParts(Body& body)
{
    std::vector<std::string> parts;
    // Attenuator bits with the latch raised are one setting; the latch
    // falling again is a command of its own.
    const auto latch = body.u8(kGpioOffset + kGpioEntry * PreAmpFgModel::kLatch);
    const auto latchValue = body.u8(kGpioOffset + kGpioEntry * PreAmpFgModel::kLatch + 1);
    // Both bytes count: an entry that is not set, or one that lowers the latch, does not make a
    // setting.
    const bool latched = latch && latchValue && *latch != 0 && *latchValue != 0;
    const auto attenuatorLine = [](std::size_t c) {
        return c == PreAmpFgModel::kLatch || (c >= PreAmpFgModel::kFirstAttBit && c < PreAmpFgModel::kFirstAttBit + 6);
    };
    if (latched) {
        unsigned setting = 0;
        // The first attenuator bit is the lowest. Setting 20 is 4 + 16, so bits 2 and 4 are high,
        // which are GPIO outputs 5 and 7 with their value bytes at 48 and 52.
        for (std::size_t bit = 0; bit < 6; ++bit) {
            const auto value = body.u8(kGpioOffset + kGpioEntry * (PreAmpFgModel::kFirstAttBit + bit) + 1);
            setting |= (value && *value != 0 ? 1u : 0u) << bit;
        }
        parts.push_back("attenuator " + std::to_string(setting));
    }
    // With the latch raised, the latch and its six bits are already covered by the attenuator text
    // and are skipped. Otherwise they are listed by name, so the falling latch reads
    // "leAdrf5720=0".
    add(parts, "", body.gpios(kPreFgGpios.size(), named(kPreFgGpios, "gpio"),
                              [&](std::size_t c) { return latched && attenuatorLine(c); }));
    // No write code is given, so a DAC entry with any code but 0 is listed.
    add(parts, "dac", body.entries(kPreFgDacOffset, kPreFgDacs.size(), named(kPreFgDacs, "dac")));
    add(parts, "poti", body.entries(kPreFgPotiOffset, kxaddressmaps::addrMap_preAmp_FG_00_poti_ch.size(),
                                    named(kxaddressmaps::addrMap_preAmp_FG_00_poti_ch, "poti")));
    return parts;
}

// The three outputs have no names here and print as gpio0 to gpio2; the potentiometers follow them
// at 37 + 6 = 43.
std::vector<std::string> pdFgParts(Body& body)
{
    std::vector<std::string> parts;
    add(parts, "", body.gpios(PdFgModel::kGpioOutputs, [](std::size_t c) { return numbered("gpio", c); }));
    add(parts, "poti", body.entries(kPdFgPotiOffset, kxaddressmaps::addrMap_pd_FG_00_poti_ch.size(),
                                    named(kxaddressmaps::addrMap_pd_FG_00_poti_ch, "poti")));
    return parts;
}

// Needs a command with a header, which commandText checks before the call. Amplifier and detector
// types other than those handled here give no line at all, even when their body is cut off.
std::vector<std::string> hwAccessLines(const LoggedCommand& command)
{
    const CommandHeader& header = *command.header;
    Body body(command.data);
    std::vector<std::string> parts;
    switch (header.hwMajor) {
    case kMajorAcb: parts = acbParts(body); break;
    case kMajorPab: parts = pabParts(body); break;
    case kMajorAmp:
        if (header.hwMinor == kMainAmpFgType) {
            parts = mainFgParts(body);
        } else if (header.hwMinor == kPreAmpFgType || header.hwMinor == kPreAmpFType) {
            parts = preFgParts(body);
        } else {
            return {};
        }
        break;
    case kMajorPd:
        if (header.hwMinor != kPdFgType) {
            return {};
        }
        parts = pdFgParts(body);
        break;
    default: return {};
    }
    std::string text;
    for (const auto& part : parts) {
        text += (text.empty() ? "" : " ") + part;
    }
    // Must stay behind the switch, because the mark is only complete after the parts have read the
    // body.
    if (body.isShort()) {
        text += " (short)";
    }
    std::vector<std::string> lines;
    const auto destinations = header.destinations();
    // The ACB gets one line under its fixed slot name, whatever destinations the header lists.
    if (header.hwMajor == kMajorAcb) {
        lines.push_back(toString(BoardSlot::acb()) + ": " + text);
        return lines;
    }
    // A command to amplifiers 3.0 and 3.1 gives two lines that differ only in the slot; one
    // without destinations gives none.
    for (const ModuleAddress& address : destinations) {
        const BoardSlot slot{header.hwMajor, address.bus, address.module};
        lines.push_back(toString(slot) + ": " + text);
    }
    return lines;
}

std::vector<std::string> textLines(const LoggedCommand& command)
{
    // The five arguments are bus, module, start, end and step: "3 1 63 20 1" becomes "amp 3.1:
    // gainRamp 63 20 1". The exact count also guards the indexing below.
    if (command.number != kxaddressmaps::command::ampSetGain || command.args.size() != 5) {
        return {};
    }
    const auto& a = command.args;
    return {"amp " + a[0] + "." + a[1] + ": gainRamp " + a[2] + " " + a[3] + " " + a[4]};
}

} // namespace

std::vector<std::string> commandText(const LoggedCommand& command)
{
    // The header is tested here because hwAccessLines dereferences it without a check.
    if (command.dataType == kHwAccess && command.header) {
        return hwAccessLines(command);
    }
    if (command.dataType == kText) {
        return textLines(command);
    }
    return {};
}

std::vector<std::string> commandTexts(const std::vector<LoggedCommand>& log)
{
    std::vector<std::string> lines;
    for (const LoggedCommand& command : log) {
        // The returned vector lives until the loop ends and belongs to nobody else, so its strings
        // can be moved out.
        for (auto& line : commandText(command)) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

} // namespace kxmbsim::models
