#pragma once

// A local unit for tests of the objects that work against IUnit, used
// until the unit object exists: the base's real bookkeeping (identity,
// logbook, interlock-open value, states, bias-current executor) and plain
// values for everything else. The objects a unit owns (hardware, limits,
// RF operate, calibration, ...) are handed in by the test; asking for one
// that was not throws std::logic_error naming it.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "unit/UnitBase.h"
#include "unit/UnitSignals.h"

namespace businesslogic::vtx::test {

/// Plain behaviour, recorded: each operation that changes something is
/// recorded as "<operation>(<arguments>)" (booleans true/false, enumerators
/// by name): "SetError()", "InitType(VTA930FG50)", "potiPs(0, 895)",
/// "interlock1Open(true)". The RF operate state, local/remote, the
/// interlock 1/2 values and the unit state live in signals() as in the
/// unit: SetError and setErrorState make the state fault and the error
/// the own unit's, ResetError and SetStateNoError give warning while a fan
/// warning is pending, else okay. Type tests answer from UnitTypes. The
/// interlock state set by setInterlockOpen answers isInterlockOpen,
/// CheckInterlock and the logbook bundle's interlock query.
///
/// Any thread, as the unit. The handed-in objects must outlive the unit.
class TestUnit : public UnitBase<IUnit>
{
public:
    explicit TestUnit(unsigned index = 0);

    // Objects handed in.
    void setBusiness(IBusiness& business);
    void setHw(IUnitHw& hw);
    void setHwOld(HwOld& hwOld);
    void setPds(IPds& pds);
    void setBiasCurrCal(IUnitBiasCurrentCal& biasCurrCal);
    void setRfOperateOld(UnitRfOperateBase& rfOperateOld);
    void setRfOperate(IUnitRfOperate& rfOperate);
    void setSwPrtCfg(UnitSwPrtCfgBase& swPrtCfg);
    void setFans(Fans& fans);
    void setLimitsOld(ILimitsOld& limitsOld);
    void setLimitsChecker(ILimitsChecker& limitsChecker);
    void setLimits(Limits& limits);

    // Plain values.
    void setInterlockOpen(bool open);
    /// While set, isInterlockOpen answers `query` (the unit asks its ACB
    /// inputs) instead of the value of setInterlockOpen; empty: that value
    /// again.
    void setInterlockQuery(std::function<bool()> query);
    void setHasFans(bool fan0, bool fan1);
    void setNeedsDeviceMaster(bool needs);
    /// The answer of IsTypeAbHighPower for an AB type.
    void setAbHighPower(bool highPower);
    /// The answers of the potentiometer and probe operations.
    void setPotiAnswer(bool answer);
    void setProbeMv(double millivolts);
    /// The values for a test to assign (the unit's own are read-only).
    UnitSignals& signalsToSet() { return m_signals; }

    /// The recorded calls, oldest first.
    std::vector<std::string> calls() const;
    /// Those that begin with `prefix` ("SetWarning"), oldest first.
    std::vector<std::string> calls(std::string const& prefix) const;
    void clearCalls();

    HwOld const& GetHw() const override;
    HwOld& GetHw() override;
    IPds& pds() override;
    IUnitBiasCurrentCal& BiasCurrCal() override;
    UnitRfOperateBase& RfOperateOld() override;
    IUnitRfOperate& rfOperate() override;
    TypeUnit GetType() const override;
    void ActivateMuteReady(bool ready) override;
    double pdFwdProbeMvGet(hw::BusModule const& address) override;
    double pdRflProbeMvGet(hw::BusModule const& address) override;
    bool potiCurrDrain(hw::BusModule const& address, unsigned value) override;
    bool potiFwdOffset(hw::BusModule const& address, unsigned value) override;
    bool potiPs(unsigned bus, unsigned value) override;
    bool potiRflOffset(hw::BusModule const& address, unsigned value) override;
    bool potiThrCntrl(hw::BusModule const& address, unsigned value) override;
    bool potiVoltPreDrv(hw::BusModule const& address, unsigned value) override;
    UnitSwPrtCfgBase& SwPrtCfg() override;

