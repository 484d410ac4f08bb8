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

template <typename Ch>
struct Channel
{
    Ch channel;
    const char* name;
};

// The one table per kind of output: the channel of each value and its name.
const std::unordered_map<cde::PotiPd, Channel<ePD_CDE_00_POTI_CH>> kCdePotis{
    {cde::PotiPd::rflOffset, {ePD_CDE_00_POTI_CH_REFL_OFFSET, "rflOffset"}},
    {cde::PotiPd::fwdOffset, {ePD_CDE_00_POTI_CH_FRWD_OFFSET, "fwdOffset"}},
};

const std::unordered_map<fg::PotiPd, Channel<ePD_FG_00_POTI_CH>> kFgPotis{
    {fg::PotiPd::vlPwrC, {ePD_FG_00_POTI_CH_VL_PWR_C, "vlPwrC"}},
    {fg::PotiPd::reflPwrC, {ePD_FG_00_POTI_CH_REFL_PWR_C, "reflPwrC"}},
};

const std::unordered_map<fg::GpioPd, Channel<ePD_FG_00_GPIO_OUT_CH>> kFgGpios{
    {fg::GpioPd::tempSwMp, {static_cast<ePD_FG_00_GPIO_OUT_CH>(0), "tempSwMp"}},
    {fg::GpioPd::potiReset, {static_cast<ePD_FG_00_GPIO_OUT_CH>(1), "potiReset"}},
    {fg::GpioPd::fpgaIsMaster, {static_cast<ePD_FG_00_GPIO_OUT_CH>(2), "fpgaIsMaster"}},
};

void logInvalidPoti()
{
    KX_HW_LOG(error, "updatePotis Invalid poti value! ");
}

} // namespace

PdCdeOut::PdCdeOut(IUBlaze& ublaze, const BusModule& address, tarvel::vop::vtx::enums::PdType type,
                   const ActorsFactory<IPdCdeActors>& factory)
    : m_client("pd", ublaze, address), m_actors(factory.create(m_client, Pd::convertType(type)))
{
}

bool PdCdeOut::potiSet(cde::PotiPd poti, unsigned int value)
{
    const auto& channel = kCdePotis.at(poti);
    const std::string label = std::string("potiSet: ") + channel.name;
    if (!m_actors->setPotis(label.c_str(), {{channel.channel, value}})) {
        return false;
    }
    return _updatePotis(m_potis, poti, value);
}

bool PdCdeOut::potiEepSet(cde::PotiPd poti, unsigned int value)
{
    const auto& channel = kCdePotis.at(poti);
    const std::string label = std::string("potiEepSet: ") + channel.name;
    if (!m_client.SetValue<unsigned int, 0>(label, kSetPotiEep, channel.channel, value)) {
        return false;
    }
    return _updatePotis(m_potisEep, poti, value);
}

bool PdCdeOut::getPoti(cde::PotiPd poti, std::uint64_t& result, unsigned int command)
{
    const auto& channel = kCdePotis.at(poti);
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
    getPoti(cde::PotiPd::fwdOffset, content.fwdOffset, command);
    getPoti(cde::PotiPd::rflOffset, content.rflOffset, command);
    target = content;
}

void PdCdeOut::init()
{
    _readBack(m_potis, kGetPoti);
    _readBack(m_potisEep, kGetPotiEep);
}

bool PdCdeOut::_updatePotis(PotiValue& target, cde::PotiPd poti, unsigned int value)
{
    tarvel::vop::vtx::structs::cde::PdPoti content = target.value();
    switch (poti) {
    case cde::PotiPd::rflOffset:
        content.rflOffset = value;
        break;
    case cde::PotiPd::fwdOffset:
        content.fwdOffset = value;
        break;
    default:
        logInvalidPoti();
        return false;
    }
    target = content;
    return true;
}

PdFgOut::PdFgOut(IUBlaze& ublaze, const BusModule& address, const ActorsFactory<IPdFgActors>& factory)
    : m_client("pd", ublaze, address), m_actors(factory.create(m_client, kHwType))
{
}

bool PdFgOut::potiSet(fg::PotiPd poti, unsigned int value)
{
    const auto& channel = kFgPotis.at(poti);
    const std::string label = std::string("potiSet: ") + channel.name;
    if (!m_actors->setPotis(label.c_str(), {{channel.channel, value}})) {
        return false;
    }
    return _updatePotis(m_potis, poti, value);
}

bool PdFgOut::gpioSet(fg::GpioPd gpio, bool on)
{
    const auto& channel = kFgGpios.at(gpio);
    const std::string label = std::string("gpioSet: ") + channel.name;
    return m_actors->setGpios(label.c_str(), {{channel.channel, on}});
}

void PdFgOut::init()
{
    m_actors->setGpios("Init Gpios", {{kFgGpios.at(fg::GpioPd::tempSwMp).channel, false},
                                      {kFgGpios.at(fg::GpioPd::potiReset).channel, false},
                                      {kFgGpios.at(fg::GpioPd::fpgaIsMaster).channel, true}});
    gpioSet(fg::GpioPd::potiReset, true);
    potiSet(fg::PotiPd::vlPwrC, 0);
    potiSet(fg::PotiPd::reflPwrC, 0);
}

bool PdFgOut::_updatePotis(PotiValue& target, fg::PotiPd poti, unsigned int value)
{
    tarvel::vop::vtx::structs::fg::PdPoti content = target.value();
    switch (poti) {
    case fg::PotiPd::vlPwrC:
        content.vlPwrC = value;
        break;
    case fg::PotiPd::reflPwrC:
        content.reflPwrC = value;
        break;
    default:
        logInvalidPoti();
        return false;
    }
    target = content;
    return true;
}

} // namespace businesslogic::vtx::hw
