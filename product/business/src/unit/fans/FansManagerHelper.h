#pragma once

#include <functional>
#include <optional>
#include <string>

#include "unit/fans/FansManagerHelperBase.h"

namespace businesslogic::vtx {

class IAcbIn;
class IAcbOut;
class ISystemUnitSettings;
class IUnit;

/// The fans manager's helper over a real unit: the RF operate state, the
/// interlock and the fitted fans from the unit, the tachometers from the
/// ACB inputs, the fan potentiometer and its last switching from the ACB
/// outputs, fan control from the settings; the rest forwarded to the
/// installed functions (an empty one: an error line and a default answer).
///
/// FanSpeedSet writes the potentiometer when it changed and, while RF is
/// off and the supplies do not stay on in standby, switches the power
/// supply with the fans in every call. A failed switching is not tried
/// again for the same wanted state until the episode ends (the wanted state
/// changes, or RF is no longer off, or the supplies stay on in standby):
/// each failure writes a logbook entry, and a refusal repeated every cycle
/// would flood the logbook.
///
/// Threads: the business core's timer thread only; no lock (the switching
/// episode is the only state). The unit, the ACB views and the settings
/// must outlive the helper. The installed functions' exceptions pass to
/// the caller.
class FansManagerHelper : public FansManagerHelperBase
{
public:
    /// Installs each non-empty function; empty ones stay empty.
    FansManagerHelper(IUnit& unit, IAcbIn& acbIn, IAcbOut& acbOut, ISystemUnitSettings const& settings,
                      std::function<bool()> onAtLeastOneAmplifierModuleIsUsedBySelectedRfPaths = {},
                      std::function<bool(unsigned int)> onFanIsDefect = {},
                      std::function<bool()> onFansAllAreDefect = {}, std::function<bool()> onFansAllAreNotDefect = {},
                      std::function<double()> onFanSpeedMode2AverageMax = {},
                      std::function<double()> onHighestTemperatureFromUsedAmplifiers = {},
                      std::function<bool(bool)> funcSwitchPabOnOff = {});
    FansManagerHelper(FansManagerHelper const&) = delete;
    FansManagerHelper& operator=(FansManagerHelper const&) = delete;

    /// The fan potentiometer for a speed: 1023 - percent x 10.23 truncated,
    /// clamped to 0..1023 (0 full speed, 1023 stopped); a speed that is not
    /// finite gives 0.
    static unsigned int PotiOf(double percent);

    bool AllFansAreDefect() const override;
    bool AllFansAreNotDefect() const override;
    bool AtLeastOneAmplifierModuleIsUsedBySelectedRfPaths() const override;
    bool BiasCurrentCalibrationIsRunning() const override;
    /// Measured from the last switching of the fans (not of RF), in whole
    /// milliseconds; false while that lies in the future.
    bool IsTimeSinceLastRfOnOffLongerThan(unsigned int ms) const override;
    bool FanControlAndCheckDeactivated() const override;
    bool FanMode1Active() const override;
    bool FanIsDefect(unsigned int fanNo) const override;
    /// False with an error line for a fan other than 0 and 1.
    bool FanIsRunning(unsigned int fanNo) const override;
    bool FansAreMax() const override;
    bool FansAreOff() const override;
    bool FansAreRunning() const override;
    double FanSpeedMode2AverageMax() const override;
    /// True only when the power supply was switched in this call; the label
    /// is not used.
    bool FanSpeedSet(double percent, std::string const& label) const override;
    double HighestTemperatureFromUsedAmplifiers() const override;
    bool InterlockOpen() const override;
    /// False with an error line for a fan other than 0 and 1.
    bool IsFanAvailable(unsigned int fanNo) const override;
    bool RfOperateIsOn() const override;
    bool RfOperateIsOnInProgress() const override;
    bool RfOperateIsOffInProgress() const override;
    bool SystemSelfTestIsRunning() const override;

private:
    /// The switching of this call, or false when it pauses or failed for
    /// this wanted state before.
    bool _switchPab(bool on) const;

    IUnit& m_unit;
    IAcbIn& m_acbIn;
    IAcbOut& m_acbOut;
    ISystemUnitSettings const& m_settings;
    // The wanted supply state whose switching failed in this episode;
    // timer thread only.
    mutable std::optional<bool> m_failedSwitch;
};

} // namespace businesslogic::vtx
