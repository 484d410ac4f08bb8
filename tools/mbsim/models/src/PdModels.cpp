/*
 * Simulates two detector modules that store potentiometer settings and, on the FG model, GPIO
 * outputs. Hardware commands reach the potentiometers through a shared helper that skips unmarked
 * entries. On the CDE model, text commands read those settings and also read and write a second
 * set, potiEeproms, which hardware commands leave alone. The ADC and GPIO tables hold fixed start
 * values that nothing here updates afterwards.
 */
#include "kxmbsim/models/PdModels.h"

#include <optional>
#include <string>

#include "kxaddressmaps/AddressMaps.h"
#include "kxmbsim/Bytes.h"
#include "ModelWords.h"

namespace kxmbsim::models {

namespace {

namespace command = kxaddressmaps::command;

constexpr std::size_t kPotiEntry = 10;
constexpr std::size_t kCdePotiOffset = 37;
constexpr std::size_t kFgGpioOffset = 37;
constexpr std::size_t kGpioEntry = 2;
// GPIO entries start at 37 and take two bytes each, which leaves room for three before this
// offset. A further output would overlap the first potentiometer entry.
constexpr std::size_t kFgPotiOffset = 43;

using Words = std::optional<std::vector<std::string>>;
using words::adc;
using words::decimal;
using words::hex;
using words::index;

/// Sets `potis` from the entries of `command` at `offset` that carry a set
/// marker.
template <std::size_t N>
void applyPotis(std::array<std::uint32_t, N>& potis, std::span<const std::uint8_t> command, std::size_t offset)
{
    // The array's size sets how many entries are read. A zero marker keeps the old setting;
    // otherwise the value is taken from four bytes into the entry, with no range check.
    for (std::size_t c = 0; c < N; ++c) {
        const std::size_t at = offset + kPotiEntry * c;
        if (bytes::u16(command, at) != 0) {
            potis[c] = bytes::u32(command, at + 4);
        }
    }
}

using Handler = std::function<Words(PdCdeModel&, const std::vector<std::string>&)>;

// Binds a handler written against a model parameter to one model. The stored lambda owns the
// handler but only refers to the model, which must therefore outlive the command.
TextCommand moduleCommand(unsigned number, Handler handler, PdCdeModel& model)
{
    TextCommand text;
    text.number = number;
    text.address = TextAddress::Module;
    text.handler = [&model, handler = std::move(handler)](const std::vector<std::string>& args, IBoardContext&) {
        return handler(model, args);
    };
    return text;
}

// Takes a pointer to the array member, so one handler body serves both potis and potiEeproms. The
// answer is hexadecimal without a prefix: a stored 26 reads as "1a".
Handler readPoti(std::array<std::uint32_t, PdCdeModel::kPotis> PdCdeModel::*values)
{
    return [values](PdCdeModel& m, const std::vector<std::string>& args) -> Words {
        // The argument count is tested first, so args[0] is not touched when the list is empty.
        const auto poti = args.size() == 1 ? index(args[0], PdCdeModel::kPotis) : std::nullopt;
        if (!poti) {
            return std::nullopt;
        }
        return std::vector<std::string>{hex((m.*values)[*poti])};
    };
}

PvTable gpioTable()
{
    PvTable table;
    table.name = kPdGpioTable;
    table.dataType = kPvGpio;
    table.defaults = {{1.0, 0, true}};
    return table;
}

} // namespace

// Accepts every command, since a potentiometer entry has no value that would be refused.
bool PdCdeModel::hwAccess(std::span<const std::uint8_t> command, IBoardContext&)
{
    ++commands;
    applyPotis(potis, command, kCdePotiOffset);
    return true;
}

std::vector<TextCommand> PdCdeModel::textCommands() const
{
    // The engine asks once, owns this model and calls the handlers under its
    // lock; they change the model's own state, which the interface's const
    // does not cover.
    auto& self = const_cast<PdCdeModel&>(*this); // see above
    std::vector<TextCommand> commands;
    commands.push_back(moduleCommand(command::pdGetPoti, readPoti(&PdCdeModel::potis), self));
    commands.push_back(moduleCommand(command::pdGetPoti_EEMEM_RDAC, readPoti(&PdCdeModel::potiEeproms), self));
    commands.push_back(moduleCommand(
        command::pdSetPoti_EEMEM_RDAC,
        [](PdCdeModel& m, const std::vector<std::string>& args) -> Words {
            const auto poti = args.size() == 2 ? index(args[0], kPotis) : std::nullopt;
            const auto value = args.size() == 2 ? decimal(args[1]) : std::nullopt;
            if (!poti || !value) {
                return std::nullopt;
            }
            // Leaves potis as it is, so after this set pdGetPoti still answers with the value from
            // the last hardware command.
            m.potiEeproms[*poti] = *value;
            return std::vector<std::string>{};
        },
        self));
    return commands;
}

std::vector<PvTable> PdCdeModel::pvTables() const
{
    PvTable adcTable;
    adcTable.name = kPdAdcTable;
    adcTable.dataType = kPvAdc;
    // PROB_VL, P3V6_INT, PROB_RL, P3V3_REF, TEMP_VL, REGELCDE, P5V_REF, P6V,
    // PROB_VL_2, PROB_RL_2, P2V5_REF; probes in volts.
    adcTable.defaults = {adc(1.0), adc(3.6), adc(0.5), adc(3.3), adc(35.0), adc(2.5),
                         adc(5.0), adc(6.0), adc(1.2), adc(0.6), adc(2.5)};
    return {adcTable, gpioTable()};
}

bool PdFgModel::hwAccess(std::span<const std::uint8_t> command, IBoardContext&)
{
    // Checks all outputs before the counter or any output changes. The level byte matters only in
    // a marked entry, where it must be 0 or 1.
    for (std::size_t c = 0; c < kGpioOutputs; ++c) {
        const std::size_t at = kFgGpioOffset + kGpioEntry * c;
        if (bytes::u8(command, at) != 0 && bytes::u8(command, at + 1) > 1) {
            return false;
        }
    }
    ++commands;
    for (std::size_t c = 0; c < kGpioOutputs; ++c) {
        const std::size_t at = kFgGpioOffset + kGpioEntry * c;
        if (bytes::u8(command, at) != 0) {
            gpioOutputs[c] = bytes::u8(command, at + 1) != 0;
        }
    }
    applyPotis(potis, command, kFgPotiOffset);
    return true;
}

std::vector<PvTable> PdFgModel::pvTables() const
{
    PvTable adcTable;
    adcTable.name = kPdAdcTable;
    adcTable.dataType = kPvAdc;
    // DET_V_HEATER, DET_OVEN_TEMP, DET_VDD_MON, p6V_PERM_MON, m6V_PERM_MON,
    // p3V5_FILT_MON, p5V_FILT_MON, RL_PWR_AV_MON, RL_PWR_PK_MON,
    // VL_PWR_AV_MON, VL_PWR_PK_MON, DET_VREG_F_MON; probes in volts.
    adcTable.defaults = {adc(5.0), adc(45.0), adc(5.0), adc(6.0), adc(-6.0), adc(3.5),
                         adc(5.0), adc(0.5),  adc(0.6), adc(1.0), adc(1.2),  adc(3.3)};
    return {adcTable, gpioTable()};
}

void addPdModels(BoardModelRegistry& registry)
{
    // Both CDE types get the same model class, and each factory call builds a separate object, so
    // boards share no settings.
    for (unsigned type : {kPdCdeInternalType, kPdCdeCombinerType}) {
        registry.add(kMajorPd, type, [](const BoardSlot&, unsigned) { return std::make_unique<PdCdeModel>(); });
    }
    registry.add(kMajorPd, kPdFgType, [](const BoardSlot&, unsigned) { return std::make_unique<PdFgModel>(); });
}

} // namespace kxmbsim::models
