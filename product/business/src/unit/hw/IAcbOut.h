#pragma once

#include <chrono>
#include <functional>

namespace businesslogic::vtx {

/// The unit's business view of the outputs of the amplifier control board
/// (ACB). Each hardware command is a settable function answering true on
/// success, bound by the business process's ACB-output adapter; the
/// operations call them logged (Out), so a missing binding or a failed
/// command is reported in one way and never throws by itself.
///
/// Not the driver's hw::IAcbOut, which has the same class name.
///
/// Threads: the functions are bound during start-up; the commands may be
/// called from any thread; Alarms pulses one at a time; the fan operations
/// belong to the fans manager's thread.
class IAcbOut
{
public:
    using BoolFunction = std::function<bool(bool)>;
    using ValueFunction = std::function<bool(unsigned long long)>;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~IAcbOut() = default;

    /// Confirms both interlock groups and signals RF off on Aux5.
    virtual void Init() = 0;
    /// Unbinds every function except the EEPROM potentiometers and
    /// automatic standby.
    virtual void Reset() = 0;

    virtual void SetFuncRfInhibit(BoolFunction const& function) = 0;
    virtual void SetFuncBoardResetPl(BoolFunction const& function) = 0;
    /// Held for the binding only.
    virtual void SetFuncPotiRst(BoolFunction const& function) = 0;
    virtual void SetFuncFanOnOff(BoolFunction const& function) = 0;
    /// Held for the binding only.
    virtual void SetFuncFanPwmOn(BoolFunction const& function) = 0;
    virtual void SetFuncGlobalExceptionReset(BoolFunction const& function) = 0;
    virtual void SetFuncCntrMute0Moduleport0(BoolFunction const& function) = 0;
    virtual void SetFuncCntrMute0Moduleport1(BoolFunction const& function) = 0;
    virtual void SetFuncCntrMute0Moduleport2(BoolFunction const& function) = 0;
    virtual void SetFuncCntrMute0Moduleport3(BoolFunction const& function) = 0;
    virtual void SetFuncCntrMute1Moduleport0(BoolFunction const& function) = 0;
    virtual void SetFuncCntrMute1Moduleport1(BoolFunction const& function) = 0;
    virtual void SetFuncCntrMute1Moduleport2(BoolFunction const& function) = 0;
    virtual void SetFuncCntrMute1Moduleport3(BoolFunction const& function) = 0;
    virtual void SetFuncMuteMode(BoolFunction const& function) = 0;
    virtual void SetFuncModuleport0AmplOn(BoolFunction const& function) = 0;
    virtual void SetFuncModuleport1AmplOn(BoolFunction const& function) = 0;
    virtual void SetFuncModuleport2AmplOn(BoolFunction const& function) = 0;
    virtual void SetFuncModuleport3AmplOn(BoolFunction const& function) = 0;
    virtual void SetFuncAlarmCont1(BoolFunction const& function) = 0;
    virtual void SetFuncAlarmCont2(BoolFunction const& function) = 0;
    virtual void SetFuncSystemError(BoolFunction const& function) = 0;
    virtual void SetFuncCntrInterlGr0Confirm(BoolFunction const& function) = 0;
    virtual void SetFuncCntrInterlGr1Confirm(BoolFunction const& function) = 0;
    virtual void SetFuncOutputAux5(BoolFunction const& function) = 0;
    virtual void SetFuncOutputAux6(BoolFunction const& function) = 0;
    virtual void SetFuncPotiPs0(ValueFunction const& function) = 0;
    virtual void SetFuncPotiPs1(ValueFunction const& function) = 0;
    virtual void SetFuncPotiFan(ValueFunction const& function) = 0;
    virtual void SetFuncPotiEepPs0(ValueFunction const& function) = 0;
    virtual void SetFuncPotiEepPs1(ValueFunction const& function) = 0;
    virtual void SetFuncAutomaticStandby(BoolFunction const& function) = 0;
    virtual void SetFuncShutdown(ValueFunction const& function) = 0;

    /// The exception reset pulsed: true, then false.
    virtual void GlobalReset() const = 0;
    /// Sets (true) or releases (false) the RF inhibit; false when the
    /// output is not connected or refused.
    virtual bool rfInhibit(bool inhibit) = 0;
    virtual void BoardResetPl(bool reset) const = 0;
    /// Mute mode, then the eight mute outputs of the module ports.
    virtual void CntrMuteModuleport(bool mute) const = 0;
    /// Ports 0 to 3; false for a failure and for another port.
    virtual bool ModuleportAmplOn(unsigned port, bool on) const = 0;
    /// The system-error output pulsed: true, then false.
    virtual void SetSystemError() const = 0;
    /// A 4 ms pulse on alarm contact 2 (error) or 1 after releasing the
    /// other contact.
    virtual void Alarms(bool error) = 0;
    /// True means RF off.
    virtual void OutputAux5(bool rfOff) const = 0;
    /// True means interlock open.
    virtual void OutputAux6(bool interlockOpen) const = 0;
    /// 0 is full speed, 1023 fans off: writes the potentiometer while the
    /// fans run and switches their supply when that changes.
    virtual void SetPotiFanAndFanOnOff(unsigned poti) = 0;
    virtual void SetPotiPs0(unsigned poti) const = 0;
    virtual void SetPotiPs1(unsigned poti) const = 0;
    virtual void SetPotiEepPs0(unsigned poti) const = 0;
    virtual void SetPotiEepPs1(unsigned poti) const = 0;
    virtual void AutomaticStandby(bool on) const = 0;
    virtual void Shutdown(unsigned milliseconds) const = 0;
    virtual bool AreFansOn() const = 0;
    virtual bool AreFansOff() const = 0;
    virtual bool AreFansMax() const = 0;
    /// The fan potentiometer last set; 1023 at start.
    virtual unsigned PotiFan() const = 0;
    /// When the fan supply was last switched; the clock's epoch at start.
    virtual TimePoint TimePointOfLastFanOnOff() const = 0;
};

} // namespace businesslogic::vtx
