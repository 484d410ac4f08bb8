#pragma once

#include <functional>
#include <string>

namespace businesslogic::vtx {

/// Everything the new generation's fans manager reads or commands: the
/// unit's RF operate state, interlock and settings, the fans' tachometers
/// and potentiometer, and the reports and module figures installed by the
/// assembly. Fans are numbered 0 and 1.
///
/// The queries, reports and the speed command are const: the manager holds
/// the helper by constant reference; what they change lies behind it. The
/// installers belong to the assembly and are called before the first
/// cycle.
///
/// Threads: the business core's timer thread only, one cycle at a time.
class IFansManagerHelper
{
public:
    virtual ~IFansManagerHelper() = default;

    /// Reports that every fitted fan is defect (logbook error, unit error).
    virtual bool AllFansAreDefect() const = 0;
    /// Reports that no fan is defect (the unit's fan warnings cleared).
    virtual bool AllFansAreNotDefect() const = 0;
    /// At least one amplifier module of the unit counts for the fans.
    virtual bool AtLeastOneAmplifierModuleIsUsedBySelectedRfPaths() const = 0;
    virtual bool BiasCurrentCalibrationIsRunning() const = 0;
    /// More than `ms` milliseconds have passed since the fans were last
    /// switched on or off.
    virtual bool IsTimeSinceLastRfOnOffLongerThan(unsigned int ms) const = 0;
    virtual bool FanControlAndCheckDeactivated() const = 0;
    /// Fan-control mode 1 is selected (else mode 2).
    virtual bool FanMode1Active() const = 0;
    /// Reports fan `fanNo` defective (logbook warning, unit warning).
    virtual bool FanIsDefect(unsigned int fanNo) const = 0;
    /// The tachometer of fan `fanNo` reports it turning.
    virtual bool FanIsRunning(unsigned int fanNo) const = 0;
    /// The fans run at full speed.
    virtual bool FansAreMax() const = 0;
    /// The fans are switched off.
    virtual bool FansAreOff() const = 0;
    /// Every fitted fan turns, and at least one is fitted.
    virtual bool FansAreRunning() const = 0;
    /// The speed of mode 2 from the modules' averaged temperatures, percent.
    virtual double FanSpeedMode2AverageMax() const = 0;
    /// Commands the fans' speed in percent (0 stopped, 100 full speed);
    /// `label` names the situation.
    virtual bool FanSpeedSet(double percent, std::string const& label) const = 0;
    /// The highest temperature of the amplifier modules, degrees Celsius.
    virtual double HighestTemperatureFromUsedAmplifiers() const = 0;
    virtual bool InterlockOpen() const = 0;
    /// Fan `fanNo` is fitted in this unit.
    virtual bool IsFanAvailable(unsigned int fanNo) const = 0;
    virtual void OnAtLeastOneAmplifierModuleIsUsedBySelectedRfPaths(std::function<bool()> function) = 0;
    virtual void OnFanIsDefect(std::function<bool(unsigned int)> function) = 0;
    virtual void OnFansAllAreDefect(std::function<bool()> function) = 0;
    virtual void OnFansAllAreNotDefect(std::function<bool()> function) = 0;
    virtual void OnFanSpeedMode2AverageMax(std::function<double()> function) = 0;
    virtual void OnHighestTemperatureFromUsedAmplifiers(std::function<double()> function) = 0;
    virtual bool RfOperateIsOn() const = 0;
    virtual bool RfOperateIsOnInProgress() const = 0;
    virtual bool RfOperateIsOffInProgress() const = 0;
    /// The power-supply switch FanSpeedSet uses while RF is off (argument:
    /// on).
    virtual void SwitchPabOnOffFunc(std::function<bool(bool)> function) = 0;
    virtual bool SystemSelfTestIsRunning() const = 0;
};

} // namespace businesslogic::vtx
