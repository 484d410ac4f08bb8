#pragma once

#include <set>
#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/enums/FreqRange.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "lgb/code/Code.h"
#include "unit/hw/amps/AmpHelper.h"
#include "unit/limits/old/ILimitsOld.h"

namespace businesslogic::vtx {

class ISystemUnitSettings;
class IUnit;
class IUnitHw;

/// The fan control and supervision of a unit whose amplifiers belong to
/// the old board generation: one cycle per call of manage, from the unit's
/// periodic work. The speed follows the interlock, a fan warning, a
/// calibration or self test and the fan-control mode (mode 1 by the
/// highest temperature, mode 2 in bands with hysteresis and the averaged
/// temperatures); the temperatures are those the old limit check measured
/// last. The supervision compares the fans' tachometers with the fitted
/// fans and keeps what it reported in the unit's fan warnings and error, so
/// a defect is reported once until those are reset. While RF is off the
/// fans' supply, the relay of old-generation PAB 0, follows the speed.
///
/// Threads: manage and the operations it calls run on the business core's
/// timer thread, one cycle at a time; the first manage names that thread
/// "fans". No lock of its own: the unit, its hardware views and the limits
/// lock what they hold. The unit, its hardware, the limits and the
/// settings must outlive this object. Nothing here throws by itself; the
/// limits' MeasuredTemps throws std::logic_error before their Init.
class Fans
{
public:
    using FreqRange = tarvel::vop::vtx::enums::FreqRange;
    using Addresses = std::set<hw::BusModule>;

    Fans(IUnit& unit, IUnitHw& unitHw, ILimitsOld& limitsOld, ISystemUnitSettings const& settings);
    Fans(Fans const&) = delete;
    Fans& operator=(Fans const&) = delete;

    /// One cycle: the supervision, then the control, when the settings
    /// have fan control and check active; else the fans are left as they
    /// are (a warning once a minute while RF is on).
    void manage();

    /// The unit is of the F or FG family.
    bool isF() const;
    /// The RF operate state is bias-current calibration or self test.
    bool IsCalOrSelfTest() const;
    /// The addresses of the unit's old-generation amplifier modules
    /// (representatives of other units left out).
    Addresses GetAmps() const;
    /// F/FG unit: the new generation's collection has a main or a
    /// preamplifier; other units: GetAmps is not empty.
    bool AmpsAreUsed() const;
    /// RF on, amplifiers used and a fan warning pending, asked in this
    /// order.
    bool IsWarning() const;
    /// An entry of the unit's logbook.
    void LogEntry(lgb::code::Code const& code, std::string const& text) const;
    /// Switches the relay of old-generation PAB 0 when its state differs
    /// from `on`; E82 when that fails. Nothing without PAB 0.
    void RelayOnOld(bool on) const;

    /// Appends the measured temperatures of `module` (degrees Celsius).
    void FillTemps(hw::BusModule const& module, std::vector<double>& temps) const;
    /// The same into a set; a temperature that is not a number is left
    /// out, as it has no place in an order.
    void FillTemps(hw::BusModule const& module, std::set<double>& temps) const;
    /// Appends those of every amplifier of GetAmps that has `role`.
    void FillTemps(amp::Role role, std::vector<double>& temps) const;

    /// The highest measured temperature of the amplifiers: +infinity (and
    /// an error line once a minute) when amplifiers exist but none has a
    /// temperature, the smallest positive double when there is no
    /// amplifier.
    double MaxTemp() const;
    /// The unit's frequency ranges: always CDE.
    std::set<FreqRange> GetFreqRanges() const;
    /// MaxTemp; `range` becomes the one member of GetFreqRanges.
    double MaxTemp(FreqRange& range) const;
    /// The speed in percent from the averaged temperatures: the larger
    /// mean of the (pre-)preamplifiers and of the main amplifiers, times
    /// 1.5, minus 20; +infinity (and an error line once a minute) when no
    /// amplifier has a temperature.
    double MaxPercentAverage() const;

    /// "fan0(ok) fan1(not ok)": each fitted fan with its state.
    static std::string FansStr(bool has0, bool ok0, bool has1, bool ok1);
    /// The fan potentiometer for a speed in percent: 0 full speed, 1023
    /// stopped, rounded to the nearest value (halves away from zero).
    /// Values outside 0..1023 are clamped with an error line once a minute;
    /// a percent that is not a number gives 0 (full speed), with its line.
    static unsigned int Poti(double percent, std::string const& text);

    /// Writes the speed's potentiometer when it changed; while RF is off a
    /// unit outside the F/FG family switches PAB 0's relay with it.
    void SetSpeed(double percent, std::string const& text) const;
    /// The supervision when the fans have been running for 9 s with
    /// amplifiers in use.
    void Check() const;
    /// The tachometers against the fitted fans: W78 for one defective fan
    /// of two, E79 and the unit's error when every fitted fan stopped.
    void CheckSpeeds() const;
    /// The speed of this cycle, by priority.
    void Control() const;
    void ControlOpenInterlock() const;
    void ControlWarning() const;
    void ControlCalSelfTest() const;
    void ControlMode1() const;
    void ControlMode2() const;
    /// Stops the fans once RF is off and the post-cooling time has passed.
    void ControlRfOff(std::string const& text) const;

private:
    // One copy of the limits' measured temperatures per use, so that a
    // cycle's figures come from one moment.
    using Temperatures = ILimitsOld::ModuleTemperatures;

    static void _fillTemps(Temperatures const& measured, hw::BusModule const& module, std::vector<double>& temps);
    static void _fillTemps(Temperatures const& measured, hw::BusModule const& module, std::set<double>& temps);
    void _fillTemps(Temperatures const& measured, amp::Role role, std::vector<double>& temps) const;

    IUnit& m_unit;
    IUnitHw& m_unitHw;
    ILimitsOld& m_limitsOld;
    ISystemUnitSettings const& m_settings;
    bool m_threadNamed = false;
};

} // namespace businesslogic::vtx
