/*
 * Runs one fan cycle: it supervises the fitted fans, reports a change in their condition, then
 * picks one speed for all of them. Control_ condenses the tachometer readings into a state word
 * and compares it with m_fanStates, the one value the manager keeps between cycles; its answer
 * decides whether the warning speed is a candidate. Manage_ then walks a fixed priority list, and
 * the chosen branch hands a percentage to FanSpeedSet. Manage_ discards what the branches return,
 * so a failed setting does not change the rest of the cycle.
 */
#include "unit/fans/FansManager.h"

#include <ios>
#include <string>

#include "BusinessLog.h"
#include "unit/fans/IFanSpeeds.h"
#include "unit/fans/IFansManagerHelper.h"

// "FansManager <function> <message>" at debug level.
#define FANS_MANAGER_DEBUG(function, stream_expr) KX_BL_LOG(debug, "FansManager " function " " << stream_expr)

namespace businesslogic::vtx {

namespace {

// The fans are supervised only this long after they were switched on or
// off: a fan still spinning up or down is not a defective one.
constexpr unsigned int kSettleAfterFanOnOffMs = 9000;
// How long the fans go on after RF off: not at all.
constexpr unsigned int kPostCoolingMs = 0;
constexpr double kPostCoolingPercent = 40.0;
constexpr double kStopped = 0.0;

constexpr unsigned int kFans = 2;

} // namespace

FansManager::FansManager(IFanSpeeds const& speeds, IFansManagerHelper const& helper)
    : m_speeds(speeds), m_helper(helper)
{}

void FansManager::manage()
{
    Manage_();
}

void FansManager::Manage_()
{
    // With fan control switched off nothing is supervised or set, and m_fanStates keeps its last
    // value, so a later reactivation starts from that older word.
    if (m_helper.FanControlAndCheckDeactivated()) {
        return;
    }
    // Runs ahead of the priority list, so defects are reported and the state word is kept current
    // even when an open interlock or a calibration decides the speed.
    bool const ok = Control_();
    // The logged value is inverted: 1 means that a defect was reported in this cycle.
    FANS_MANAGER_DEBUG("Manage_", "controlResult = " << !ok);
    if (m_helper.InterlockOpen()) {
        ManageOnOpenedInterlock_();
    } else if (IsFanWarning_(!ok)) {
        ManageOnFanWarning_();
    } else if (IsBiasCurrentCalibrationOrSystemSelfTestRunning_()) {
        ManageOnBiasCurrentCalibrationOrSystemSelftest_();
    } else if (m_helper.FanMode1Active()) {
        ManageOnFanMode1_();
    } else {
        ManageOnFanMode2_();
    }
}

bool FansManager::Control_()
{
    if (m_helper.FansAreOff() || !m_helper.AtLeastOneAmplifierModuleIsUsedBySelectedRfPaths() ||
        !m_helper.IsTimeSinceLastRfOnOffLongerThan(kSettleAfterFanOnOffMs)) {
        // Zero never equals a word with a fitted fan in it, so the first supervised cycle after a
        // pause reports again, even for a healthy pair (0x03).
        m_fanStates = 0;
        return true;
    }
    // Two fitted fans with fan 1 standing still give 0x01 | 0x02 | 0x20 = 0x23. An unfitted fan
    // leaves both its bits clear, and its tachometer is not asked.
    unsigned int fanStates = 0;
    for (unsigned int fanNo = 0; fanNo < kFans; ++fanNo) {
        if (m_helper.IsFanAvailable(fanNo)) {
            fanStates |= availableBit(fanNo);
            if (!m_helper.FanIsRunning(fanNo)) {
                fanStates |= notRunningBit(fanNo);
            }
        }
    }
    FANS_MANAGER_DEBUG("Control_", "fanStates = 0x" << std::hex << fanStates);
    // True means that nothing new was reported, not that the fans turn: a fan that already stood
    // still in the last cycle gives the same word and ends here.
    if (fanStates == m_fanStates) {
        return true;
    }
    // Stored before the reports go out, so a report that throws is not repeated in the next cycle
    // for the same word.
    m_fanStates = fanStates;
    // The reports' own results do not change what the cycle does.
    if (AreAllAvailableFansDefect_(fanStates)) {
        m_helper.AllFansAreDefect();
        return false;
    }
    if (AreAllAvailableFansNotDefect_(fanStates)) {
        m_helper.AllFansAreNotDefect();
        return true;
    }
    // One case is left here: both fans are fitted and exactly one stands still. With 0x23 the loop
    // sends FanIsDefect(1) and nothing for fan 0.
    bool ok = true;
    for (unsigned int fanNo = 0; fanNo < kFans; ++fanNo) {
        if (IsFanDefect_(fanNo, fanStates)) {
            m_helper.FanIsDefect(fanNo);
            ok = false;
        }
    }
    return ok;
}

bool FansManager::IsFanDefect_(unsigned int fanNo, unsigned int fanStates) const
{
    bool const isAvailable = (fanStates & availableBit(fanNo)) != 0;
    bool const isDefect = (fanStates & notRunningBit(fanNo)) != 0;
    bool const retValue = isAvailable && isDefect;
    FANS_MANAGER_DEBUG("IsFanDefect_", "isAvailable = " << isAvailable);
    FANS_MANAGER_DEBUG("IsFanDefect_", "isDefect = " << isDefect);
    FANS_MANAGER_DEBUG("IsFanDefect_", "retValue = " << retValue);
    return retValue;
}

bool FansManager::AreAllAvailableFansDefect_(unsigned int fanStates) const
{
    bool const available0 = (fanStates & availableBit(0)) != 0;
    bool const available1 = (fanStates & availableBit(1)) != 0;
    // Without this check the expression below would be true for a unit with no fitted fan.
    if (!available0 && !available1) {
        return false;
    }
    // A lone fitted fan that stands still counts as all of them: 0x11 gives true, as does 0x33 for
    // two fans, while 0x23 gives false.
    return (!available0 || IsFanDefect_(0, fanStates)) && (!available1 || IsFanDefect_(1, fanStates));
}

bool FansManager::AreAllAvailableFansNotDefect_(unsigned int fanStates) const
{
    // An unfitted fan counts as not defect, so a word of 0 answers true.
    return !IsFanDefect_(0, fanStates) && !IsFanDefect_(1, fanStates);
}

bool FansManager::IsFanWarning_(bool defectReported) const
{
    return defectReported && m_helper.RfOperateIsOn() && m_helper.AtLeastOneAmplifierModuleIsUsedBySelectedRfPaths();
}

bool FansManager::IsBiasCurrentCalibrationOrSystemSelfTestRunning_() const
{
    return m_helper.BiasCurrentCalibrationIsRunning() || m_helper.SystemSelfTestIsRunning();
}

bool FansManager::ManageOnOpenedInterlock_()
{
    return m_helper.FanSpeedSet(m_speeds.OpenInterlock(), "openInterlock");
}

bool FansManager::ManageOnFanWarning_()
{
    return m_helper.FanSpeedSet(m_speeds.FanWarning(), "fanWarning");
}

bool FansManager::ManageOnBiasCurrentCalibrationOrSystemSelftest_()
{
    return m_helper.FanSpeedSet(m_speeds.BiasCurrentCalibrationOrSystemSelfTest(), "calOrSelfTest");
}

bool FansManager::ManageOnFanMode1_()
{
    if (m_helper.RfOperateIsOn() && m_helper.AtLeastOneAmplifierModuleIsUsedBySelectedRfPaths()) {
        double const temperature = m_helper.HighestTemperatureFromUsedAmplifiers();
        FANS_MANAGER_DEBUG("ManageOnFanMode1_", "highestTemperature = " << temperature << " °C");
        // The comparisons set the band edges: 44.9 °C keeps this speed, 45.0 and 64.5 take the
        // middle one, 65.0 the highest band.
        unsigned int speed = m_speeds.Mode1LowerThan45Degree();
        if (temperature >= 65.0) {
            speed = m_speeds.Mode1HigherThan65Degree();
        } else if (temperature >= 45.0) {
            speed = m_speeds.Mode1Between45And64Degree();
        }
        FANS_MANAGER_DEBUG("ManageOnFanMode1_", "fanSpeed = " << speed << " %");
        return m_helper.FanSpeedSet(speed, "fanMode1");
    }
    // The RF sequence leaves the fans as they are while it switches.
    if (m_helper.RfOperateIsOnInProgress() || m_helper.RfOperateIsOffInProgress()) {
        return true;
    }
    // With a limit of 0 ms this holds only while the elapsed whole milliseconds since the last fan
    // switching are 0 or negative; from 1 ms on the fans are stopped below.
    if (!m_helper.IsTimeSinceLastRfOnOffLongerThan(kPostCoolingMs) && m_helper.FansAreRunning()) {
        return m_helper.FanSpeedSet(kPostCoolingPercent, "fanMode1 - post cooling time lower than " +
                                                             std::to_string(kPostCoolingMs) + " ms");
    }
    return m_helper.FanSpeedSet(kStopped, "fanMode1 rfOff");
}

bool FansManager::ManageOnFanMode2_()
{
    if (m_helper.RfOperateIsOn()) {
        double const temperature = m_helper.HighestTemperatureFromUsedAmplifiers();
        FANS_MANAGER_DEBUG("ManageOnFanMode2_", "highestTemperature = " << temperature << " °C");
        double speed = 0.0;
        // At 62 °C fans already at maximum take the table speed of that band, others the averaged
        // one; 50 °C takes the averaged speed in any case; at 42 °C fans that are off take the
        // table speed, running ones the averaged one. The fans' present setting therefore decides
        // inside the two hysteresis bands.
        if (temperature >= 65.0) {
            speed = m_speeds.Mode2HigherThan65Degree();
        } else if (temperature >= 60.0) {
            // Upper hysteresis band: fans at full speed stay there.
            speed = m_helper.FansAreMax() ? m_speeds.Mode2Between60And64Degree() : m_helper.FanSpeedMode2AverageMax();
        } else if (temperature >= 44.0) {
            speed = m_helper.FanSpeedMode2AverageMax();
        } else if (temperature >= 40.0) {
            // Lower hysteresis band: fans that are off stay off.
            speed = m_helper.FansAreOff() ? m_speeds.Mode2Between40And43Degree() : m_helper.FanSpeedMode2AverageMax();
        } else {
            speed = m_speeds.Mode2LowerThan40Degree();
        }
        FANS_MANAGER_DEBUG("ManageOnFanMode2_", "fanSpeed = " << speed << " %");
        return m_helper.FanSpeedSet(speed, "fanMode2 (rf on)");
    }
    if (m_helper.RfOperateIsOnInProgress() || m_helper.RfOperateIsOffInProgress()) {
        return true;
    }
    return m_helper.FanSpeedSet(kStopped, "fanMode2 (rf off)");
}

} // namespace businesslogic::vtx
