/*
 * Controls the FG main amplifier's transistors, GPIO outputs and DACs. A state change takes the
 * stored bias currents, turns them into one entry per transistor and sends them as a single
 * command through the base class. New bias currents are stored first and sent at once only while
 * the amplifier operates; otherwise the next state change picks them up. Construction brings the
 * outputs to a defined start and requests the off state.
 */
#include "amps/fg/main/MainAmpFgOut.h"

#include <array>
#include <map>
#include <stdexcept>
#include <string>

#include "HwLog.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::OpStateAmpOut;
using tarvel::vop::vtx::enums::fg::DacAmpMain;
using tarvel::vop::vtx::enums::fg::GpioAmpMain;
using tarvel::vop::vtx::structs::fg::MainAmpDrivers;

namespace {

const std::map<DacAmpMain, eMAINAMP_FG_00_DAC_CH> kDacChannels = {
    {DacAmpMain::vGateTrans0, eMAINAMP_FG_00_DAC_CH(8)},  {DacAmpMain::vGateTrans1, eMAINAMP_FG_00_DAC_CH(6)},
    {DacAmpMain::vGateTrans2, eMAINAMP_FG_00_DAC_CH(4)},  {DacAmpMain::vGateTrans3, eMAINAMP_FG_00_DAC_CH(2)},
    {DacAmpMain::vGateTrans4, eMAINAMP_FG_00_DAC_CH(14)}, {DacAmpMain::vGateTrans5, eMAINAMP_FG_00_DAC_CH(12)},
    {DacAmpMain::vGateDrv, eMAINAMP_FG_00_DAC_CH(10)},    {DacAmpMain::vGatePreDrv, eMAINAMP_FG_00_DAC_CH(0)},
    {DacAmpMain::iDMaxOffset, eMAINAMP_FG_00_DAC_CH(17)}, {DacAmpMain::tempTest, eMAINAMP_FG_00_DAC_CH(18)},
};

const std::map<GpioAmpMain, eMAINAMP_FG_00_GPIO_OUT_CH> kGpioChannels = {
    {GpioAmpMain::vdd1Off, eMAINAMP_FG_00_GPIO_OUT_CH(0)},
    {GpioAmpMain::vPreOn, eMAINAMP_FG_00_GPIO_OUT_CH(1)},
    {GpioAmpMain::zeroGate, eMAINAMP_FG_00_GPIO_OUT_CH(2)},
};

// The PA transistors' gate DACs in transistor order.
constexpr std::array<DacAmpMain, 6> kPaDacs = {DacAmpMain::vGateTrans0, DacAmpMain::vGateTrans1,
                                               DacAmpMain::vGateTrans2, DacAmpMain::vGateTrans3,
                                               DacAmpMain::vGateTrans4, DacAmpMain::vGateTrans5};

// Set point for every transistor during calibration, in place of the stored bias currents.
constexpr std::uint64_t kCalibration = 100;
constexpr unsigned int kDacFull = 4095;

} // namespace

// Throws std::out_of_range for a DAC without an entry in the map, so a caller gets no command out
// for an unknown one.
eMAINAMP_FG_00_DAC_CH fgMainDacChannel(DacAmpMain dac)
{
    return kDacChannels.at(dac);
}

// Like the DAC lookup, throws std::out_of_range for an unknown output.
eMAINAMP_FG_00_GPIO_OUT_CH fgMainGpioChannel(GpioAmpMain gpio)
{
    return kGpioChannels.at(gpio);
}

// Builds eight entries, the six PA transistors followed by driver and pre-driver, all with the
// same mode. With a stored set point of 350, an entry carries 0 for off, 100 for bias-current
// calibration and 350 for any other state.
MainAmpFgTransistorValues createChannelValues(OpStateAmpOut state, const IMainAmpFgOut::BiasCurrents& pas,
                                              const MainAmpDrivers& drivers)
{
    const auto mode = static_cast<std::uint8_t>(getTransMode(state));
    const bool calibration = state == OpStateAmpOut::biasCurrentCal;
    const auto value = [state, calibration](std::uint64_t setPoint) {
        if (state == OpStateAmpOut::off) {
            // The literal has to be unsigned: both returns of the lambda must deduce the same
            // type.
            return 0u;
        }
        // Keeps the low 32 bits of the 64-bit set point, so 0x100000005 would go out as 5.
        return static_cast<unsigned int>((calibration ? kCalibration : setPoint) & 0xffffffffu);
    };
    MainAmpFgTransistorValues entries;
    for (std::size_t i = 0; i < kPaDacs.size(); ++i) {
        entries.push_back({fgMainDacChannel(kPaDacs[i]), value(pas[i]), {0, mode}});
    }
    entries.push_back({fgMainDacChannel(DacAmpMain::vGateDrv), value(drivers.drv), {0, mode}});
    entries.push_back({fgMainDacChannel(DacAmpMain::vGatePreDrv), value(drivers.preDrv), {0, mode}});
    return entries;
}

