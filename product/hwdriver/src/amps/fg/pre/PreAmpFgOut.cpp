/*
 * Sends the preamplifier's settings to the MicroBlaze: switches, DACs, potentiometers and the
 * digital attenuator. Enumeration values are translated to channels through fixed maps, and the
 * actors turn the channel lists into binary commands; only the gain ramp goes straight to the
 * client as a text command. The potentiometer settings are also kept here, and are updated only
 * after the board has accepted them. PreAmpFg drives this part at start-up and for every gain
 * change.
 */
#include "amps/fg/pre/PreAmpFgOut.h"

#include <algorithm>
#include <map>
#include <string>

#include "HwLog.h"
#include "TarvelVop/detail/Enumeration.h"
#include "businesslogic/vtx/hw/amps/Amp.h"
#include "kxaddressmaps/AddressMaps.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::fg::DacAmpPre;
using tarvel::vop::vtx::enums::fg::GpioAmpPre;
using tarvel::vop::vtx::enums::fg::PotiAmpPre;
using tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal;

namespace {

namespace command = kxaddressmaps::command;

// The attenuator bits attD0 to attD5 take the consecutive channels 3 to 8, lowest bit first, with
// their latch on channel 2.
const std::map<GpioAmpPre, ePREAMP_FG_00_GPIO_OUT_CH> kGpioChannels = {
    {GpioAmpPre::preGateOffReq, ePREAMP_FG_00_GPIO_OUT_CH(0)}, {GpioAmpPre::vddOffReq, ePREAMP_FG_00_GPIO_OUT_CH(1)},
    {GpioAmpPre::leAdrf5720, ePREAMP_FG_00_GPIO_OUT_CH(2)},    {GpioAmpPre::attD0, ePREAMP_FG_00_GPIO_OUT_CH(3)},
    {GpioAmpPre::attD1, ePREAMP_FG_00_GPIO_OUT_CH(4)},         {GpioAmpPre::attD2, ePREAMP_FG_00_GPIO_OUT_CH(5)},
    {GpioAmpPre::attD3, ePREAMP_FG_00_GPIO_OUT_CH(6)},         {GpioAmpPre::attD4, ePREAMP_FG_00_GPIO_OUT_CH(7)},
    {GpioAmpPre::attD5, ePREAMP_FG_00_GPIO_OUT_CH(8)},         {GpioAmpPre::preTempSw, ePREAMP_FG_00_GPIO_OUT_CH(9)},
    {GpioAmpPre::preVgFailTest, ePREAMP_FG_00_GPIO_OUT_CH(10)},
};

const std::map<DacAmpPre, ePREAMP_FG_00_DAC_CH> kDacChannels = {
    {DacAmpPre::dacVref, ePREAMP_FG_00_DAC_CH(0)},
    {DacAmpPre::acgAdjust, ePREAMP_FG_00_DAC_CH(1)},
    {DacAmpPre::tempRef, ePREAMP_FG_00_DAC_CH(2)},
    {DacAmpPre::odrRef, ePREAMP_FG_00_DAC_CH(3)},
};

const std::map<PotiAmpPre, ePREAMP_FG_00_POTI_CH> kPotiChannels = {
    {PotiAmpPre::vGateCha3024, ePREAMP_FG_00_POTI_CH(0)},
    {PotiAmpPre::vGateHmc998, ePREAMP_FG_00_POTI_CH(1)},
    {PotiAmpPre::vGateHmc994, ePREAMP_FG_00_POTI_CH(2)},
    {PotiAmpPre::scalePwrInC, ePREAMP_FG_00_POTI_CH(3)},
};

// The largest value six attenuator bits can hold.
constexpr unsigned int kDigitalMax = 63;

// Text for the command labels; a value without a known name appears as its number, so building a
// label does not depend on the value being valid.
template <class Enum>
std::string name(Enum value)
{
    const auto text = tarvel::vop::detail::enumText(value);
    return text ? std::string(*text) : std::to_string(static_cast<unsigned int>(value));
}

ePREAMP_FG_00_GPIO_OUT_CH gpio(GpioAmpPre value)
{
    return kGpioChannels.at(value);
}

} // namespace

