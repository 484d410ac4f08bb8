#pragma once

#include <string>

#include "TarvelVop/converter/vtx/enums/AutomaticRfOn.h"
#include "TarvelVop/converter/vtx/enums/InterlockMode.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx {

class IUnit;

/// The operator settings of this unit and of its system: RF-on behaviour
/// after start, the two interlock modes, automatic standby, fan control,
/// the supervisions, power supplies in standby, and the unit's power
/// commands. The business object owns the one instance; the unit layer
/// reads it, the business process publishes it as "systemUnitSettings".
///
/// Threads: setters come from the business process's callbacks, getters
/// from the unit's supervision; the three Values lock themselves.
class ISystemUnitSettings
{
public:
    using AutomaticRfOnValue =
        tarvel::system::signals::Value<tarvel::vop::vtx::enums::AutomaticRfOn, tarvel::system::signals::AssignAlways>;
    using InterlockModeValue =
        tarvel::system::signals::Value<tarvel::vop::vtx::enums::InterlockMode, tarvel::system::signals::AssignAlways>;

    virtual ~ISystemUnitSettings() = default;

    /// Signals every assignment, changed or not.
    virtual AutomaticRfOnValue const& AutomaticRfOn() const = 0;
    virtual void AutomaticStandby(bool on) = 0;
    virtual void FanCtrlAndChkActive(bool on) = 0;
    virtual void FanCtrlMode1(bool on) = 0;
    /// "false(Mode 2)" / "true(Mode 1)".
    virtual std::string FanCtrlModeStr() const = 0;
    virtual bool GetFanCtrlMode1() const = 0;
    virtual bool GetFanCtrlAndChkActive() const = 0;
    virtual InterlockModeValue const& GetModeInterlock1() const = 0;
    virtual InterlockModeValue const& GetModeInterlock2() const = 0;
    /// The business object's unit.
    virtual IUnit& GetUnit() const = 0;
    virtual void InpSigChkActive(bool on) = 0;
    /// Assigns the mode unguarded (the value signals).
    virtual void ModeInterlock1(tarvel::vop::vtx::enums::InterlockMode mode) = 0;
    /// The mode name in round brackets: "(interactive)".
    virtual std::string ModeInterlock1Str() const = 0;
    virtual void ModeInterlock2(tarvel::vop::vtx::enums::InterlockMode mode) = 0;
    virtual std::string ModeInterlock2Str() const = 0;
    virtual void PowerLossLimitActive(bool on) = 0;
    virtual bool psOnInStandby() const = 0;
    virtual void psOnInStandby(bool on) = 0;
    /// Switches the unit off and reboots the controller; blocks until RF is
    /// off.
    virtual void Restart() = 0;
    virtual bool RfOnOffStopInCaseOfError() const = 0;
    virtual void RfOnOffStopInCaseOfError(bool on) = 0;
    virtual void SelfTestAtStart(bool on) = 0;
    virtual void SetAutomaticRfOn(tarvel::vop::vtx::enums::AutomaticRfOn mode) = 0;
    /// Refused (the old mode signalled again) while the unit's interlock is
    /// open.
    virtual void SetModeInterlock1(tarvel::vop::vtx::enums::InterlockMode mode) = 0;
    virtual void SetModeInterlock2(tarvel::vop::vtx::enums::InterlockMode mode) = 0;
    virtual bool TempAndCurrentChkActive() const = 0;
    virtual void TempAndCurrentChkActive(bool on) = 0;
    /// Switches the unit off and powers the controller off, unless automatic
    /// standby is on; blocks until RF is off.
    virtual void TurnOff() = 0;
};

} // namespace businesslogic::vtx
