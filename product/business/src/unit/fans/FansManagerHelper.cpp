/*
 * Answers the fans manager's questions from the unit, the board inputs and outputs and the
 * settings, and turns a speed in percent into a potentiometer value. Queries that need the
 * amplifier modules, and the defect reports, go to installed functions; when one is missing, an
 * error line is logged and a fixed answer returned. FanSpeedSet is the path to the hardware:
 * PotiOf converts the percentage, _switchPab lets the power supply follow while RF is off, and the
 * potentiometer is written last. The only state of its own that changes between cycles is
 * m_failedSwitch, which holds back repeated switching attempts.
 */
#include "unit/fans/FansManagerHelper.h"

#include <chrono>
#include <cmath>
#include <ios>
#include <utility>

#include "BusinessLog.h"
#include "ISystemUnitSettings.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "unit/IUnit.h"
#include "unit/hw/IAcbIn.h"
#include "unit/hw/IAcbOut.h"

// "FansManagerHelper <function> <message>" at `level`.
#define FANS_HELPER_LOG(level, function, stream_expr) \
    KX_BL_LOG(level, "FansManagerHelper " function " " << stream_expr)

namespace businesslogic::vtx {

namespace {

using tarvel::vop::vtx::enums::StateRfOperate;

constexpr unsigned int kPotiStopped = 1023;
// The full range over 100 percent: 100 x 10.23 = 1023 steps, so each percent lowers the value by
// 10.23.
constexpr double kPotiPerPercent = 10.23;

// "0x3ff (1023)".
struct PotiText
{
    unsigned int poti;
};

std::ostream& operator<<(std::ostream& stream, PotiText const& text)
{
    // Goes back to decimal before the second number, which also leaves the stream decimal for what
    // follows. The caller writes the 0x prefix: 613 appears as 265 (613).
    return stream << std::hex << text.poti << std::dec << " (" << text.poti << ")";
}

} // namespace

FansManagerHelper::FansManagerHelper(IUnit& unit, IAcbIn& acbIn, IAcbOut& acbOut, ISystemUnitSettings const& settings,
                                     std::function<bool()> onAtLeastOneAmplifierModuleIsUsedBySelectedRfPaths,
                                     std::function<bool(unsigned int)> onFanIsDefect,
                                     std::function<bool()> onFansAllAreDefect,
                                     std::function<bool()> onFansAllAreNotDefect,
                                     std::function<double()> onFanSpeedMode2AverageMax,
                                     std::function<double()> onHighestTemperatureFromUsedAmplifiers,
                                     std::function<bool(bool)> funcSwitchPabOnOff)
    : m_unit(unit), m_acbIn(acbIn), m_acbOut(acbOut), m_settings(settings)
{
    // The setters are virtual, but a call from this constructor does not reach an override in a
    // class derived from this one.
    if (onAtLeastOneAmplifierModuleIsUsedBySelectedRfPaths) {
        OnAtLeastOneAmplifierModuleIsUsedBySelectedRfPaths(std::move(onAtLeastOneAmplifierModuleIsUsedBySelectedRfPaths));
    }
    if (onFanIsDefect) {
        OnFanIsDefect(std::move(onFanIsDefect));
    }
    if (onFansAllAreDefect) {
        OnFansAllAreDefect(std::move(onFansAllAreDefect));
    }
    if (onFansAllAreNotDefect) {
        OnFansAllAreNotDefect(std::move(onFansAllAreNotDefect));
    }
    if (onFanSpeedMode2AverageMax) {
        OnFanSpeedMode2AverageMax(std::move(onFanSpeedMode2AverageMax));
    }
    if (onHighestTemperatureFromUsedAmplifiers) {
        OnHighestTemperatureFromUsedAmplifiers(std::move(onHighestTemperatureFromUsedAmplifiers));
    }
    if (funcSwitchPabOnOff) {
        SwitchPabOnOffFunc(std::move(funcSwitchPabOnOff));
    }
}

unsigned int FansManagerHelper::PotiOf(double percent)
{
    // Compared in double before the conversion: an infinite or huge value
    // has no unsigned.
    if (!std::isfinite(percent)) {
        // An infinite speed, which stands for temperatures that are not available, thus ends at
        // full speed.
        return 0;
    }
    // 40 percent gives 1023 - 409.2 = 613.8, cut to 613. Cutting lowers the value, so a fraction
    // of a step goes towards more speed, and even 0.05 percent gives 1022 and not the stopped
    // value.
    double const poti = std::trunc(kPotiStopped - percent * kPotiPerPercent);
    if (poti <= 0.0) {
        return 0;
    }
    // Negative speeds end here: -5 percent gives 1074.15 and is held at 1023, stopped.
    if (poti >= kPotiStopped) {
        return kPotiStopped;
    }
    return static_cast<unsigned int>(poti);
}

bool FansManagerHelper::AllFansAreDefect() const
{
    if (!m_onFansAllAreDefect) {
        FANS_HELPER_LOG(error, "AllFansAreDefect", "onFansAllAreDefect_ is EMPTY");
        return false;
    }
    return m_onFansAllAreDefect();
}

bool FansManagerHelper::AllFansAreNotDefect() const
{
    if (!m_onFansAllAreNotDefect) {
        FANS_HELPER_LOG(error, "AllFansAreNotDefect", "onFansAllAreNotDefect_ is EMPTY");
        return false;
    }
    return m_onFansAllAreNotDefect();
}

bool FansManagerHelper::AtLeastOneAmplifierModuleIsUsedBySelectedRfPaths() const
{
    if (!m_onAtLeastOneAmplifierModuleIsUsedBySelectedRfPaths) {
        FANS_HELPER_LOG(error, "AtLeastOneAmplifierModuleIsUsedBySelectedRfPaths",
                        "onAtLeastOneAmplifierModuleIsUsedBySelectedRfPaths_ is EMPTY");
        // This answer makes the manager skip its supervision and, in mode 1 with RF on, stop the
        // fans.
        return false;
    }
    return m_onAtLeastOneAmplifierModuleIsUsedBySelectedRfPaths();
}

bool FansManagerHelper::BiasCurrentCalibrationIsRunning() const
{
    return m_unit.RfOperateState() == StateRfOperate::biasCurrCal;
}

bool FansManagerHelper::IsTimeSinceLastRfOnOffLongerThan(unsigned int ms) const
{
    // duration_cast truncates toward zero.
    long long const elapsedMillisecond =
        std::chrono::duration_cast<std::chrono::milliseconds>(monotonicNow() - m_acbOut.TimePointOfLastFanOnOff())
            .count();
    FANS_HELPER_LOG(debug, "IsTimeSinceLastRfOnOffLongerThan", "elapsedMillisecond = " << elapsedMillisecond);
    // Strictly longer: at a limit of 9000, 9000 ms is false and 9001 ms true. The limit is widened
    // to a signed type so that a negative elapsed time stays negative; compared as unsigned it
    // would look huge and give true.
    return elapsedMillisecond > static_cast<long long>(ms);
}

bool FansManagerHelper::FanControlAndCheckDeactivated() const
{
    // The setting says active while the question is deactivated, hence the negation.
    return !m_settings.GetFanCtrlAndChkActive();
}

bool FansManagerHelper::FanMode1Active() const
{
    return m_settings.GetFanCtrlMode1();
}

bool FansManagerHelper::FanIsDefect(unsigned int fanNo) const
{
    if (!m_onFanIsDefect) {
        FANS_HELPER_LOG(error, "FanIsDefect", "onFanIsDefect_ is EMPTY");
        return false;
    }
    return m_onFanIsDefect(fanNo);
}

bool FansManagerHelper::FanIsRunning(unsigned int fanNo) const
{
    switch (fanNo) {
    case 0: return m_acbIn.TachoFan0();
    case 1: return m_acbIn.TachoFan1();
    default:
        FANS_HELPER_LOG(error, "FanIsRunning", "parameter fanNo (" << fanNo << ") is out of range (0...1)");
        return false;
    }
}

bool FansManagerHelper::FansAreMax() const
{
    return m_acbOut.AreFansMax();
}

bool FansManagerHelper::FansAreOff() const
{
    return m_acbOut.AreFansOff();
}

bool FansManagerHelper::FansAreRunning() const
{
    bool const fitted0 = m_unit.HasFan0();
    bool const fitted1 = m_unit.HasFan1();
    // Every fitted fan must turn: with two fitted, one standing still gives false. The reading of
    // an unfitted fan is not considered, and a unit without fans answers false.
    if (fitted0 && fitted1) {
        return m_acbIn.TachoFan0() && m_acbIn.TachoFan1();
    }
    if (fitted0) {
        return m_acbIn.TachoFan0();
    }
    if (fitted1) {
        return m_acbIn.TachoFan1();
    }
    return false;
}

double FansManagerHelper::FanSpeedMode2AverageMax() const
{
    if (!m_onFanSpeedMode2AverageMax) {
        FANS_HELPER_LOG(error, "FanSpeedMode2AverageMax",
                        "onFanSpeedMode2AverageMax_ is EMPTY - using default value '" << 0 << "'");
        return 0.0;
    }
    return m_onFanSpeedMode2AverageMax();
}

bool FansManagerHelper::FanSpeedSet(double percent, std::string const& /*label*/) const
{
    unsigned int const poti = PotiOf(percent);
    FANS_HELPER_LOG(debug, "FanSpeedSet", "potiValueNew = 0x" << PotiText{poti});
    // Read before anything is written, because the comparison below decides whether the outputs
    // are touched at all.
    unsigned int const old = m_acbOut.PotiFan();
    FANS_HELPER_LOG(debug, "FanSpeedSet", "potiValueOld = 0x" << PotiText{old});
    bool result = false;
    if (m_unit.RfOperateIsOff() && !m_settings.psOnInStandby()) {
        // Every cycle, not only on a change: the RF sequence and a change
        // of the standby setting move the relay too, and the supply module
        // has no state to compare with.
        result = _switchPab(poti != kPotiStopped);
    } else {
        // Ends the episode, so the next RF-off phase may try a switching that failed in this one.
        m_failedSwitch.reset();
    }
    // Independent of the supply result: a refused or held-back switching still lets the new speed
    // through. An exception from the switching function leaves the potentiometer unwritten.
    if (old != poti) {
        m_acbOut.SetPotiFanAndFanOnOff(poti);
    }
    return result;
}

bool FansManagerHelper::_switchPab(bool on) const
{
    if (!m_funcSwitchPabOnOff) {
        FANS_HELPER_LOG(error, "FanSpeedSet", "funcSwitchPabOnOff_ is EMPTY");
        return false;
    }
    // An empty optional equals neither true nor false, so without a recorded failure this never
    // holds. The comparison must stay one with the value: testing m_failedSwitch alone would ask
    // whether a failure is recorded, not for which state.
    if (m_failedSwitch == on) {
        return false;
    }
    bool const switched = m_funcSwitchPabOnOff(on);
    if (switched) {
        m_failedSwitch.reset();
    } else {
        // If switching on fails, true is stored and later calls for on return false without
        // trying. A call for off still goes through, and its success clears the record, so on can
        // be tried again.
        m_failedSwitch = on;
    }
    return switched;
}

double FansManagerHelper::HighestTemperatureFromUsedAmplifiers() const
{
    if (!m_onHighestTemperatureFromUsedAmplifiers) {
        FANS_HELPER_LOG(error, "HighestTemperatureFromUsedAmplifiers",
                        "onHighestTemperatureFromUsedAmplifiers_ is EMPTY");
        // Above the 65 °C limit of both modes, so a missing function selects their highest band.
        return 100.0;
    }
    return m_onHighestTemperatureFromUsedAmplifiers();
}

bool FansManagerHelper::InterlockOpen() const
{
    return m_unit.isInterlockOpen();
}

bool FansManagerHelper::IsFanAvailable(unsigned int fanNo) const
{
    switch (fanNo) {
    case 0: return m_unit.HasFan0();
    case 1: return m_unit.HasFan1();
    default:
        FANS_HELPER_LOG(error, "IsFanAvailable", "parameter fanNo (" << fanNo << ") is out of range (0...1)");
        return false;
    }
}

bool FansManagerHelper::RfOperateIsOn() const
{
    // The operate state is one enum value, so on, the two in-progress states, calibration and self
    // test exclude each other.
    return m_unit.RfOperateState() == StateRfOperate::on;
}

bool FansManagerHelper::RfOperateIsOnInProgress() const
{
    return m_unit.RfOperateState() == StateRfOperate::onInProgress;
}

bool FansManagerHelper::RfOperateIsOffInProgress() const
{
    return m_unit.RfOperateState() == StateRfOperate::offInProgress;
}

bool FansManagerHelper::SystemSelfTestIsRunning() const
{
    return m_unit.RfOperateState() == StateRfOperate::selfTest;
}

} // namespace businesslogic::vtx