    IUnitHw& hw() override;
    void InitType(TypeUnit type) override;
    void InitLocal(LocalRemote local) override;
    bool NeedsDeviceMaster() const override;
    void Init() override;
    void start() override;
    std::string DefaultNameOfType() const override;
    /// The name unchanged.
    std::string NameOfType(std::string const& name) const override;
    /// Any change, without transition rules.
    void SetLocal(LocalRemote local) override;
    /// "" after recording.
    std::string ExecutePreAmpDetBiasCal(tarvel::vop::vtx::structs::BusModule const& address) override;
    bool SetAmpCurrOpA(tarvel::vop::vtx::structs::AmpBiasCurrent const& current) override;
    bool Off() override;
    bool InitAndCheckInterlock() const override;
    bool CheckInterlock() const override;
    bool isInterlockOpen() const override;
    /// "interlock1 open, interlock2 closed" from the interlock 1/2 values
    /// (empty ones as closed).
    std::string InterlocksStr() const override;
    void RfOperateState(StateRfOperate state) override;
    bool RfOperateIsOn() const override;
    bool RfOperateIsOff() const override;
    bool RfOperateIsOnOrOff() const override;
    Tristate GetState() const override;
    void setErrorState() override;
    void setErrorLine() override;
    void SetError() override;
    bool ErrorCausedByOwnUnit() const override;
    void SetStateError() override;
    void SetStateWarning() override;
    void SetStateNoError() override;
    void ResetError() override;
    void UpdateWarning() override;
    bool IsWarningFans() const override;
    bool IsWarningFan0() const override;
    void SetWarningFan0() override;
    void SetWarningFan1() override;
    void ResetWarningFans() override;
    bool HasFan0() const override;
    bool HasFan1() const override;
    std::string TypeStrQuoted() const override;
    std::string IdTypeStr() const override;
    bool IsTypeValid() const override;
    bool IsTypeCDE() const override;
    bool IsTypeDE() const override;
    bool IsTypeCDEOrDE() const override;
    bool IsTypeAB() const override;
    bool IsTypeFOrFG() const override;
    bool IsTypeAbHighPower() const override;
    StateRfOperate RfOperateState() const override;
    TimePoint TimePointOfLastRfOff() const override;
    unsigned UnitOfDevice() const override;
    LocalRemote GetLocal() const override;
    TimePoint TimePointOfLastUnMute() const override;
    IBusiness& Ifs() const override;
    bool MuteReady() const override;
    UnitSignals const& signals() const override;
    Fans& fans() override;
    ILimitsOld& limitsOld() const override;
    ILimitsChecker& limitsChecker() override;
    Limits const& limits() const override;
    Limits& limits() override;
    void interlock1Open(bool open) override;
    void interlock2Open(bool open) override;
    void Periodic() override;

private:
    void _record(std::string call);
    /// State warning while a fan warning is pending, else okay.
    void _stateNoError();

    // Guards m_calls, the time points and m_interlockQuery.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    TimePoint m_timePointOfLastRfOff{};
    TimePoint m_timePointOfLastUnMute{};

    UnitSignals m_signals;
    std::atomic<TypeUnit> m_type{TypeUnit::undefined};
    std::atomic<bool> m_muteReady{false};
    std::atomic<bool> m_interlockOpen{false};
    std::atomic<bool> m_warningFan0{false};
    std::atomic<bool> m_warningFan1{false};
    std::atomic<bool> m_hasFan0{true};
    std::atomic<bool> m_hasFan1{false};
    std::atomic<bool> m_needsDeviceMaster{true};
    std::atomic<bool> m_abHighPower{false};
    std::atomic<bool> m_potiAnswer{true};
    std::atomic<double> m_probeMv{0.0};
    // Called outside the lock.
    std::function<bool()> m_interlockQuery;

    // Handed in; set before the objects under test run.
    IBusiness* m_business = nullptr;
    IUnitHw* m_hw = nullptr;
    HwOld* m_hwOld = nullptr;
    IPds* m_pds = nullptr;
    IUnitBiasCurrentCal* m_biasCurrCal = nullptr;
    UnitRfOperateBase* m_rfOperateOld = nullptr;
    IUnitRfOperate* m_rfOperate = nullptr;
    UnitSwPrtCfgBase* m_swPrtCfg = nullptr;
    Fans* m_fans = nullptr;
    ILimitsOld* m_limitsOld = nullptr;
    ILimitsChecker* m_limitsChecker = nullptr;
    Limits* m_limits = nullptr;
};

} // namespace businesslogic::vtx::test
