#pragma once

#include <chrono>
#include <string>

#include "TarvelVop/converter/common/Tristate.h"
#include "TarvelVop/converter/vtx/enums/LocalRemote.h"
#include "TarvelVop/converter/vtx/enums/StateRfOperate.h"
#include "TarvelVop/converter/vtx/structs/AmpBiasCurrent.h"
#include "TarvelVop/converter/vtx/structs/BusModule.h"
#include "unit/IUnitBase.h"

namespace businesslogic::vtx {

class Fans;
class IBusiness;
class ILimitsChecker;
class ILimitsOld;
class IUnitHw;
class Limits;
struct UnitSignals;

/// The local unit: the chassis this business process runs in. The business
/// core creates one, calls Init, InitType and InitLocal, start, then
/// Periodic every 500 ms and Off at turn-off; everything else is called by
/// the unit's own parts, the device and system layers and the adapters of
/// the unit interface, from several threads (see each implementation).
/// References handed out live as long as the unit.
class IUnit : public IUnitBase
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using LocalRemote = tarvel::vop::vtx::enums::LocalRemote;
    using StateRfOperate = tarvel::vop::vtx::enums::StateRfOperate;
    using Tristate = tarvel::vop::common::Tristate;

    /// The unit hardware.
    virtual IUnitHw& hw() = 0;
    /// The stored unit type; chooses the calibration and the fans manager.
    virtual void InitType(TypeUnit type) = 0;
    /// The stored local/remote state, without transition check.
    virtual void InitLocal(LocalRemote local) = 0;
    /// The unit leads its device (false for the undefined type and the
    /// extensions of three-unit devices).
    virtual bool NeedsDeviceMaster() const = 0;
    virtual void Init() = 0;
    /// The hardware-configuration check.
    virtual void start() = 0;
    /// The name of type that stands for "not set": 23 hyphens.
    virtual std::string DefaultNameOfType() const = 0;
    /// The name to show for a stored name of type.
    virtual std::string NameOfType(std::string const& name) const = 0;
    virtual void SetLocal(LocalRemote local) = 0;
    /// The result text of a pre-amplifier detector bias calibration.
    virtual std::string ExecutePreAmpDetBiasCal(tarvel::vop::vtx::structs::BusModule const& address) = 0;
    virtual bool SetAmpCurrOpA(tarvel::vop::vtx::structs::AmpBiasCurrent const& current) = 0;
    /// Ends the on-state; false when it had ended already.
    virtual bool Off() = 0;
    /// Waits up to 5 s for the interlock inputs, then CheckInterlock.
    virtual bool InitAndCheckInterlock() const = 0;
    /// True when the interlock is closed.
    virtual bool CheckInterlock() const = 0;
    virtual bool isInterlockOpen() const = 0;
    virtual std::string InterlocksStr() const = 0;
    virtual void RfOperateState(StateRfOperate state) = 0;
    virtual bool RfOperateIsOn() const = 0;
    virtual bool RfOperateIsOff() const = 0;
    virtual bool RfOperateIsOnOrOff() const = 0;
    virtual Tristate GetState() const = 0;
    /// Error caused by the own unit, state fault.
    virtual void setErrorState() = 0;
    /// The ACB's system-error and alarm outputs.
    virtual void setErrorLine() = 0;
    virtual void SetError() = 0;
    virtual bool ErrorCausedByOwnUnit() const = 0;
    virtual void SetStateError() = 0;
    virtual void SetStateWarning() = 0;
    virtual void SetStateNoError() = 0;
    virtual void ResetError() = 0;
    virtual void UpdateWarning() = 0;
    virtual bool IsWarningFans() const = 0;
    virtual bool IsWarningFan0() const = 0;
    virtual void SetWarningFan0() = 0;
    virtual void SetWarningFan1() = 0;
    virtual void ResetWarningFans() = 0;
    virtual bool HasFan0() const = 0;
    virtual bool HasFan1() const = 0;
    /// The type's name in double quotes.
    virtual std::string TypeStrQuoted() const = 0;
    /// "unit.<n>" and the quoted type.
    virtual std::string IdTypeStr() const = 0;
    virtual bool IsTypeValid() const = 0;
    virtual bool IsTypeCDE() const = 0;
    virtual bool IsTypeDE() const = 0;
    virtual bool IsTypeCDEOrDE() const = 0;
    virtual bool IsTypeAB() const = 0;
    virtual bool IsTypeFOrFG() const = 0;
    /// Throws std::out_of_range for a type outside the AB family.
    virtual bool IsTypeAbHighPower() const = 0;
    virtual StateRfOperate RfOperateState() const = 0;
    virtual TimePoint TimePointOfLastRfOff() const = 0;
    /// The unit's index in its device.
    virtual unsigned UnitOfDevice() const = 0;
    virtual LocalRemote GetLocal() const = 0;
    virtual TimePoint TimePointOfLastUnMute() const = 0;
    /// The business core.
    virtual IBusiness& Ifs() const = 0;
    virtual bool MuteReady() const = 0;
    virtual UnitSignals const& signals() const = 0;
    virtual Fans& fans() = 0;
    virtual ILimitsOld& limitsOld() const = 0;
    virtual ILimitsChecker& limitsChecker() = 0;
    virtual Limits const& limits() const = 0;
    virtual Limits& limits() = 0;
    /// Interlock 1 reported open (true) or closed: a service entry each
    /// time, the value signalled on change.
    virtual void interlock1Open(bool open) = 0;
    virtual void interlock2Open(bool open) = 0;
    /// The periodic work (the fans manager).
    virtual void Periodic() = 0;
};

} // namespace businesslogic::vtx
