/*
 * Sends set points, switch states and potentiometer settings to the CDE main amplifier and keeps
 * the bias currents and potentiometer values for its readers. Bias currents are stored first; a
 * change of operating state turns them into ten transistor entries, which the base class sends.
 * Potentiometer values take the opposite order and are stored after their command succeeded,
 * except in init. GPIO and single DAC writes go straight to the actors and store nothing here.
 * Enumeration values pass through the channel maps before a command is sent.
 */
#include "amps/cde/main/MainAmpCdeOut.h"

#include <map>
#include <stdexcept>
#include <string>

#include "HwLog.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::OpStateAmpOut;
using tarvel::vop::vtx::enums::cde::DacAmpMain;
using tarvel::vop::vtx::enums::cde::GpioAmpMain;
using tarvel::vop::vtx::enums::cde::PotiAmpMain;
using tarvel::vop::vtx::structs::cde::MainAmpPoti;

namespace {

// The channel maps: enumeration value to the module's channel.
const std::map<DacAmpMain, eMAINAMP_CDE_00_DAC_CH> kDacChannels = {
    {DacAmpMain::vGateTrans0, eMAINAMP_CDE_00_DAC_CH(0)}, {DacAmpMain::vGateTrans1, eMAINAMP_CDE_00_DAC_CH(1)},
    {DacAmpMain::vGateTrans2, eMAINAMP_CDE_00_DAC_CH(2)}, {DacAmpMain::vGateTrans3, eMAINAMP_CDE_00_DAC_CH(3)},
    {DacAmpMain::vGateTrans4, eMAINAMP_CDE_00_DAC_CH(4)}, {DacAmpMain::vGateTrans5, eMAINAMP_CDE_00_DAC_CH(5)},
    {DacAmpMain::vGateTrans6, eMAINAMP_CDE_00_DAC_CH(6)}, {DacAmpMain::vGateTrans7, eMAINAMP_CDE_00_DAC_CH(7)},
    {DacAmpMain::vGateDrv0, eMAINAMP_CDE_00_DAC_CH(8)},   {DacAmpMain::vGateDrv1, eMAINAMP_CDE_00_DAC_CH(9)},
};

const std::map<PotiAmpMain, eMAINAMP_CDE_00_POTI_CH> kPotiChannels = {
    {PotiAmpMain::thrCntrl, eMAINAMP_CDE_00_POTI_CH_REGELSCHWELLE},
    {PotiAmpMain::currDrain, eMAINAMP_CDE_00_POTI_CH_I_DRAIN},
    {PotiAmpMain::currGate, eMAINAMP_CDE_00_POTI_CH_I_GATE},
    {PotiAmpMain::voltPreDrv, eMAINAMP_CDE_00_POTI_CH_VORTREIBER},
};

const std::map<GpioAmpMain, eMAINAMP_CDE_00_GPIO_OUT_CH> kGpioChannels = {
    {GpioAmpMain::vdd1Off, eMAINAMP_CDE_00_GPIO_OUT_CH(0)},
    {GpioAmpMain::vdd2Off, eMAINAMP_CDE_00_GPIO_OUT_CH(1)},
    {GpioAmpMain::onOffP6V, eMAINAMP_CDE_00_GPIO_OUT_CH(2)},
    {GpioAmpMain::onOffM6V, eMAINAMP_CDE_00_GPIO_OUT_CH(3)},
};

// During calibration these set points replace the stored ones, which stay as they are for the next
// switch-over.
constexpr std::uint64_t kCalibrationPa = 100;
constexpr std::uint64_t kCalibrationDrv = 500;
// Set point of both drivers until setBiasCurrentsDrvs is called.
constexpr std::uint64_t kDriverStart = 1600;

} // namespace

eMAINAMP_CDE_00_DAC_CH cdeMainDacChannel(DacAmpMain dac)
{
    return kDacChannels.at(dac);
}

eMAINAMP_CDE_00_POTI_CH cdeMainPotiChannel(PotiAmpMain poti)
{
    return kPotiChannels.at(poti);
}

