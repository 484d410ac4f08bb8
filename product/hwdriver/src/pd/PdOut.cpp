/*
 * Sends potentiometer and GPIO settings to the detectors and keeps a copy of the potentiometer
 * values for observers. Tables map each enum value to its channel, its name for labels and, for
 * potentiometers, its field in the published settings. A setter sends first and updates the copy
 * only when the command succeeded, so the copy does not run ahead of the board. On init a CDE
 * detector reads its settings back, whereas an FG detector is put into a fixed starting state.
 */
#include "pd/PdOut.h"

#include <stdexcept>
#include <string>
#include <unordered_map>

#include "HwLog.h"
#include "businesslogic/vtx/hw/pd/Pd.h"

namespace businesslogic::vtx::hw {

namespace cde = tarvel::vop::vtx::enums::cde;
namespace fg = tarvel::vop::vtx::enums::fg;

namespace {

// A hardware channel and the name used for it in command labels.
template <typename Ch>
struct Channel
{
    Ch channel;
    const char* name;
};

// Adds the settings field, so that sending and storing use the same row and cannot drift apart.
template <typename Ch, typename Record>
struct PotiChannel : Channel<Ch>
{
    /// The field of the published settings.
    std::uint64_t Record::*field;
};

using CdePoti = tarvel::vop::vtx::structs::cde::PdPoti;
using FgPoti = tarvel::vop::vtx::structs::fg::PdPoti;

// The one table per kind of output: the channel of each value and its name.
const std::unordered_map<cde::PotiPd, PotiChannel<ePD_CDE_00_POTI_CH, CdePoti>> kCdePotis{
    {cde::PotiPd::rflOffset, {{ePD_CDE_00_POTI_CH_REFL_OFFSET, "rflOffset"}, &CdePoti::rflOffset}},
    {cde::PotiPd::fwdOffset, {{ePD_CDE_00_POTI_CH_FRWD_OFFSET, "fwdOffset"}, &CdePoti::fwdOffset}},
};

// These tables are read with at(), which throws std::out_of_range for a missing key; a new enum
// value needs its row before it is used.
const std::unordered_map<fg::PotiPd, PotiChannel<ePD_FG_00_POTI_CH, FgPoti>> kFgPotis{
    {fg::PotiPd::vlPwrC, {{ePD_FG_00_POTI_CH_VL_PWR_C, "vlPwrC"}, &FgPoti::vlPwrC}},
    {fg::PotiPd::reflPwrC, {{ePD_FG_00_POTI_CH_REFL_PWR_C, "reflPwrC"}, &FgPoti::reflPwrC}},
};

const std::unordered_map<fg::GpioPd, Channel<ePD_FG_00_GPIO_OUT_CH>> kFgGpios{
    {fg::GpioPd::tempSwMp, {static_cast<ePD_FG_00_GPIO_OUT_CH>(0), "tempSwMp"}},
    {fg::GpioPd::potiReset, {static_cast<ePD_FG_00_GPIO_OUT_CH>(1), "potiReset"}},
    {fg::GpioPd::fpgaIsMaster, {static_cast<ePD_FG_00_GPIO_OUT_CH>(2), "fpgaIsMaster"}},
};

/// Replaces the field of `poti` in `target` (observers told on change);
/// false with an error line for a value outside `potis`.
template <typename Value, typename Map, typename Poti>
bool updatePotis(Value& target, const Map& potis, Poti poti, unsigned int value)
{
    const auto found = potis.find(poti);
    if (found == potis.end()) {
        KX_HW_LOG(error, "updatePotis Invalid poti value! ");
        return false;
    }
    // Works on a copy and assigns it whole, so the other potentiometer keeps its value and
    // observers see one complete record.
    auto content = target.value();
    content.*(found->second.field) = value;
    target = content;
    return true;
}

} // namespace

PdCdeOut::PdCdeOut(IUBlaze& ublaze, const BusModule& address, tarvel::vop::vtx::enums::PdType type,
                   const ActorsFactory<IPdCdeActors>& factory)
    : m_client("pd", ublaze, address), m_actors(factory.create(m_client, Pd::convertType(type)))
{
}

// An unknown `poti` throws before anything is sent. For fwdOffset the label reads "potiSet:
// fwdOffset".
bool PdCdeOut::potiSet(cde::PotiPd poti, unsigned int value)
{
    const auto& channel = kCdePotis.at(poti);
    const std::string label = std::string("potiSet: ") + channel.name;
    if (!m_actors->setPotis(label.c_str(), {{channel.channel, value}})) {
        return false;
    }
    return updatePotis(m_potis, kCdePotis, poti, value);
}

// Goes through the client directly rather than the actors, and records the value in m_potisEep;
// the copy of the working values in m_potis stays as it is.
bool PdCdeOut::potiEepSet(cde::PotiPd poti, unsigned int value)
{
    const auto& channel = kCdePotis.at(poti);
    const std::string label = std::string("potiEepSet: ") + channel.name;
    if (!m_client.SetValue<unsigned int, 0>(label, kSetPotiEep, channel.channel, value)) {
        return false;
    }
    return updatePotis(m_potisEep, kCdePotis, poti, value);
}

// `command` chooses between the working value and the EEPROM value. On failure `result` is left
// untouched, which _readBack relies on.
bool PdCdeOut::getPoti(cde::PotiPd poti, std::uint64_t& result, unsigned int command)
{
    const auto& channel = kCdePotis.at(poti);
    // The client delivers an unsigned int, while the settings hold 64 bits; the local variable
    // bridges the two.
    unsigned int read = 0;
    if (!m_client.GetValue(channel.name, command, {std::to_string(channel.channel)}, read)) {
        return false;
    }
    result = read;
    return true;
}

bool PdCdeOut::getPoti(cde::PotiPd poti, std::uint64_t& result)
{
    return getPoti(poti, result, kGetPoti);
}

bool PdCdeOut::getPotiEep(cde::PotiPd poti, std::uint64_t& result)
{
    return getPoti(poti, result, kGetPotiEep);
}

void PdCdeOut::_readBack(PotiValue& target, unsigned int command)
{
    // A read that fails keeps what was stored: a made-up 0 would be
    // published as if the board had said so.
    tarvel::vop::vtx::structs::cde::PdPoti content = target.value();
    // The results are ignored on purpose: each read stands alone, so one failure still lets the
    // other value through.
    getPoti(cde::PotiPd::fwdOffset, content.fwdOffset, command);
    getPoti(cde::PotiPd::rflOffset, content.rflOffset, command);
    // One assignment after both reads, so observers do not see a half-updated pair.
    target = content;
}

// Fills both copies from the board and writes nothing to it.
void PdCdeOut::init()
{
    _readBack(m_potis, kGetPoti);
    _readBack(m_potisEep, kGetPotiEep);
}

PdFgOut::PdFgOut(IUBlaze& ublaze, const BusModule& address, const ActorsFactory<IPdFgActors>& factory)
    : m_client("pd", ublaze, address), m_actors(factory.create(m_client, kHwType))
{
}

// As PdCdeOut::potiSet, with the FG table.
bool PdFgOut::potiSet(fg::PotiPd poti, unsigned int value)
{
    const auto& channel = kFgPotis.at(poti);
    const std::string label = std::string("potiSet: ") + channel.name;
    if (!m_actors->setPotis(label.c_str(), {{channel.channel, value}})) {
        return false;
    }
    return updatePotis(m_potis, kFgPotis, poti, value);
}

// No copy of the GPIO state is kept; the return value is the only sign of whether the command was
// carried out. An unknown `gpio` throws.
bool PdFgOut::gpioSet(fg::GpioPd gpio, bool on)
{
    const auto& channel = kFgGpios.at(gpio);
    const std::string label = std::string("gpioSet: ") + channel.name;
    return m_actors->setGpios(label.c_str(), {{channel.channel, on}});
}

// Each step runs whatever became of the one before, and the results are not reported.
void PdFgOut::init()
{
    // One command sets all three outputs, with potiReset off and fpgaIsMaster on.
    m_actors->setGpios("Init Gpios", {{kFgGpios.at(fg::GpioPd::tempSwMp).channel, false},
                                      {kFgGpios.at(fg::GpioPd::potiReset).channel, false},
                                      {kFgGpios.at(fg::GpioPd::fpgaIsMaster).channel, true}});
    // A separate command, because potiReset has to go from off to on; the potentiometers are
    // written only after that.
    gpioSet(fg::GpioPd::potiReset, true);
    // Through potiSet rather than the actors, so that a successful write also puts the 0 into
    // m_potis.
    potiSet(fg::PotiPd::vlPwrC, 0);
    potiSet(fg::PotiPd::reflPwrC, 0);
}

} // namespace businesslogic::vtx::hw
