#pragma once

// Settings for business tests: every getter answers a plain value the test
// sets, every call is recorded, nothing reaches a unit or the system.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "ISystemUnitSettings.h"

namespace businesslogic::vtx {
class IBusiness;
}

namespace businesslogic::vtx::test {

/// ISystemUnitSettings with the real object's initial values (last,
/// interactive, automatic; fan mode 2, fan control, stop on error,
/// temperature and current check and supplies in standby on). Setters
/// store their value (the interlock modes unguarded) and record the call
/// as "<operation>(<argument>)", booleans as true/false and modes by name:
/// "AutomaticStandby(true)", "SetModeInterlock2(interactive)", "TurnOff()".
/// Getters record nothing. Any thread.
class TestSettings : public ISystemUnitSettings
{
public:
    /// GetUnit answers `business`.GetUnit(); `business` must outlive this.
    explicit TestSettings(IBusiness& business);

    /// The recorded calls, oldest first.
    std::vector<std::string> calls() const;
    void clearCalls();

    // The plain values; tests may set them directly.
    AutomaticRfOnValue automaticRfOn{tarvel::vop::vtx::enums::AutomaticRfOn::last};
    InterlockModeValue modeInterlock1{tarvel::vop::vtx::enums::InterlockMode::interactive};
    InterlockModeValue modeInterlock2{tarvel::vop::vtx::enums::InterlockMode::automatic};
    std::atomic<bool> automaticStandby{false};
    std::atomic<bool> fanCtrlMode1{false};
    std::atomic<bool> fanCtrlAndChkActive{true};
    std::atomic<bool> rfOnOffStopInCaseOfError{true};
    std::atomic<bool> tempAndCurrentChkActive{true};
    std::atomic<bool> psOnInStandbyValue{true};

    AutomaticRfOnValue const& AutomaticRfOn() const override { return automaticRfOn; }
    void AutomaticStandby(bool on) override;
    void FanCtrlAndChkActive(bool on) override;
    void FanCtrlMode1(bool on) override;
    std::string FanCtrlModeStr() const override;
    bool GetFanCtrlMode1() const override { return fanCtrlMode1; }
    bool GetFanCtrlAndChkActive() const override { return fanCtrlAndChkActive; }
    InterlockModeValue const& GetModeInterlock1() const override { return modeInterlock1; }
    InterlockModeValue const& GetModeInterlock2() const override { return modeInterlock2; }
    IUnit& GetUnit() const override;
    void InpSigChkActive(bool on) override;
    void ModeInterlock1(tarvel::vop::vtx::enums::InterlockMode mode) override;
    std::string ModeInterlock1Str() const override;
    void ModeInterlock2(tarvel::vop::vtx::enums::InterlockMode mode) override;
    std::string ModeInterlock2Str() const override;
    void PowerLossLimitActive(bool on) override;
    bool psOnInStandby() const override { return psOnInStandbyValue; }
    void psOnInStandby(bool on) override;
    void Restart() override;
    bool RfOnOffStopInCaseOfError() const override { return rfOnOffStopInCaseOfError; }
    void RfOnOffStopInCaseOfError(bool on) override;
    void SelfTestAtStart(bool on) override;
    void SetAutomaticRfOn(tarvel::vop::vtx::enums::AutomaticRfOn mode) override;
    void SetModeInterlock1(tarvel::vop::vtx::enums::InterlockMode mode) override;
    void SetModeInterlock2(tarvel::vop::vtx::enums::InterlockMode mode) override;
    bool TempAndCurrentChkActive() const override { return tempAndCurrentChkActive; }
    void TempAndCurrentChkActive(bool on) override;
    void TurnOff() override;

private:
    void _record(std::string call);

    IBusiness& m_business;
    // Guards m_calls.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

} // namespace businesslogic::vtx::test