eMAINAMP_CDE_00_GPIO_OUT_CH cdeMainGpioChannel(GpioAmpMain gpio)
{
    return kGpioChannels.at(gpio);
}

MainAmpCdeTransistorValues createChannelValues(OpStateAmpOut state, const IMainAmpCdeOut::BiasCurrents& pas,
                                               const IMainAmpCdeOut::BiasCurrentDrvs& drivers)
{
    const auto mode = static_cast<std::uint8_t>(getTransMode(state));
    const bool calibration = state == OpStateAmpOut::biasCurrentCal;
    // Off wins over any set point. Otherwise the upper 32 bits are cut away, so 4294967297 would
    // be sent as 1.
    const auto value = [state](std::uint64_t setPoint) {
        return state == OpStateAmpOut::off ? 0u : static_cast<unsigned int>(setPoint & 0xffffffffu);
    };
    MainAmpCdeTransistorValues entries;
    for (unsigned int i = 0; i < pas.size(); ++i) {
        entries.push_back({eMAINAMP_CDE_00_DAC_CH(i), value(calibration ? kCalibrationPa : pas[i]), {0, mode}});
    }
    for (unsigned int j = 0; j < drivers.size(); ++j) {
        const std::uint64_t setPoint = calibration ? kCalibrationDrv : drivers[j];
        // The drivers follow the eight PAs, so j = 1 goes to channel 9, the one kDacChannels gives
        // for vGateDrv1. With the start values and state operate, that entry carries set point
        // 1600.
        entries.push_back({eMAINAMP_CDE_00_DAC_CH(8 + j), value(setPoint), {0, mode}});
    }
    return entries;
}

bool updatePotis(IMainAmpCdeOut::PotiValue& value, PotiAmpMain poti, unsigned int setting)
{
    MainAmpPoti potis = value.value();
    switch (poti) {
    case PotiAmpMain::thrCntrl:
        potis.thrCntrl = setting;
        break;
    case PotiAmpMain::currDrain:
        potis.currDrain = setting;
        break;
    case PotiAmpMain::currGate:
        potis.currGate = setting;
        break;
    case PotiAmpMain::voltPreDrv:
        potis.voltPreDrv = setting;
        break;
    // potiSet and potiEepSet map the value to a channel first, which throws for an unknown one, so
    // this branch serves direct callers.
    default:
        KX_HW_LOG(error, "Invalid poti value! " << static_cast<unsigned int>(poti));
        return false;
    }
    // The switch works on a copy and the whole struct is assigned once, so the three other
    // settings are carried over unchanged.
    value = potis;
    return true;
}

MainAmpCdeOut::MainAmpCdeOut(IUBlaze& ublaze, const BusModule& address,
                             const ActorsFactory<IMainAmpCdeActors>& factory, AmpType type)
    : Base(type, ublaze, address, factory), m_biasCurrentDrvs(BiasCurrentDrvs{kDriverStart, kDriverStart})
{
    // Must come last: init sends through the actors set up by Base and writes m_potis, so both
    // have to exist.
    init();
}

MainAmpCdeOut::MainAmpCdeOut(IUBlaze& ublaze, const BusModule& address, AmpType type)
    : MainAmpCdeOut(ublaze, address, ActorsFactory<IMainAmpCdeActors>(), type)
{
}

void MainAmpCdeOut::init()
{
    actors().setPotis("init", {{cdeMainPotiChannel(PotiAmpMain::thrCntrl), 0},
                               {cdeMainPotiChannel(PotiAmpMain::currDrain), 0},
                               {cdeMainPotiChannel(PotiAmpMain::currGate), 0},
                               {cdeMainPotiChannel(PotiAmpMain::voltPreDrv), 0}});
    m_potis = MainAmpPoti{};
    // This command names the two 6 V outputs alone; vdd1Off and vdd2Off are not part of it.
    actors().setGpios("init", {{cdeMainGpioChannel(GpioAmpMain::onOffP6V), false},
                               {cdeMainGpioChannel(GpioAmpMain::onOffM6V), false}});
}

