#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "ISystemUnitSettings.h"

namespace businesslogic::vtx {

class IBusiness;
class SystemMaster;

/// The operator settings of this unit and its system (see
/// ISystemUnitSettings), with the unit's power commands. On the unit that
/// leads the system (the business object holds a system master) its
/// identity is "systemUnit" and the supervision switches are also entered
/// in the system's service logbook; elsewhere it is "unitSettings".
///
/// Threads: the setters come from the business process's callbacks, the
/// getters from the unit's supervision; the plain settings are atomics, the
/// three Values lock themselves. TurnOff and Restart block their caller
/// until the unit's RF is off, at most RfOffTimeout. Errors of the unit, the
/// system master, the hardware or the system access pass to the caller.
class SystemUnitSettings : public ISystemUnitSettings
{
public:
    using AutomaticRfOnMode = tarvel::vop::vtx::enums::AutomaticRfOn;
    using InterlockMode = tarvel::vop::vtx::enums::InterlockMode;

    /// The longest SetOff waits for the unit's RF to go off.
    static constexpr std::chrono::milliseconds RfOffTimeout{60000};
    static constexpr std::chrono::milliseconds RfOffPoll{100};
    /// The delay of the controller's shutdown output.
    static constexpr unsigned ShutdownDelayMs = 8000;

    /// `business` must outlive this object; it is only asked later, so it
    /// may still be under construction.
    explicit SystemUnitSettings(IBusiness& business);

    SystemUnitSettings(SystemUnitSettings const&) = delete;
    SystemUnitSettings& operator=(SystemUnitSettings const&) = delete;

    /// "systemUnit" on the unit that leads the system, else "unitSettings".
    std::string IdStr() const;
    /// "(interactive)", "(automatic)", "()" for any other value.
    static std::string InterlockModeStr(InterlockMode mode);
    /// "true(Mode 1)" / "false(Mode 2)".
    static std::string FanCtrlModeStr(bool mode1);
    /// "failed, not both closed: " and the unit's interlock text.
    std::string InterlockModeError() const;

    AutomaticRfOnValue const& AutomaticRfOn() const override { return m_automaticRfOn; }
    void AutomaticStandby(bool on) override;
    void FanCtrlAndChkActive(bool on) override;
    void FanCtrlMode1(bool on) override;
    std::string FanCtrlModeStr() const override { return FanCtrlModeStr(m_fanCtrlMode1); }
    bool GetFanCtrlMode1() const override { return m_fanCtrlMode1; }
    bool GetFanCtrlAndChkActive() const override { return m_fanCtrlAndChkActive; }
    InterlockModeValue const& GetModeInterlock1() const override { return m_modeInterlock1; }
    InterlockModeValue const& GetModeInterlock2() const override { return m_modeInterlock2; }
    IUnit& GetUnit() const override;
    void InpSigChkActive(bool on) override;
    void ModeInterlock1(InterlockMode mode) override;
    std::string ModeInterlock1Str() const override { return InterlockModeStr(m_modeInterlock1.value()); }
    void ModeInterlock2(InterlockMode mode) override;
    std::string ModeInterlock2Str() const override { return InterlockModeStr(m_modeInterlock2.value()); }
    void PowerLossLimitActive(bool on) override;
    bool psOnInStandby() const override { return m_psOnInStandby; }
    void psOnInStandby(bool on) override { m_psOnInStandby = on; }
    void Restart() override;
    bool RfOnOffStopInCaseOfError() const override { return m_rfOnOffStopInCaseOfError; }
    void RfOnOffStopInCaseOfError(bool on) override;
    void SelfTestAtStart(bool on) override;
    void SetAutomaticRfOn(AutomaticRfOnMode mode) override;
    void SetModeInterlock1(InterlockMode mode) override;
    void SetModeInterlock2(InterlockMode mode) override;
    bool TempAndCurrentChkActive() const override { return m_tempAndCurrentChkActive; }
    void TempAndCurrentChkActive(bool on) override;
    void TurnOff() override;

    /// Switches the unit off: its on-state, the system's RF (on the leading
    /// unit, again every RfOffPoll), a pending automatic RF restart dropped;
    /// waits for the unit's RF to be off (RfOffTimeout at most, then an
    /// error line and, on the leading unit, an error service entry); then
    /// the old generation's PAB relays off, PAB 1 first. False when an off
    /// is already under way.
    bool SetOff();

private:
    SystemMaster* systemMaster() const;
    void modeInterlock(char const* name, InterlockModeValue& value, InterlockMode mode);
    void setModeInterlock(char const* name, InterlockModeValue const& value, InterlockMode mode,
                          void (SystemUnitSettings::*assign)(InterlockMode));
    /// Stores a supervision switch and enters its change; false when
    /// unchanged.
    bool supervision(char const* name, std::atomic<bool>& setting, bool on);

    IBusiness& m_business;
    std::atomic<bool> m_automaticStandby{false};
    AutomaticRfOnValue m_automaticRfOn{AutomaticRfOnMode::last};
    InterlockModeValue m_modeInterlock1{InterlockMode::interactive};
    InterlockModeValue m_modeInterlock2{InterlockMode::automatic};
    std::atomic<bool> m_fanCtrlMode1{false};
    std::atomic<bool> m_fanCtrlAndChkActive{true};
    std::atomic<bool> m_rfOnOffStopInCaseOfError{true};
    std::atomic<bool> m_tempAndCurrentChkActive{true};
    std::atomic<bool> m_psOnInStandby{true};
};

} // namespace businesslogic::vtx
