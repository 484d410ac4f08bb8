/*
 * Drives the CDE preamplifier's outputs: potentiometer, DACs, GPIO outputs, gain ramp and RF
 * attenuator. Potentiometer, DAC and GPIO settings go through the actors object, the others
 * straight through the module client. Potentiometer settings are remembered for observers once the
 * command has succeeded. The input-power threshold is the one setting that needs a calculation,
 * from dBm over the detector voltage to DAC counts, and it depends on the calibration point set
 * beforehand.
 */
#include "amps/cde/pre/PreAmpCdeOut.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "HwLog.h"
#include "TarvelVop/detail/Enumeration.h"
#include "businesslogic/vtx/hw/amps/Amp.h"
#include "kxaddressmaps/AddressMaps.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::cde::DacAmpPre;
using tarvel::vop::vtx::enums::cde::PotiAmpPre;
using tarvel::vop::vtx::structs::CalRfIn;

namespace {

namespace command = kxaddressmaps::command;

// Holds every DAC that can be addressed; a new enumerator needs an entry here, or cdePreDacChannel
// throws for it.
const std::map<DacAmpPre, ePREAMP_CDE_00_DAC_CH> kDacChannels = {
    {DacAmpPre::thrPwrIn, ePREAMP_CDE_00_DAC_CH(0)},
    {DacAmpPre::thrPwrLim, ePREAMP_CDE_00_DAC_CH(1)},
    {DacAmpPre::detBias, ePREAMP_CDE_00_DAC_CH(2)},
    {DacAmpPre::vAttCtrl, ePREAMP_CDE_00_DAC_CH(3)},
};

// GPIO outputs.
constexpr unsigned int kEnableSplitter = 0;
constexpr unsigned int kEnableSpiForDigAtt = 1;
constexpr unsigned int kEnableOsc = 2;
constexpr unsigned int kPkReset = 3;
constexpr unsigned int kRfOff = 4;

constexpr unsigned int kRfAttChannel = 0;
constexpr unsigned int kRfAttMax = 127;
// The threshold DAC sees two thirds of the detector voltage; 4096 counts
// over 2.5 V.
constexpr double kThrDivider = 2.0 / 3.0;
constexpr double kDacCountsPerVolt = 1638.4;

// Gives the enumerator's text, or its number in decimal when the enumeration has no text for the
// value, so a label is never empty for want of a name.
template <class Enum>
std::string name(Enum value)
{
    const auto text = tarvel::vop::detail::enumText(value);
    return text ? std::string(*text) : std::to_string(static_cast<unsigned int>(value));
}

// Formats with six decimals, so 2.5 becomes "2.500000". snprintf cuts a longer text to the buffer
// and still terminates it.
std::string percentF(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

} // namespace

ePREAMP_CDE_00_DAC_CH cdePreDacChannel(DacAmpPre dac)
{
    return kDacChannels.at(dac);
}

bool updatePotis(IPreAmpCdeOut::PotiValue& potis, PotiAmpPre poti, unsigned int value)
{
    if (poti != PotiAmpPre::thrCntrl) {
        KX_HW_LOG(error, "Invalid poti value! " << static_cast<unsigned int>(poti));
        return false;
    }
    // Changes a copy and assigns it as a whole, because the assignment is what lets the value
    // notice a change.
    auto content = potis.value();
    content.thrCntrl = value;
    potis = content;
    return true;
}

// The base is constructed before the members, so client() can be used to create the actors. The
// init() call has to wait for the body, since it needs both the actors and the stored
// potentiometer values.
PreAmpCdeOut::PreAmpCdeOut(IUBlaze& ublaze, const BusModule& address,
                           const ActorsFactory<IPreAmpCdeActors>& factory, AmpType type)
    : BaseAmpOut(type, ublaze, address), m_actors(factory.create(client(), Amp::convertType(type)))
{
    init();
}

// The temporary factory lives until the delegated constructor has returned, which is long enough
// because it is used there only to create the actors.
PreAmpCdeOut::PreAmpCdeOut(IUBlaze& ublaze, const BusModule& address, AmpType type)
    : PreAmpCdeOut(ublaze, address, ActorsFactory<IPreAmpCdeActors>(), type)
{
}

bool PreAmpCdeOut::init()
{
    return potiSet(PotiAmpPre::thrCntrl, 0);
}

bool PreAmpCdeOut::potiSet(PotiAmpPre poti, unsigned int value)
{
    const std::string label = name(poti);
    // The hardware comes first: when the command fails, the stored setting stays as it was and
    // observers hear nothing.
    if (!m_actors->setPotis(label.c_str(), {{ePREAMP_CDE_00_POTI_CH(0), value}})) {
        return false;
    }
    return updatePotis(m_potis, poti, value);
}

// Keeps its result in m_potisEep, apart from the setting made by potiSet, so neither call alters
// what the other one has stored.
bool PreAmpCdeOut::potiEepSet(PotiAmpPre poti, unsigned int value)
{
    if (!SetPotiEep(name(poti), 0, value)) {
        return false;
    }
    return updatePotis(m_potisEep, poti, value);
}

bool PreAmpCdeOut::gainRamped(unsigned int start, unsigned int end, unsigned int step)
{
    // Both ends of the ramp are capped at 127: start 10 and end 200 go out as 10 and 127. The step
    // is passed on as given.
    return client().Set("gainRamped", command::ampSetGain,
                        {std::to_string(std::min(start, kRfAttMax)), std::to_string(std::min(end, kRfAttMax)),
                         std::to_string(step)});
}

// Common path of the GPIO setters: a list with a single entry, so the other outputs are not part
// of the command.
bool PreAmpCdeOut::_gpio(const char* label, unsigned int channel, bool on)
{
    return m_actors->setGpios(label, {{ePREAMP_CDE_00_GPIO_OUT_CH(channel), on}});
}

bool PreAmpCdeOut::EnableSplitter(bool on)
{
    return _gpio("EnableSplitter", kEnableSplitter, on);
}

bool PreAmpCdeOut::EnableSpiForDigAtt(bool on)
{
    return _gpio("EnableSpiForDigAtt", kEnableSpiForDigAtt, on);
}

bool PreAmpCdeOut::EnableOsc(bool on)
{
    return _gpio("EnableOsc", kEnableOsc, on);
}

bool PreAmpCdeOut::PkReset(bool on)
{
    return _gpio("PkReset", kPkReset, on);
}

bool PreAmpCdeOut::RfOff(bool on)
{
    return _gpio("RfOff", kRfOff, on);
}

bool PreAmpCdeOut::RfAtt(unsigned int setting)
{
    return client().Set("RfAtt", command::ampSetRfAtt, {std::to_string(kRfAttChannel), std::to_string(setting)});
}

// Sets the threshold for an input power in dBm. The calibrated detector voltage is scaled by two
// thirds and then turned into counts: 3.0 V at the detector gives 2.0 V at the DAC, 3276.8 counts,
// sent as 3276 because the cast drops the fraction. The limit of 2.5 V is thus reached at 3.75 V
// from the detector. A refused value sends nothing, so the DAC keeps its earlier setting.
bool PreAmpCdeOut::ThrPwrIn(unsigned int dBm)
{
    // Uses the point as it is now; setting a new point later does not send the threshold again.
    const double v = RfInVoltDbmConvert::toVolt(dBm, _point());
    const double u = v * kThrDivider;
    if (u > kThrPwrInMaxVolt) {
        KX_HW_LOG(error, "Can not set PreAmp ThrPwrIn DAC to " << percentF(u) << "V! Maximum value is "
                                                                << percentF(kThrPwrInMaxVolt) << "V");
        return false;
    }
    // Below 0 V the conversion to DAC counts has no meaning (and no defined
    // result): refused like a voltage above the range.
    if (u < 0.0) {
        KX_HW_LOG(error, "Can not set PreAmp ThrPwrIn DAC to " << percentF(u) << "V! Minimum value is "
                                                                << percentF(0.0) << "V");
        return false;
    }
    return dacSet(DacAmpPre::thrPwrIn, static_cast<unsigned int>(u * kDacCountsPerVolt));
}

void PreAmpCdeOut::setRfInCalInterpolationPoint(const CalRfIn& point)
{
    std::lock_guard lock(m_pointMutex);
    m_point = point;
}

CalRfIn PreAmpCdeOut::_point() const
{
    std::lock_guard lock(m_pointMutex);
    return m_point;
}

bool PreAmpCdeOut::dacSet(DacAmpPre dac, unsigned int value)
{
    // A named string, because the pointer from c_str() has to stay valid throughout the call
    // below.
    const std::string label = "dacSet: " + name(dac);
    const auto channel = cdePreDacChannel(dac);
    return m_actors->setDacs(label.c_str(), {{channel, value, DacAdditionalValues{}}});
}

} // namespace businesslogic::vtx::hw
