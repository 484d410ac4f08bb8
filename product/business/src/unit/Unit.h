#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "unit/UnitBase.h"
#include "unit/UnitBiasCurrCalCallbacks.h"
#include "unit/UnitSignals.h"

namespace businesslogic::vtx {

namespace hw {
class HardwareFactory;
}

class IFansManager;
class ISystemUnitSettings;
class LimitsChecker;
class LimitsOld;
class TemporaryLimitsAdapter;
class UnitRfOperateOld;
class UnitStates;
class UnitSwPrtCfg;

/// The unit this business process runs in. It owns, built in this order
/// and destroyed in reverse: the unit hardware, the limits, the old
/// generation's limits and the adapter between them, the limit checker,
/// the fans, the RF operate objects of both generations, the bias-current
/// calibration, the unit states, the fans manager (from InitType on) and
/// the switch-port configuration. Its observable values are in signals().
///
/// Every call the unit makes on itself goes through IUnit, so a derived
/// unit that overrides an operation changes the operations built on it.
///
/// Threads: construction, Init, InitType, InitLocal and start on the
/// start-up thread; Periodic on the business core's timer; the rest from
/// the framework's worker threads, the device's RF tasks and the ACB
/// inputs' handlers. The values are the locked values of the base library;
/// the flags, the type and the time points are atomics; the fans manager is
/// replaced under the mutex that Periodic holds while it manages, so a
/// replacement never destroys a manager in use. The calibration is replaced
/// only by InitType at start-up, before any calibration can run.
///
/// `business` and `settings` must outlive the unit.
class Unit : public UnitBase<IUnit>
{
public:
    using DeviceIndexFunction = std::function<unsigned()>;

    /// `unitHw` empty: the unit builds its own UnitHw with `factory`
    /// (only used during the call). The factory's exceptions pass on.
    Unit(IBusiness& business, ISystemUnitSettings& settings, DeviceIndexFunction deviceIndex,
         hw::HardwareFactory const& factory, std::unique_ptr<IUnitHw> unitHw);
    ~Unit() override;

    Unit(Unit const&) = delete;
    Unit& operator=(Unit const&) = delete;

    HwOld const& GetHw() const override;
    HwOld& GetHw() override;
    IPds& pds() override;
    IUnitBiasCurrentCal& BiasCurrCal() override;
    UnitRfOperateBase& RfOperateOld() override;
    IUnitRfOperate& rfOperate() override;
    TypeUnit GetType() const override;
    /// Logged, then the base's value.
    void interlockOpen(bool open) override;
    /// Nothing when `ready` is the present state; else kept (false stamps
    /// the un-mute time) and, while RF is on, the outputs: ready the gate
    /// potentiometers (E208 per failure), RF inhibit off, module ports
    /// muted; not ready the reverse order.
    void ActivateMuteReady(bool ready) override;
    /// 0.0 without the detector or a reading.
    double pdFwdProbeMvGet(hw::BusModule const& address) override;
    double pdRflProbeMvGet(hw::BusModule const& address) override;
    bool potiCurrDrain(hw::BusModule const& address, unsigned value) override;
    bool potiFwdOffset(hw::BusModule const& address, unsigned value) override;
    /// Bus 0 or 1 only.
    bool potiPs(unsigned bus, unsigned value) override;
    bool potiRflOffset(hw::BusModule const& address, unsigned value) override;
    bool potiThrCntrl(hw::BusModule const& address, unsigned value) override;
    bool potiVoltPreDrv(hw::BusModule const& address, unsigned value) override;
    UnitSwPrtCfgBase& SwPrtCfg() override;

