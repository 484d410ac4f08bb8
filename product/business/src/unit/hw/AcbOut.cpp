/*
 * Passes commands for the board's outputs to functions installed from outside, naming each command
 * for the output helper. The SetFunc methods bind these functions before Init and the commands are
 * used; Reset unbinds most of them again. Most commands keep no state. The fan commands are the
 * exception: the last potentiometer value decides whether the fans count as on, off or at full
 * speed, and the time of the last switching is kept beside it. Alarms also differs, as it blocks
 * its caller for the length of a contact pulse.
 */
#include "unit/hw/AcbOut.h"

#include <thread>
#include <utility>

#include "BusinessLog.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "businesslogic/vtx/StringUtils.h"
#include "helper/Out.h"

namespace businesslogic::vtx {

namespace {

// How long Alarms keeps a contact closed, and so the least time its caller is held up with the
// default sleep.
constexpr std::chrono::milliseconds kAlarmPulse{4};

std::string commandName(char const* name)
{
    return std::string("AcbOut:") + name;
}

bool outBool(char const* name, IAcbOut::BoolFunction const& function, bool value)
{
    return Out<bool>(commandName(name), function, value);
}

// For commands whose value needs its own wording in the output; the result of the call is dropped
// here, while the overload above hands it back.
void outBool(char const* name, IAcbOut::BoolFunction const& function, bool value, Formatter<bool> const& formatter)
{
    Out<bool>(commandName(name), function, value, formatter);
}

// Widens the value to unsigned long long, the type the value functions are called with.
void outValue(char const* name, IAcbOut::ValueFunction const& function, unsigned value)
{
    Out<unsigned long long>(commandName(name), function, value);
}

} // namespace

AcbOut::AcbOut(SleepFunction sleep) : m_sleep(std::move(sleep))
{
    // Tests the member and not the parameter, which has been moved from. Alarms calls m_sleep
    // without a test, so it must never be empty.
    if (!m_sleep) {
        // Real time, also under a test's stepped clock: a caller that wants
        // the product's clock passes its sleep.
        m_sleep = [](std::chrono::milliseconds const& duration) { std::this_thread::sleep_for(duration); };
    }
}

std::string AcbOut::MuteStr(bool mute)
{
    return valueAndName<bool, 3>(mute, mute ? "mute" : "no mute");
}

// Needs the confirm and Aux5 functions bound beforehand. Aux5 starts as true, which stands for RF
// off.
void AcbOut::Init()
{
    CntrInterlGr0Confirm(true);
    CntrInterlGr1Confirm(true);
    OutputAux5(true);
}

// Only the bindings go; the stored fan value and switching time stay, so AreFansOn still answers
// from the last command. A newly added output needs its line here unless it is used during
// shutdown.
void AcbOut::Reset()
{
    // The EEPROM potentiometers and automatic standby stay bound: they are
    // used while the board is shut down.
    SetFuncRfInhibit({});
    SetFuncBoardResetPl({});
    SetFuncPotiRst({});
    SetFuncFanOnOff({});
    SetFuncFanPwmOn({});
    SetFuncGlobalExceptionReset({});
    SetFuncCntrMute0Moduleport0({});
    SetFuncCntrMute0Moduleport1({});
    SetFuncCntrMute0Moduleport2({});
    SetFuncCntrMute0Moduleport3({});
    SetFuncCntrMute1Moduleport0({});
    SetFuncCntrMute1Moduleport1({});
    SetFuncCntrMute1Moduleport2({});
    SetFuncCntrMute1Moduleport3({});
    SetFuncMuteMode({});
    SetFuncModuleport0AmplOn({});
    SetFuncModuleport1AmplOn({});
    SetFuncModuleport2AmplOn({});
    SetFuncModuleport3AmplOn({});
    SetFuncAlarmCont1({});
    SetFuncAlarmCont2({});
    SetFuncSystemError({});
    SetFuncCntrInterlGr0Confirm({});
    SetFuncCntrInterlGr1Confirm({});
    SetFuncOutputAux5({});
    SetFuncOutputAux6({});
    SetFuncPotiPs0({});
    SetFuncPotiPs1({});
    SetFuncPotiFan({});
    SetFuncShutdown({});
}

// This setter and those below replace the earlier function, and an empty one unbinds the output.
// They take no lock, so binding must not run at the same time as a command that uses the same
// function.
void AcbOut::SetFuncRfInhibit(BoolFunction const& function)
{
    m_rfInhibit = function;
}

void AcbOut::SetFuncBoardResetPl(BoolFunction const& function)
{
    m_boardResetPl = function;
}

void AcbOut::SetFuncPotiRst(BoolFunction const& function)
{
    m_potiRst = function;
}

void AcbOut::SetFuncFanOnOff(BoolFunction const& function)
{
    m_fanOnOff = function;
}

void AcbOut::SetFuncFanPwmOn(BoolFunction const& function)
{
    m_fanPwmOn = function;
}

void AcbOut::SetFuncGlobalExceptionReset(BoolFunction const& function)
{
    m_globalExceptionReset = function;
}

void AcbOut::SetFuncCntrMute0Moduleport0(BoolFunction const& function)
{
    m_cntrMute0Moduleport0 = function;
}

void AcbOut::SetFuncCntrMute0Moduleport1(BoolFunction const& function)
{
    m_cntrMute0Moduleport1 = function;
}

void AcbOut::SetFuncCntrMute0Moduleport2(BoolFunction const& function)
{
    m_cntrMute0Moduleport2 = function;
}

void AcbOut::SetFuncCntrMute0Moduleport3(BoolFunction const& function)
{
    m_cntrMute0Moduleport3 = function;
}

void AcbOut::SetFuncCntrMute1Moduleport0(BoolFunction const& function)
{
    m_cntrMute1Moduleport0 = function;
}

void AcbOut::SetFuncCntrMute1Moduleport1(BoolFunction const& function)
{
    m_cntrMute1Moduleport1 = function;
}

void AcbOut::SetFuncCntrMute1Moduleport2(BoolFunction const& function)
{
    m_cntrMute1Moduleport2 = function;
}

void AcbOut::SetFuncCntrMute1Moduleport3(BoolFunction const& function)
{
    m_cntrMute1Moduleport3 = function;
}

void AcbOut::SetFuncMuteMode(BoolFunction const& function)
{
    m_muteMode = function;
}

void AcbOut::SetFuncModuleport0AmplOn(BoolFunction const& function)
{
    m_moduleport0AmplOn = function;
}

void AcbOut::SetFuncModuleport1AmplOn(BoolFunction const& function)
{
    m_moduleport1AmplOn = function;
}

void AcbOut::SetFuncModuleport2AmplOn(BoolFunction const& function)
{
    m_moduleport2AmplOn = function;
}

void AcbOut::SetFuncModuleport3AmplOn(BoolFunction const& function)
{
    m_moduleport3AmplOn = function;
}

void AcbOut::SetFuncAlarmCont1(BoolFunction const& function)
{
    m_alarmCont1 = function;
}

void AcbOut::SetFuncAlarmCont2(BoolFunction const& function)
{
    m_alarmCont2 = function;
}

void AcbOut::SetFuncSystemError(BoolFunction const& function)
{
    m_systemError = function;
}

void AcbOut::SetFuncCntrInterlGr0Confirm(BoolFunction const& function)
{
    m_cntrInterlGr0Confirm = function;
}

void AcbOut::SetFuncCntrInterlGr1Confirm(BoolFunction const& function)
{
    m_cntrInterlGr1Confirm = function;
}

void AcbOut::SetFuncOutputAux5(BoolFunction const& function)
{
    m_outputAux5 = function;
}

void AcbOut::SetFuncOutputAux6(BoolFunction const& function)
{
    m_outputAux6 = function;
}

void AcbOut::SetFuncPotiPs0(ValueFunction const& function)
{
    m_potiPs0 = function;
}

void AcbOut::SetFuncPotiPs1(ValueFunction const& function)
{
    m_potiPs1 = function;
}

void AcbOut::SetFuncPotiFan(ValueFunction const& function)
{
    m_potiFan = function;
}

// This function, the one for PS1 and the one for automatic standby outlive a Reset; whoever binds
// them must keep what they refer to alive until they are replaced or this object is gone.
void AcbOut::SetFuncPotiEepPs0(ValueFunction const& function)
{
    m_potiEepPs0 = function;
}

void AcbOut::SetFuncPotiEepPs1(ValueFunction const& function)
{
    m_potiEepPs1 = function;
}

void AcbOut::SetFuncAutomaticStandby(BoolFunction const& function)
{
    m_automaticStandby = function;
}

void AcbOut::SetFuncShutdown(ValueFunction const& function)
{
    m_shutdown = function;
}

// A pulse: true, then false at once without a wait. The order matters, as the second call takes
// the reset back.
void AcbOut::GlobalReset() const
{
    outBool("GlobalReset", m_globalExceptionReset, true);
    outBool("GlobalReset", m_globalExceptionReset, false);
}

// Hands the result of the output back, so the caller can tell whether the command went through.
bool AcbOut::rfInhibit(bool inhibit)
{
    return outBool("rfInhibit", m_rfInhibit, inhibit);
}

void AcbOut::BoardResetPl(bool reset) const
{
    outBool("BoardResetPl", m_boardResetPl, reset);
}

void AcbOut::CntrMuteModuleport(bool mute) const
{
    // Called directly and not through the output helper, so an unbound function has to be skipped
    // here. The mode is set before the eight single mute lines follow.
    if (m_muteMode) {
        m_muteMode(mute);
    }
    CntrMute0Moduleport0(mute);
    CntrMute0Moduleport1(mute);
    CntrMute0Moduleport2(mute);
    CntrMute0Moduleport3(mute);
    CntrMute1Moduleport0(mute);
    CntrMute1Moduleport1(mute);
    CntrMute1Moduleport2(mute);
    CntrMute1Moduleport3(mute);
}

// Maps a port number from 0 to 3 to its own output. Any other number, such as 4, switches nothing,
// is logged as an error and gives false.
bool AcbOut::ModuleportAmplOn(unsigned port, bool on) const
{
    switch (port) {
    case 0:
        return Moduleport0AmplOn(on);
    case 1:
        return Moduleport1AmplOn(on);
    case 2:
        return Moduleport2AmplOn(on);
    case 3:
        return Moduleport3AmplOn(on);
    default:
        KX_BL_LOG(error, "ModuleportAmplOn invalid index " << port);
        return false;
    }
}

// A pulse like GlobalReset: the signal is raised and taken back at once, so no lasting error state
// is left on this output.
void AcbOut::SetSystemError() const
{
    outBool("SetSystemError", m_systemError, true);
    outBool("SetSystemError", m_systemError, false);
}

void AcbOut::Alarms(bool error)
{
    // Held through the sleep as well, so a second call waits until the running pulse has ended.
    // Without it, an error and its end in quick succession could mix their contact changes.
    std::lock_guard lock(m_alarmsMutex);
    // The opposite contact is opened first, so the two are not commanded closed together. For an
    // error the sequence is contact 1 open, contact 2 closed, the pulse, contact 2 open; for its
    // end the contacts swap roles. Both are left open afterwards.
    if (error) {
        AlarmCont1(false);
        AlarmCont2(true);
    } else {
        AlarmCont2(false);
        AlarmCont1(true);
    }
    KX_BL_LOG(debug, "src/unit/hw/AcbOut:Alarms sleep " << kAlarmPulse.count() << "ms");
    m_sleep(kAlarmPulse);
    if (error) {
        AlarmCont2(false);
    } else {
        AlarmCont1(false);
    }
}

void AcbOut::OutputAux5(bool rfOff) const
{
    // True stands for RF off, so the text inverts the value: true is shown as RF off and false as
    // RF on.
    outBool("OutputAux5", m_outputAux5, rfOff,
            [](bool value) { return valueAndName<bool, 3>(value, "RF " + onOffStr(!value)); });
}

void AcbOut::OutputAux6(bool interlockOpen) const
{
    outBool("OutputAux6", m_outputAux6, interlockOpen,
            [](bool value) { return valueAndName<bool, 3>(value, "Interlock " + openClosedStr(value)); });
}

void AcbOut::SetPotiFanAndFanOnOff(unsigned poti)
{
    // Must be read before the new value is stored, because AreFansOn is derived from that value;
    // otherwise a change could not be seen.
    bool const wasOn = AreFansOn();
    m_potiFanValue = poti;
    bool const on = AreFansOn();
    // The potentiometer is written only while the fans are to run. Switching off stores the value
    // and goes on to FanOnOff without writing it.
    if (on) {
        // A success only at debug level: the fans manager sets it often.
        Output<unsigned long long>(commandName("PotiFan"), m_potiFan, PotiFan(), true,
                                   &fixedText<unsigned long long, 3>);
    }
    // Only a real change switches the fans, so a new speed does not touch the switching time. On
    // the way from off to on the speed has already been written above, and the fans start with it.
    if (wasOn != on) {
        FanOnOff(on);
    }
}

void AcbOut::SetPotiPs0(unsigned poti) const
{
    outValue("SetPotiPs0", m_potiPs0, poti);
}

void AcbOut::SetPotiPs1(unsigned poti) const
{
    outValue("SetPotiPs1", m_potiPs1, poti);
}

void AcbOut::SetPotiEepPs0(unsigned poti) const
{
    outValue("SetPotiEepPs0", m_potiEepPs0, poti);
}

void AcbOut::SetPotiEepPs1(unsigned poti) const
{
    outValue("SetPotiEepPs1", m_potiEepPs1, poti);
}

void AcbOut::AutomaticStandby(bool on) const
{
    outBool("AutomaticStandby", m_automaticStandby, on);
}

void AcbOut::Shutdown(unsigned milliseconds) const
{
    Out<unsigned long long>(commandName("Shutdown"), m_shutdown, milliseconds,
                            [](unsigned long long value) { return milliSecondsStr(value); });
}

// The scale runs backwards: 0 is full speed, larger values are slower, and from kPotiFanOff
// upwards the fans count as off. The answer comes from the last value commanded, not from the
// tachometers.
bool AcbOut::AreFansOn() const
{
    return PotiFan() < kPotiFanOff;
}

bool AcbOut::AreFansOff() const
{
    return !AreFansOn();
}

// Compares the commanded value only; it does not tell whether the fans have reached that speed.
bool AcbOut::AreFansMax() const
{
    return PotiFan() == 0;
}

unsigned AcbOut::PotiFan() const
{
    return m_potiFanValue;
}

// Moves only when the fans are switched on or off, not when their speed changes. It comes from the
// monotonic clock, so compare it with that clock only.
IAcbOut::TimePoint AcbOut::TimePointOfLastFanOnOff() const
{
    return m_lastFanOnOff;
}

// This and the seven methods below drive one mute line each; CntrMuteModuleport sets all eight to
// the same value.
void AcbOut::CntrMute0Moduleport0(bool mute) const
{
    outBool("CntrMute0Moduleport0", m_cntrMute0Moduleport0, mute);
}

void AcbOut::CntrMute0Moduleport1(bool mute) const
{
    outBool("CntrMute0Moduleport1", m_cntrMute0Moduleport1, mute);
}

void AcbOut::CntrMute0Moduleport2(bool mute) const
{
    outBool("CntrMute0Moduleport2", m_cntrMute0Moduleport2, mute);
}

void AcbOut::CntrMute0Moduleport3(bool mute) const
{
    outBool("CntrMute0Moduleport3", m_cntrMute0Moduleport3, mute);
}

void AcbOut::CntrMute1Moduleport0(bool mute) const
{
    outBool("CntrMute1Moduleport0", m_cntrMute1Moduleport0, mute);
}

void AcbOut::CntrMute1Moduleport1(bool mute) const
{
    outBool("CntrMute1Moduleport1", m_cntrMute1Moduleport1, mute);
}

void AcbOut::CntrMute1Moduleport2(bool mute) const
{
    outBool("CntrMute1Moduleport2", m_cntrMute1Moduleport2, mute);
}

void AcbOut::CntrMute1Moduleport3(bool mute) const
{
    outBool("CntrMute1Moduleport3", m_cntrMute1Moduleport3, mute);
}

bool AcbOut::Moduleport0AmplOn(bool on) const
{
    return outBool("Moduleport0AmplOn", m_moduleport0AmplOn, on);
}

bool AcbOut::Moduleport1AmplOn(bool on) const
{
    return outBool("Moduleport1AmplOn", m_moduleport1AmplOn, on);
}

bool AcbOut::Moduleport2AmplOn(bool on) const
{
    return outBool("Moduleport2AmplOn", m_moduleport2AmplOn, on);
}

bool AcbOut::Moduleport3AmplOn(bool on) const
{
    return outBool("Moduleport3AmplOn", m_moduleport3AmplOn, on);
}

void AcbOut::AlarmCont1(bool closed) const
{
    outBool("AlarmCont1", m_alarmCont1, closed);
}

// The value is shown as error or no error. At the end of an error pulse Alarms sends false here
// although the error may still be present, so the text describes the contact and not the unit.
void AcbOut::AlarmCont2(bool error) const
{
    outBool("AlarmCont2", m_alarmCont2, error, &valueAndErrorNoErrorStr);
}

void AcbOut::CntrInterlGr0Confirm(bool confirm) const
{
    outBool("CntrInterlGr0Confirm", m_cntrInterlGr0Confirm, confirm);
}

void AcbOut::CntrInterlGr1Confirm(bool confirm) const
{
    outBool("CntrInterlGr1Confirm", m_cntrInterlGr1Confirm, confirm);
}

void AcbOut::FanOnOff(bool on)
{
    outBool("FanOnOff", m_fanOnOff, on, [](bool value) { return valueAndName<bool, 3>(value, onOffStr(value)); });
    // Taken after the command has been issued and whatever its result, so the waiting time counts
    // from the attempt.
    m_lastFanOnOff = monotonicNow();
}

} // namespace businesslogic::vtx
