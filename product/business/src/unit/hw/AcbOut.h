#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "unit/hw/IAcbOut.h"

namespace businesslogic::vtx {

/// The ACB outputs of the unit (see IAcbOut). Every command is logged as
/// "Output AcbOut:<name> <value text>" by Out; an unbound function gives
/// " -> but not connected!", one that answers false " failed", and the
/// combined operations go on with their next command. Exceptions of the
/// bound functions pass to the caller.
///
/// Keeps the fan potentiometer (stored even when writing it failed) and the
/// time of the last fan switching (on the product's monotonic clock,
/// stamped whatever the command's result).
///
/// Threads: bind during start-up; the commands keep no state; Alarms holds
/// its own mutex for the whole pulse, so pulses never interleave.
class AcbOut : public IAcbOut
{
public:
    using SleepFunction = std::function<void(std::chrono::milliseconds const&)>;

    /// `sleep` waits the alarm pulse; empty: a real sleep of the calling
    /// thread.
    explicit AcbOut(SleepFunction sleep = {});

    AcbOut(AcbOut const&) = delete;
    AcbOut& operator=(AcbOut const&) = delete;

    /// "true(mute)" / "false(no mute)".
    static std::string MuteStr(bool mute);

    void Init() override;
    void Reset() override;

    void SetFuncRfInhibit(BoolFunction const& function) override;
    void SetFuncBoardResetPl(BoolFunction const& function) override;
    void SetFuncPotiRst(BoolFunction const& function) override;
    void SetFuncFanOnOff(BoolFunction const& function) override;
    void SetFuncFanPwmOn(BoolFunction const& function) override;
    void SetFuncGlobalExceptionReset(BoolFunction const& function) override;
    void SetFuncCntrMute0Moduleport0(BoolFunction const& function) override;
    void SetFuncCntrMute0Moduleport1(BoolFunction const& function) override;
    void SetFuncCntrMute0Moduleport2(BoolFunction const& function) override;
    void SetFuncCntrMute0Moduleport3(BoolFunction const& function) override;
    void SetFuncCntrMute1Moduleport0(BoolFunction const& function) override;
    void SetFuncCntrMute1Moduleport1(BoolFunction const& function) override;
    void SetFuncCntrMute1Moduleport2(BoolFunction const& function) override;
    void SetFuncCntrMute1Moduleport3(BoolFunction const& function) override;
    void SetFuncMuteMode(BoolFunction const& function) override;
    void SetFuncModuleport0AmplOn(BoolFunction const& function) override;
    void SetFuncModuleport1AmplOn(BoolFunction const& function) override;
    void SetFuncModuleport2AmplOn(BoolFunction const& function) override;
    void SetFuncModuleport3AmplOn(BoolFunction const& function) override;
    void SetFuncAlarmCont1(BoolFunction const& function) override;
    void SetFuncAlarmCont2(BoolFunction const& function) override;
    void SetFuncSystemError(BoolFunction const& function) override;
    void SetFuncCntrInterlGr0Confirm(BoolFunction const& function) override;
    void SetFuncCntrInterlGr1Confirm(BoolFunction const& function) override;
    void SetFuncOutputAux5(BoolFunction const& function) override;
    void SetFuncOutputAux6(BoolFunction const& function) override;
    void SetFuncPotiPs0(ValueFunction const& function) override;
    void SetFuncPotiPs1(ValueFunction const& function) override;
    void SetFuncPotiFan(ValueFunction const& function) override;
    void SetFuncPotiEepPs0(ValueFunction const& function) override;
    void SetFuncPotiEepPs1(ValueFunction const& function) override;
    void SetFuncAutomaticStandby(BoolFunction const& function) override;
    void SetFuncShutdown(ValueFunction const& function) override;