ePREAMP_FG_00_GPIO_OUT_CH fgPreGpioChannel(GpioAmpPre value)
{
    return kGpioChannels.at(value);
}

ePREAMP_FG_00_DAC_CH fgPreDacChannel(DacAmpPre dac)
{
    return kDacChannels.at(dac);
}

ePREAMP_FG_00_POTI_CH fgPrePotiChannel(PotiAmpPre poti)
{
    return kPotiChannels.at(poti);
}

// Works on a copy and assigns it once, so the other three settings are kept and a rejected value
// returns before anything is stored.
bool updatePotis(IPreAmpFgOut::PotiValue& potis, PotiAmpPre poti, unsigned int value)
{
    auto content = potis.value();
    switch (poti) {
    case PotiAmpPre::vGateCha3024:
        content.vGateCha3024 = value;
        break;
    case PotiAmpPre::vGateHmc998:
        content.vGateHmc998 = value;
        break;
    case PotiAmpPre::vGateHmc994:
        content.vGateHmc994 = value;
        break;
    case PotiAmpPre::scalePwrInC:
        content.scalePwrInC = value;
        break;
    default:
        KX_HW_LOG(error, "Invalid poti value! " << static_cast<unsigned int>(poti));
        return false;
    }
    potis = content;
    return true;
}

// The base is constructed first, which is why client() can already be used to create the actors.
// The factory is needed only during this call and is not kept, so the other constructor can pass a
// temporary.
PreAmpFgOut::PreAmpFgOut(IUBlaze& ublaze, const BusModule& address, const ActorsFactory<IPreAmpFgActors>& factory,
                         AmpType type)
    : BaseAmpOut(type, ublaze, address), m_actors(factory.create(client(), Amp::convertType(type)))
{
    init();
}

PreAmpFgOut::PreAmpFgOut(IUBlaze& ublaze, const BusModule& address, AmpType type)
    : PreAmpFgOut(ublaze, address, ActorsFactory<IPreAmpFgActors>(), type)
{
}

// Takes the latch low, so that the first digitalGainSet produces a rising edge. The remaining
// switches, among them preGateOffReq and the attenuator bits, get no set marker in this command.
bool PreAmpFgOut::init()
{
    return m_actors->setGpios("init", {{gpio(GpioAmpPre::vddOffReq), false},
                                       {gpio(GpioAmpPre::preTempSw), false},
                                       {gpio(GpioAmpPre::preVgFailTest), false},
                                       {gpio(GpioAmpPre::leAdrf5720), false}});
}

// An enumeration value outside the map throws from the channel lookup, before anything is sent;
// dacSet and potiSet behave the same way.
bool PreAmpFgOut::gpioSet(GpioAmpPre value, bool on)
{
    const std::string label = "gpioSet: " + name(value);
    const auto channel = fgPreGpioChannel(value);
    return m_actors->setGpios(label.c_str(), {{channel, on}});
}

bool PreAmpFgOut::dacSet(DacAmpPre dac, unsigned int value)
{
    const std::string label = "dacSet: " + name(dac);
    const auto channel = fgPreDacChannel(dac);
    return m_actors->setDacs(label.c_str(), {{channel, value, DacAdditionalValues{}}});
}

bool PreAmpFgOut::potiSet(PotiAmpPre poti, unsigned int value)
{
    const std::string label = "potiSet: " + name(poti);
    const auto channel = fgPrePotiChannel(poti);
    // A failed command leaves the stored setting as it was, so potis() goes on showing the last
    // value that was accepted.
    if (!m_actors->setPotis(label.c_str(), {{channel, value}})) {
        return false;
    }
    return updatePotis(m_potis, poti, value);
}