    IUnitHw& hw() override;
    /// The limits' type, the old calibration for the CDE and DE families
    /// (a later call never goes back to the new one), a new fans manager.
    void InitType(TypeUnit type) override;
    void InitLocal(LocalRemote local) override;
    bool NeedsDeviceMaster() const override;
    void Init() override;
    void start() override;
    std::string DefaultNameOfType() const override;
    /// 23 hyphens with a defined type: the type's text padded with blanks
    /// (or cut) to 23 characters; any other name unchanged.
    std::string NameOfType(std::string const& name) const override;
    /// Only to or from remote; a direct change between local and
    /// localLockout is refused (error line).
    void SetLocal(LocalRemote local) override;
    /// Empty on success, else the reason.
    std::string ExecutePreAmpDetBiasCal(tarvel::vop::vtx::structs::BusModule const& address) override;
    /// Refuses a current above 19999 mA; republishes the currents always.
    bool SetAmpCurrOpA(tarvel::vop::vtx::structs::AmpBiasCurrent const& current) override;
    bool Off() override;
    /// Polls every 20 ms through the business core's Sleep, up to 5 s.
    bool InitAndCheckInterlock() const override;
    bool CheckInterlock() const override;
    bool isInterlockOpen() const override;
    std::string InterlocksStr() const override;
    /// A change is logged and tells the old limits (onInProgress, on) or
    /// stamps the time (off); the value signals on every call.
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
    /// The state without error, the own unit's error cleared, the alarms
    /// off; the system-error output stays.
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
    /// The fans manager's cycle; nothing before the first InitType.
    void Periodic() override;

    bool IsError() const;
    bool IsOk() const;
    bool IsWarningPending() const;
    void ResetWarnings();
    UnitRfOperateBase& GetRfOperateOld();
    /// Assigns local/remote without transition check (signals always).
    void Local(LocalRemote local);
    /// Logs a change; the summary state signals on change, the state on
    /// every call.
    void SetState(Tristate state);
    /// Sets the bias of the listed main amplifiers to `value.percent` of
    /// their maxima; a refusal writes E44 and sets the unit error (`error`
    /// true) or writes W44, and the rest are still set. A percent above
    /// 100 is refused as a whole (error line, nothing set).
    bool AmpsBiasCurr(tarvel::vop::vtx::structs::AmpsPercent const& value);
    /// Publishes the operating-point currents of the old amplifiers.
    void UpdateAmpCurrOpA();
    std::string Interlock1Str(bool open) const;
    std::string Interlock2Str(bool open) const;
    /// The fans manager of the unit's family.
    void FansManagerCreate_();
    /// The new generation's fans manager whatever the type.
    void FansManagerWrappedCreate_();

private:
    void _installFansManager(std::unique_ptr<IFansManager> manager);
    void _ErrorCausedByOwnUnit(bool caused);
    void _setGatePotis();
    /// Common head of the service lines: "<op> <id> <op>(<bus>.<module>".
    std::string _head(char const* operation, hw::BusModule const& address) const;

    IBusiness& m_business;
    ISystemUnitSettings& m_settings;
    UnitSignals m_signals;
    UnitBiasCurrCalCallbacks m_callbacks;
    std::unique_ptr<IUnitHw> m_unitHw;
    std::unique_ptr<Limits> m_limits;
    std::unique_ptr<LimitsOld> m_limitsOld;
    std::unique_ptr<TemporaryLimitsAdapter> m_limitsAdapter;
    std::unique_ptr<LimitsChecker> m_limitsChecker;
    std::unique_ptr<Fans> m_fans;
    std::unique_ptr<UnitRfOperateOld> m_rfOperateOld;
    std::unique_ptr<IUnitRfOperate> m_rfOperate;
    std::unique_ptr<IUnitBiasCurrentCal> m_biasCurrCal;
    // The new calibration's states as this unit's; gone before the
    // calibration (declared after it).
    boost::signals2::scoped_connection m_biasCurrCalStates;
    std::unique_ptr<UnitStates> m_unitStates;
    // Written by InitType (start-up) and read by every thread.
    std::atomic<TypeUnit> m_type;
    // Written by the function nodes, read by the RF sequence and the
    // limit checks: each flag on its own, no order between them needed.
    std::atomic<bool> m_muteReady{false};
    std::atomic<TimePoint> m_timePointOfLastUnMute{TimePoint{}};
    std::atomic<TimePoint> m_timePointOfLastRfOff{TimePoint{}};
    std::atomic<bool> m_warningFan0{false};
    std::atomic<bool> m_warningFan1{false};
    // Guards m_fansManager: held by Periodic for the whole cycle and by a
    // replacement, so a manager in use is never destroyed.
    mutable std::mutex m_fansManagerMutex;
    std::unique_ptr<IFansManager> m_fansManager;
    std::unique_ptr<UnitSwPrtCfg> m_swPrtCfg;
};

} // namespace businesslogic::vtx