    void GlobalReset() const override;
    bool rfInhibit(bool inhibit) override;
    void BoardResetPl(bool reset) const override;
    void CntrMuteModuleport(bool mute) const override;
    bool ModuleportAmplOn(unsigned port, bool on) const override;
    void SetSystemError() const override;
    void Alarms(bool error) override;
    void OutputAux5(bool rfOff) const override;
    void OutputAux6(bool interlockOpen) const override;
    void SetPotiFanAndFanOnOff(unsigned poti) override;
    void SetPotiPs0(unsigned poti) const override;
    void SetPotiPs1(unsigned poti) const override;
    void SetPotiEepPs0(unsigned poti) const override;
    void SetPotiEepPs1(unsigned poti) const override;
    void AutomaticStandby(bool on) const override;
    void Shutdown(unsigned milliseconds) const override;
    bool AreFansOn() const override;
    bool AreFansOff() const override;
    bool AreFansMax() const override;
    unsigned PotiFan() const override;
    TimePoint TimePointOfLastFanOnOff() const override;

    void CntrMute0Moduleport0(bool mute) const;
    void CntrMute0Moduleport1(bool mute) const;
    void CntrMute0Moduleport2(bool mute) const;
    void CntrMute0Moduleport3(bool mute) const;
    void CntrMute1Moduleport0(bool mute) const;
    void CntrMute1Moduleport1(bool mute) const;
    void CntrMute1Moduleport2(bool mute) const;
    void CntrMute1Moduleport3(bool mute) const;
    bool Moduleport0AmplOn(bool on) const;
    bool Moduleport1AmplOn(bool on) const;
    bool Moduleport2AmplOn(bool on) const;
    bool Moduleport3AmplOn(bool on) const;
    void AlarmCont1(bool closed) const;
    /// Value text "true(error)" / "false(no error)".
    void AlarmCont2(bool error) const;
    void CntrInterlGr0Confirm(bool confirm) const;
    void CntrInterlGr1Confirm(bool confirm) const;
    /// Stamps the time of the switching, whatever the result.
    void FanOnOff(bool on);

    /// The potentiometer value of fans off.
    static constexpr unsigned kPotiFanOff = 1023;

private:
    BoolFunction m_rfInhibit;
    BoolFunction m_boardResetPl;
    BoolFunction m_potiRst;
    BoolFunction m_fanOnOff;
    BoolFunction m_fanPwmOn;
    BoolFunction m_globalExceptionReset;
    BoolFunction m_cntrMute0Moduleport0;
    BoolFunction m_cntrMute0Moduleport1;
    BoolFunction m_cntrMute0Moduleport2;
    BoolFunction m_cntrMute0Moduleport3;
    BoolFunction m_cntrMute1Moduleport0;
    BoolFunction m_cntrMute1Moduleport1;
    BoolFunction m_cntrMute1Moduleport2;
    BoolFunction m_cntrMute1Moduleport3;
    BoolFunction m_muteMode;
    BoolFunction m_moduleport0AmplOn;
    BoolFunction m_moduleport1AmplOn;
    BoolFunction m_moduleport2AmplOn;
    BoolFunction m_moduleport3AmplOn;
    BoolFunction m_alarmCont1;
    BoolFunction m_alarmCont2;
    BoolFunction m_systemError;
    BoolFunction m_cntrInterlGr0Confirm;
    BoolFunction m_cntrInterlGr1Confirm;
    BoolFunction m_outputAux5;
    BoolFunction m_outputAux6;
    ValueFunction m_potiPs0;
    ValueFunction m_potiPs1;
    ValueFunction m_potiFan;
    ValueFunction m_potiEepPs0;
    ValueFunction m_potiEepPs1;
    BoolFunction m_automaticStandby;
    ValueFunction m_shutdown;

    // Atomic so that readers on other threads than the fans manager's see
    // whole values.
    std::atomic<unsigned> m_potiFanValue{kPotiFanOff};
    std::atomic<TimePoint> m_lastFanOnOff{TimePoint{}};

    SleepFunction m_sleep;
    // Serialises the alarm pulses.
    std::mutex m_alarmsMutex;
};

} // namespace businesslogic::vtx