MainAmpFgOut::MainAmpFgOut(IUBlaze& ublaze, const BusModule& address, const ActorsFactory<IMainAmpFgActors>& factory,
                           AmpType type)
    : Base(type, ublaze, address, factory)
{
    // Runs in the body, when the base with its actors and the stored currents is already
    // constructed.
    init();
}

MainAmpFgOut::MainAmpFgOut(IUBlaze& ublaze, const BusModule& address, AmpType type)
    : MainAmpFgOut(ublaze, address, ActorsFactory<IMainAmpFgActors>(), type)
{
}

// Sends GPIO outputs, then the two auxiliary DACs, then the transistors' off state. The results
// are not looked at, so a command that returns false stops neither the following ones nor the
// construction.
void MainAmpFgOut::init()
{
    actors().setGpios("init", {{fgMainGpioChannel(GpioAmpMain::vdd1Off), true},
                               {fgMainGpioChannel(GpioAmpMain::zeroGate), true},
                               {fgMainGpioChannel(GpioAmpMain::vPreOn), true}});
    actors().setDacs("init", {{fgMainDacChannel(DacAmpMain::tempTest), kDacFull, {}},
                              {fgMainDacChannel(DacAmpMain::iDMaxOffset), kDacFull, {}}});
    setTransistorsOpState(OpStateAmpOut::off);
}

std::optional<std::set<unsigned int>> MainAmpFgOut::doSetTransistors(OpStateAmpOut state)
{
    // Local copies make sure that the logged currents are the ones that are sent.
    const BiasCurrents pas = m_biasCurrents.value();
    const MainAmpDrivers drivers = m_biasCurrentDrvs.value();
    KX_HW_LOG(info, "doSetTransistors to " << opStateName(state) << " with currents " << setPointsText(pas) << " "
                                           << "drv: " << drivers.drv << " - " << "preDrv: " << drivers.preDrv);
    return setTransistors(createChannelValues(state, pas, drivers), state);
}

bool MainAmpFgOut::setTransistorsOpState(OpStateAmpOut state)
{
    // Success means that a result came back at all; what the returned set contains plays no part
    // here.
    return doSetTransistors(state).has_value();
}

std::set<unsigned int> MainAmpFgOut::biasCurrentCalibration()
{
    KX_HW_LOG(info, "biasCurrentCalibration start");
    const auto result = doSetTransistors(OpStateAmpOut::biasCurrentCal);
    KX_HW_LOG(info, "biasCurrentCalibration finished ");
    // Sent after the result has been kept and also when calibration gave none, so the calibration
    // set points are not left standing. Its own result is ignored.
    doSetTransistors(OpStateAmpOut::off);
    // A calibration command that never reached the module shows as a
    // missing report does.
    return result ? *result : std::set<unsigned int>{0};
}

// Brings changed bias currents to the transistors. In any state but operate nothing is sent and
// the answer is true, because the stored values are used at the next state change.
bool MainAmpFgOut::updateBiasCurrents()
{
    if (transistorState() != OpStateAmpOut::operate) {
        return true;
    }
    // Passes through standby before operating again. Both commands are sent even if the first
    // fails, and the result is true only if both succeeded.
    const bool standby = setTransistorsOpState(OpStateAmpOut::standby);
    const bool operate = setTransistorsOpState(OpStateAmpOut::operate);
    return standby && operate;
}

bool MainAmpFgOut::setBiasCurrents(const BiasCurrents& currents)
{
    // Must come before the update, which reads the currents back from this member. They stay
    // stored even when sending fails.
    m_biasCurrents = currents;
    return updateBiasCurrents();
}

bool MainAmpFgOut::setBiasCurrentsDrvs(const MainAmpDrivers& drivers)
{
    m_biasCurrentDrvs = drivers;
    return updateBiasCurrents();
}

void MainAmpFgOut::pvMainTranStates(const kxsharedmemory::statuspv::TransistorStates& report)
{
    Base::pvMainTranStates(report);
}

bool MainAmpFgOut::gpioSet(GpioAmpMain gpio, bool on)
{
    // The label is only text for the command; the channel lookup below throws for an unknown
    // output before anything is sent.
    const std::string label = "gpioSet: " + enumName(gpio);
    return actors().setGpios(label.c_str(), {{fgMainGpioChannel(gpio), on}});
}

bool MainAmpFgOut::dacSet(DacAmpMain dac, unsigned int value)
{
    const std::string label = "dacSet: " + enumName(dac);
    // Goes out as a plain DAC value, even for a gate DAC: no transistor mode is attached and the
    // stored bias currents stay unchanged.
    return actors().setDacs(label.c_str(), {{fgMainDacChannel(dac), value, {}}});
}

} // namespace businesslogic::vtx::hw