// Sends the four potentiometers first and then three DACs, stopping at the first command that
// fails. The acgAdjust DAC is not part of it: PreAmpFg::init sets that one just before calling
// here.
bool PreAmpFgOut::assemblyInit(const PreAmpAssemblyCal& cal)
{
    // Keeps the low 32 bits, so 4294967301 (2^32 + 5) would be sent as 5. The explicit cast is
    // also required because the braced lists below do not accept a narrowing conversion.
    const auto cut = [](std::uint64_t value) { return static_cast<unsigned int>(value); }; // 32-bit entries
    if (!m_actors->setPotis("assemblyInit", {{fgPrePotiChannel(PotiAmpPre::scalePwrInC), cut(cal.scalePwrInC)},
                                             {fgPrePotiChannel(PotiAmpPre::vGateCha3024), cut(cal.vGateCha3024)},
                                             {fgPrePotiChannel(PotiAmpPre::vGateHmc994), cut(cal.vGateHmc994)},
                                             {fgPrePotiChannel(PotiAmpPre::vGateHmc998), cut(cal.vGateHmc998)}})) {
        KX_HW_LOG(error, "assemblyInit " << client().IdStr() << " can not init assembly potis!");
        return false;
    }
    auto potis = m_potis.value();
    potis.vGateCha3024 = cal.vGateCha3024;
    potis.vGateHmc998 = cal.vGateHmc998;
    potis.vGateHmc994 = cal.vGateHmc994;
    potis.scalePwrInC = cal.scalePwrInC;
    // Recorded before the DACs are tried: if they fail, the function returns false, yet the
    // potentiometers have already been set and potis() has to show that.
    m_potis = potis;
    if (!m_actors->setDacs("assemblyInit", {{fgPreDacChannel(DacAmpPre::odrRef), cut(cal.odrRef), {}},
                                            {fgPreDacChannel(DacAmpPre::dacVref), cut(cal.vRef), {}},
                                            {fgPreDacChannel(DacAmpPre::tempRef), cut(cal.tempRef), {}}})) {
        KX_HW_LOG(error, "assemblyInit " << client().IdStr() << " can not init assembly dacs!");
        return false;
    }
    return true;
}

// Start and end are attenuator settings, limited to 63, so a start of 70 is sent as 63; the step
// is passed on unchanged. In the ramp of PreAmpFg one setting is 0.5 dB, so its 1.5 dB step
// arrives here as 3.
bool PreAmpFgOut::gainRamped(unsigned int start, unsigned int end, unsigned int step)
{
    const unsigned int from = std::min(start, kDigitalMax);
    const unsigned int to = std::min(end, kDigitalMax);
    KX_HW_LOG(debug, "src/amps/fg/pre/PreAmpFgOut:gainRamped write to uBlaze [" << from << ", " << to << ", " << step
                                                                                 << "]");
    return client().Set("gainRamped", command::ampSetGain,
                        {std::to_string(from), std::to_string(to), std::to_string(step)});
}

// Bit 0 drives attD0, so the value 37 (binary 100101) switches on attD0, attD2 and attD5. Neither
// command's result is reported to the caller.
void PreAmpFgOut::digitalGainSet(const std::bitset<6>& bits)
{
    // Bits and latch in one command, then the latch back: one pulse of the
    // latch with the new bits present.
    m_actors->setGpios("digitalGainSet", {{gpio(GpioAmpPre::attD0), bits[0]},
                                          {gpio(GpioAmpPre::attD1), bits[1]},
                                          {gpio(GpioAmpPre::attD2), bits[2]},
                                          {gpio(GpioAmpPre::attD3), bits[3]},
                                          {gpio(GpioAmpPre::attD4), bits[4]},
                                          {gpio(GpioAmpPre::attD5), bits[5]},
                                          {gpio(GpioAmpPre::leAdrf5720), true}});
    // This needs a command of its own: a message has one entry per channel, so a second latch
    // value in the list above would overwrite the first and there would be no pulse.
    gpioSet(GpioAmpPre::leAdrf5720, false);
}

} // namespace businesslogic::vtx::hw