std::optional<std::set<unsigned int>> MainAmpCdeOut::doSetTransistors(OpStateAmpOut state)
{
    // One copy of each set serves both the log line and the command, so the two agree even if the
    // set points change in between.
    const BiasCurrents pas = m_biasCurrents.value();
    const BiasCurrentDrvs drivers = m_biasCurrentDrvs.value();
    KX_HW_LOG(info, "set transistor operation state to " << opStateName(state) << " with currents "
                                                          << setPointsText(pas)
                                                          << " " << setPointsText(drivers));
    return setTransistors(createChannelValues(state, pas, drivers), state);
}

bool MainAmpCdeOut::setTransistorsOpState(OpStateAmpOut state)
{
    // True says that the command went through. The numbers in the returned set are dropped, so a
    // caller who needs them has to use doSetTransistors.
    return doSetTransistors(state).has_value();
}

std::set<unsigned int> MainAmpCdeOut::biasCurrentCalibration()
{
    KX_HW_LOG(info, "biasCurrentCalibration start");
    const auto result = doSetTransistors(OpStateAmpOut::biasCurrentCal);
    KX_HW_LOG(info, "biasCurrentCalibration finished ");
    // Runs whether or not the calibration command succeeded, so that the transistors are not meant
    // to stay at the calibration set points. Its own result is ignored; the caller gets the one of
    // the calibration.
    doSetTransistors(OpStateAmpOut::off);
    // A calibration command that never reached the module shows as a
    // missing report does.
    return result ? *result : std::set<unsigned int>{0};
}

bool MainAmpCdeOut::setBiasCurrents(const BiasCurrents& currents)
{
    // Stored before the state is checked, so the switch-overs below already send the new currents.
    // In any state but operate nothing is sent, and the currents wait for the next switch-over.
    m_biasCurrents = currents;
    if (transistorState() != OpStateAmpOut::operate) {
        return true;
    }
    // New currents are taken over by going to standby and back to operate. The second step runs
    // even if the first failed, and both must succeed for true.
    const bool standby = setTransistorsOpState(OpStateAmpOut::standby);
    const bool operate = setTransistorsOpState(OpStateAmpOut::operate);
    return standby && operate;
}

bool MainAmpCdeOut::setBiasCurrentsDrvs(const BiasCurrentDrvs& currents)
{
    // Stores without sending, also in operate. The values go out with the next switch-over, which
    // may be one started by setBiasCurrents.
    m_biasCurrentDrvs = currents;
    return true;
}

void MainAmpCdeOut::pvMainTranStates(const kxsharedmemory::statuspv::TransistorStates& report)
{
    // Connects the function of the interface with that of Base, which handles the report.
    Base::pvMainTranStates(report);
}

bool MainAmpCdeOut::gpioSet(GpioAmpMain gpio, bool on)
{
    const std::string label = "gpioSet: " + enumName(gpio);
    return actors().setGpios(label.c_str(), {{cdeMainGpioChannel(gpio), on}});
}

bool MainAmpCdeOut::potiSet(PotiAmpMain poti, unsigned int value)
{
    const std::string label = enumName(poti);
    // A failed command returns before updatePotis, so m_potis keeps the last setting that was sent
    // successfully.
    if (!actors().setPotis(label.c_str(), {{cdeMainPotiChannel(poti), value}})) {
        return false;
    }
    return updatePotis(m_potis, poti, value);
}

bool MainAmpCdeOut::potiEepSet(PotiAmpMain poti, unsigned int value)
{
    if (!SetPotiEep(enumName(poti), cdeMainPotiChannel(poti), value)) {
        return false;
    }
    // Changes m_potisEep and leaves m_potis alone, so the two may differ.
    return updatePotis(m_potisEep, poti, value);
}

bool MainAmpCdeOut::dacSet(DacAmpMain dac, unsigned int value)
{
    const std::string label = "dacSet: " + enumName(dac);
    // Writes one gate channel directly as a plain value. The stored bias currents are not changed,
    // so the next switch-over sends its own set point to that channel.
    return actors().setDacs(label.c_str(), {{cdeMainDacChannel(dac), value, {}}});
}

} // namespace businesslogic::vtx::hw
