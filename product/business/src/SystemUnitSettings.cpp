/*
 * Stores the operator's settings and carries out what a change brings with it: a log line, a
 * hardware output, a service logbook entry or a fresh limit check. It also runs the power
 * commands, where TurnOff and Restart both pass through SetOff and go on only when that returns
 * true. The unit and the system master are fetched through the business object whenever they are
 * needed, so nothing about the unit's role is kept here.
 */
#include "SystemUnitSettings.h"

#include "BusinessLog.h"
#include "IBusiness.h"
#include "SysAccess.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "helper/Texts.h"
#include "lgb/code/Codes.h"
#include "system/SystemMaster.h"
#include "unit/IUnit.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/IAcbIn.h"
#include "unit/hw/IAcbOut.h"
#include "unit/hw/IUnitHw.h"
#include "unit/limits/old/ILimitsOld.h"

namespace businesslogic::vtx {

namespace {

using tarvel::vop::vtx::enums::AutomaticRfOn;
using tarvel::vop::vtx::enums::InterlockMode;

std::string flagStr(bool on)
{
    return on ? "true" : "false";
}

/// "is activated" / "is deactivated".
std::string activationStr(bool on)
{
    return std::string("is ") + (on ? "" : "de") + "activated";
}

/// The mode's text, nothing for a value outside the three.
std::string automaticRfOnStr(AutomaticRfOn mode)
{
    switch (mode) {
    case AutomaticRfOn::on: return "on";
    case AutomaticRfOn::off: return "off";
    case AutomaticRfOn::last: return "last";
    }
    return "";
}

} // namespace

SystemUnitSettings::SystemUnitSettings(IBusiness& business) : m_business(business) {}

SystemMaster* SystemUnitSettings::systemMaster() const
{
    // Looked up at each call, since the master need not exist yet when the settings are
    // constructed. Callers must test the result for null.
    auto& master = m_business.GetSystemMaster();
    return master ? &*master : nullptr;
}

std::string SystemUnitSettings::IdStr() const
{
    return systemMaster() != nullptr ? "systemUnit" : "unitSettings";
}

std::string SystemUnitSettings::InterlockModeStr(InterlockMode mode)
{
    switch (mode) {
    case InterlockMode::interactive: return textAndSupplement("", "interactive");
    case InterlockMode::automatic: return textAndSupplement("", "automatic");
    }
    return textAndSupplement("", "");
}

std::string SystemUnitSettings::FanCtrlModeStr(bool mode1)
{
    return textAndSupplement(flagStr(mode1), mode1 ? "Mode 1" : "Mode 2");
}

std::string SystemUnitSettings::InterlockModeError() const
{
    return "failed, not both closed: " + GetUnit().InterlocksStr();
}

IUnit& SystemUnitSettings::GetUnit() const
{
    return m_business.GetUnit();
}

void SystemUnitSettings::SetAutomaticRfOn(AutomaticRfOnMode mode)
{
    KX_BL_LOG(info, "SetAutomaticRfOn " << IdStr() << ' ' << quote(automaticRfOnStr(mode)));
    m_automaticRfOn = mode;
}

void SystemUnitSettings::AutomaticStandby(bool on)
{
    KX_BL_LOG(info, "AutomaticStandby " << IdStr() << ' ' << on);
    // Stored before the hardware is told, so TurnOff sees the new setting even if the output call
    // throws.
    m_automaticStandby = on;
    GetUnit().hw().acbOut().AutomaticStandby(on);
}

void SystemUnitSettings::FanCtrlAndChkActive(bool on)
{
    KX_BL_LOG(info, "FanCtrlAndChkActive " << IdStr() << ' ' << on);
    m_fanCtrlAndChkActive = on;
}

void SystemUnitSettings::FanCtrlMode1(bool on)
{
    KX_BL_LOG(info, "FanCtrlMode1 " << IdStr() << ' ' << FanCtrlModeStr(on));
    m_fanCtrlMode1 = on;
}

void SystemUnitSettings::InpSigChkActive(bool on)
{
    KX_BL_LOG(info, "InpSigChkActive " << IdStr() << ' ' << on);
}

void SystemUnitSettings::PowerLossLimitActive(bool on)
{
    KX_BL_LOG(info, "PowerLossLimitActive " << IdStr() << ' ' << on);
}

void SystemUnitSettings::SelfTestAtStart(bool on)
{
    KX_BL_LOG(info, "SelfTestAtStart " << IdStr() << ' ' << on);
}

void SystemUnitSettings::modeInterlock(char const* name, InterlockModeValue& value, InterlockMode mode)
{
    if (value.value() != mode) {
        KX_BL_LOG(info, name << " changed to " << InterlockModeStr(mode));
    }
    // Assigned even when the mode is unchanged; setModeInterlock relies on this to signal the old
    // mode again after a refusal.
    value = mode;
}

void SystemUnitSettings::ModeInterlock1(InterlockMode mode)
{
    modeInterlock("ModeInterlock1", m_modeInterlock1, mode);
}

void SystemUnitSettings::ModeInterlock2(InterlockMode mode)
{
    modeInterlock("ModeInterlock2", m_modeInterlock2, mode);
}

// The checked way to change a mode, while ModeInterlock1 and ModeInterlock2 assign without asking
// the unit. An open interlock replaces the requested mode by the current one: with interactive
// stored and automatic requested, the error line names automatic and interactive is assigned
// again. The shared code gets the matching setter as a member pointer, so both interlocks follow
// the same rule.
void SystemUnitSettings::setModeInterlock(char const* name, InterlockModeValue const& value, InterlockMode mode,
                                          void (SystemUnitSettings::*assign)(InterlockMode))
{
    if (GetUnit().isInterlockOpen()) {
        KX_BL_LOG(error, name << " to " << InterlockModeStr(mode) << ' ' << InterlockModeError());
        mode = value.value();
    }
    // A refused change signals the old mode once more.
    (this->*assign)(mode);
}

void SystemUnitSettings::SetModeInterlock1(InterlockMode mode)
{
    setModeInterlock("SetModeInterlock1", m_modeInterlock1, mode, &SystemUnitSettings::ModeInterlock1);
}

void SystemUnitSettings::SetModeInterlock2(InterlockMode mode)
{
    setModeInterlock("SetModeInterlock2", m_modeInterlock2, mode, &SystemUnitSettings::ModeInterlock2);
}

bool SystemUnitSettings::supervision(char const* name, std::atomic<bool>& setting, bool on)
{
    // The exchange stores and compares in one atomic step, so when two threads set the same new
    // value only one sees a change and writes the entries.
    if (setting.exchange(on) == on) {
        return false;
    }
    KX_BL_LOG(info, name << ' ' << on);
    if (SystemMaster* master = systemMaster()) {
        // Switching off the stop setting, for example, gives "RfOnOffStopInCaseOfError is
        // deactivated".
        std::string const text = std::string(name) + ' ' + activationStr(on);
        if (on) {
            master->LgbSystemService(lgb::code::IService(), text);
        } else {
            master->LgbSystemService(lgb::code::WService(), text);
        }
    }
    return true;
}

void SystemUnitSettings::TempAndCurrentChkActive(bool on)
{
    // `supervision` stands first in the condition because it must run for off as well. The limits
    // are told only on a change from off to on, when the new setting is already stored; a repeated
    // true does nothing.
    if (supervision("TempAndCurrentChkActive", m_tempAndCurrentChkActive, on) && on) {
        GetUnit().limitsOld().ChangedToCheckActive();
    }
}

void SystemUnitSettings::RfOnOffStopInCaseOfError(bool on)
{
    supervision("RfOnOffStopInCaseOfError", m_rfOnOffStopInCaseOfError, on);
}

bool SystemUnitSettings::SetOff()
{
    IUnit& unit = GetUnit();
    // Off both starts the switching off and tells whether this call started it. A second caller
    // gets false and leaves the power action to the first.
    if (!unit.Off()) {
        KX_BL_LOG(info, "SetOff is already in progress");
        return false;
    }
    // Switching off is protective: RF must not come back by itself when an
    // open automatic interlock closes meanwhile.
    unit.hw().acbIn().ResetRfOnForInterlock();
    SystemMaster* master = systemMaster();
    if (master != nullptr) {
        master->RfOnMutex(false);
    }
    // Fixed once before the loop, so polling cannot extend it: 60000 ms in steps of 100 ms gives
    // about 600 rounds at most.
    auto const deadline = monotonicNow() + RfOffTimeout;
    // The RF state is tested before the deadline, so RF that went off during the last sleep is not
    // reported as a timeout.
    while (!unit.RfOperateIsOff()) {
        if (monotonicNow() >= deadline) {
            // Off has ended the on-state already: the power command goes on
            // rather than hang its caller for ever.
            std::string const text = createStr("SetOff rfOff not reached within ", RfOffTimeout.count(), "ms");
            KX_BL_LOG(error, text);
            if (master != nullptr) {
                master->LgbSystemService(lgb::code::EService(), text);
            }
            break;
        }
        KX_BL_LOG_1MIN(info, "SetOff waiting for rfOff");
        KX_BL_LOG(debug, "src/SystemUnitSettings:SetOff waiting for rfOff");
        m_business.Sleep(RfOffPoll, false);
        if (master != nullptr) {
            master->RfOnMutex(false);
        }
    }
    PabsOld& pabs = unit.GetHw().pabs_;
    for (unsigned const pab : {1u, 0u}) {
        // Asked first because GetPab's result is used at once; a unit without PABs passes through
        // with no relay command.
        if (pabs.PabExists(pab)) {
            pabs.GetPab(pab)->RelayOn(false);
        }
    }
    // Also true after a timeout, so the relays were switched and the caller's power action still
    // follows.
    return true;
}

void SystemUnitSettings::TurnOff()
{
    // With automatic standby on, the command ends before SetOff, so the RF state is left alone.
    // Restart does not look at this setting.
    if (m_automaticStandby) {
        KX_BL_LOG(info, "TurnOff " << IdStr() << " automaticStandby activated -> nothing to do");
        return;
    }
    if (SetOff()) {
        // Commanded before the power-off, as the controller may be going down once that action has
        // run. The delay of 8000 ms puts the shutdown output 8 s after this call.
        GetUnit().hw().acbOut().Shutdown(ShutdownDelayMs);
        m_business.GetSysAccess().SetPoweroff();
    }
}

void SystemUnitSettings::Restart()
{
    KX_BL_LOG(info, "Restart " << IdStr());
    // False means another switch-off is under way, and then no reboot is requested here.
    if (SetOff()) {
        m_business.GetSysAccess().SetReboot();
    }
}

} // namespace businesslogic::vtx
