#pragma once

#include <array>
#include <string>

#include "businesslogic/vtx/hw/acb/AcbEnums.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// Every command of the ACB: GPIO outputs, output registers and the three
/// digital potentiometers (binary hardware-access commands), and the
/// MicroBlaze's text commands for the potentiometers' memory, automatic
/// standby, power-off, debug logs and start-up.
///
/// Each command returns true when the MicroBlaze accepted it; a rejected or
/// unanswered command returns false (logged). A command blocks its caller
/// until the acknowledgement or the link's time-outs (up to 3 x 4,050 ms).
/// Threads: the business logic's threads, never an observer on the receive
/// thread. Throws std::out_of_range for an enumeration value outside its
/// table, before anything is sent. The signals are emitted on the calling
/// thread.
class IAcbOut
{
public:
    using ValueSignal = tarvel::system::signals::signal<unsigned long long>;

    virtual ~IAcbOut() = default;

    /// The MicroBlaze's version text, read by Init.
    tarvel::system::signals::signal<std::string> uBlazeVersion;
    /// Power-supply potentiometers One (index 0) and Two, after writing or
    /// reading them.
    std::array<ValueSignal, 2> potiPs;
    /// Their non-volatile copies, after reading them.
    std::array<ValueSignal, 2> potiEepPs;
    /// The fan potentiometer, after writing or reading it.
    ValueSignal potiFan;
    /// Its non-volatile copy, after reading it.
    ValueSignal potiEepFan;

    virtual bool rfInhibit(bool on) = 0;
    virtual bool FanPwmFreqDiv(unsigned int value) = 0;
    virtual bool FanPwmFreqOnTime(unsigned int value) = 0;
    virtual bool FanSpeed(unsigned int value) = 0;
    virtual bool UCntrOverride(enums::TwoState which, unsigned int value) = 0;
    virtual bool BoardResetPl(bool on) = 0;
    virtual bool PotiRst(bool on) = 0;
    virtual bool PowerClear(bool on) = 0;
    virtual bool FanOnOff(bool on) = 0;
    virtual bool FanPwmOn(bool on) = 0;
    virtual bool ResetLevel(enums::ResetLevel level, bool on) = 0;
    virtual bool GlobalExceptionReset(bool on) = 0;
    virtual bool CntrMuteModuleport(enums::TwoState group, enums::ModulePort port, bool on) = 0;
    virtual bool ModuleportAmplOn(enums::ModulePort port, bool on) = 0;
    virtual bool AlarmCont(enums::TwoState which, bool on) = 0;
    virtual bool SystemError(bool on) = 0;
    virtual bool CntrInterlGrConfirm(enums::TwoState group, bool on) = 0;
    virtual bool OutputAux(enums::OutputAux output, bool on) = 0;
    /// Writes power-supply potentiometer One or Two; emits potiPs.
    virtual bool PotiPs(enums::TwoState which, unsigned int value) = 0;
    /// Writes the fan potentiometer; emits potiFan.
    virtual bool PotiFan(unsigned int value) = 0;
    /// Stores `value` in the potentiometer's memory, then reads it back
    /// (potiEepPs); false when either fails.
    virtual bool PotiEepPs(enums::TwoState which, unsigned int value) = 0;
    virtual bool PotiEepFan(unsigned int value) = 0;
    /// Sets or clears the automatic-standby bit in the MicroBlaze's memory;
    /// nothing is written when it already has that state.
    virtual bool AutomaticStandby(bool enable) = 0;
    /// Powers the unit off; the argument is the MicroBlaze's.
    virtual bool Shutdown(unsigned int value) = 0;
    /// Start-up: reads the MicroBlaze version, sets its clock to UTC (waits
    /// for the next change of the second, up to one second) and reads all
    /// potentiometers. Results are only published through the signals.
    virtual void Init() = 0;
    virtual bool EnableUBlazeWd(bool on) = 0;
    virtual bool DisableUBlazeLogs() = 0;
};

} // namespace businesslogic::vtx::hw
