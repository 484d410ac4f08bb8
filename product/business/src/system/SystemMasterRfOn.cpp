// The system master's RF operations: RF on and off, group selection,
// bias-current calibration and RF sample type.

#include "system/SystemMaster.h"

#include <optional>

#include "BusinessLog.h"
#include "IBusiness.h"
#include "ISystemUnitSettings.h"
#include "RfOperateBase.h"
#include "RfOperateOld.h"
#include "StatesSignals.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "device/DeviceMaster.h"
#include "device/ExceptionText.h"
#include "helper/Out.h"
#include "helper/Texts.h"
#include "lgb/Params.h"
#include "lgb/code/Codes.h"
#include "switchControl/SwitchControlService.h"
#include "system/SystemMute.h"
#include "unit/IUnit.h"
#include "unit/hw/IAcbIn.h"
#include "unit/hw/IAcbOut.h"
#include "unit/hw/IUnitHw.h"

namespace businesslogic::vtx {

namespace {

using tarvel::vop::vtx::enums::RfSampleType;

std::string quotedOnOff(bool on)
{
    return quote(onOffStr(on));
}

std::string stateName(SystemMaster::StateRfOperate state)
{
    return fixedText<SystemMaster::StateRfOperate, 3>(state);
}

} // namespace

// The public entry for RF requests. Until InitRfOn has finished, a request is dropped here without
// raising lastRfOn, so it does not replace the last request that the adapter stores.
void SystemMaster::SetRfOn(bool on)
{
    if (!m_rfOnInitialized) {
        KX_BL_LOG(error, "SetRfOn systemMaster " << on << " not initialized");
        return;
    }
    SetRfOnLast(on);
}

// Publishes the request, then switches if the state allows it. InitRfOn calls this directly
// because m_rfOnInitialized is still false at that point and SetRfOn would refuse.
void SystemMaster::SetRfOnLast(bool on)
{
    // Raised before the state check, so a request that CheckState turns down below is still
    // published as the last one.
    m_signals.lastRfOn(on);
    KX_BL_LOG(info, "SetRfOnLast systemMaster " << quotedOnOff(on));
    // A requested RF off stays off: the restart that the ACB input keeps
    // for an automatic interlock goes, also when RF is off already.
    if (!on) {
        m_ifs.GetUnit().hw().acbIn().ResetRfOnForInterlock();
    }
    // A first look without the lock: a request that the present state rules out ends here and does
    // not wait for m_rfOnMutex. RfOn repeats the test under the lock.
    if (!RfOperateOld::CheckState(m_stateRfOperate, on)) {
        return;
    }
    RfOnMutex(on);
}

void SystemMaster::RfOnMutex(bool on)
{
    try {
        std::lock_guard lock(m_rfOnMutex);
        Unpub unpub(*this);
        RfOn(on);
    } catch (...) {
        // RfOn catches everything itself; this is the lock's own failure.
        KX_BL_LOG(error, "RfOnMutex systemMaster " << onOffStr(on) << " failed: " << currentExceptionText());
    }
}

// Runs one switch through its transitional state to on or off. The caller must hold m_rfOnMutex;
// no lock is taken here because SelectRfPathGroupMutex calls this twice inside its own locked
// section.
void SystemMaster::RfOn(bool on)
{
    try {
        // The state may have changed while the caller waited for the mutex, so the check made in
        // SetRfOnLast is not enough.
        if (!RfOperateOld::CheckState(m_stateRfOperate, on)) {
            return;
        }
        if (on) {
            RfOperateState(StateRfOperate::onInProgress);
            // A plain false means the switch-on was refused or failed without an exception: the
            // state goes back to off, and I229 is written on success only. An exception takes the
            // path through _rfOnFailed instead.
            if (RfOn()) {
                LgbSystem(lgb::code::I229(), "");
                RfOperateState(StateRfOperate::on);
            } else {
                RfOperateState(StateRfOperate::off);
            }
            return;
        }
        // Set before the first device is touched, so that a group selection arriving meanwhile is
        // refused by its state test.
        RfOperateState(StateRfOperate::offInProgress);
        SetDevicesRfOff();
        LgbSystem(lgb::code::I230(), "");
        RfOperateState(StateRfOperate::off);
    } catch (...) {
        _rfOnFailed(on, currentExceptionText());
    }
}

void SystemMaster::_rfOnFailed(bool on, std::string const& message)
{
    // A half-switched system must not stay in a transitional state, which
    // would refuse every later request: everything off, state off.
    std::string const text = createStr("RfOn ", onOffStr(on), " failed: ", message);
    KX_BL_LOG(error, text << " -> every device off");
    // Runs one clean-up step and logs its exception, so that a failing step cannot keep the later
    // ones from running. The last step, state off, matters most for accepting new requests.
    auto guarded = [](char const* what, auto&& step) {
        try {
            step();
        } catch (...) {
            KX_BL_LOG(error, "RfOn systemMaster " << what << " failed: " << currentExceptionText());
        }
    };
    guarded("service entry", [&] { LgbSystemService(lgb::code::EService(), text); });
    // Goes over all devices and not just the selected one, since an exception in SetDevicesRfOff
    // may have left the loop there before the later devices were reached.
    for (DeviceMasterBase* device : m_devices) {
        if (device != nullptr) {
            guarded(device->IdStr().c_str(), [&] { device->SetRfOn(false); });
        }
    }
    guarded("state off", [&] { RfOperateState(StateRfOperate::off); });
}

// The switch-on itself, without any state change: RfOn(bool) turns the answer into on or off. The
// order is configuration check, error line reset, device lookup, then the interlock check around
// the device call.
bool SystemMaster::RfOn()
{
    IUnit& unit = m_ifs.GetUnit();
    if (m_ifs.GetSystemUnitSettings().RfOnOffStopInCaseOfError()) {
        std::optional<bool> const valid = m_states->hwConfigValid.value();
        // A value that has not been determined yet counts like an invalid one: both empty and
        // false give E17 and refuse RF on. Without the unit setting the configuration is not
        // looked at here.
        if (!valid.value_or(false)) {
            LgbSystem(lgb::code::E17(), "");
            unit.SetError();
            return false;
        }
    }
    ResetRfErrorLine();
    DeviceMasterBase* device = GetSelectedDevice();
    // Without a selected device there is nothing to switch; the caller puts the state back to off.
    if (device == nullptr) {
        return false;
    }
    // The device call is passed in as a function, so CheckInterlockAndDo decides whether and when
    // it runs. The second function lets it write log book entries in the system master's name.
    return RfOperateOld::CheckInterlockAndDo(
        unit, m_interlockClosed, [device](bool on) { return device->SetRfOn(on); },
        [this](lgb::code::Code const& code) { LgbSystem(code, ""); });
}

void SystemMaster::SetDevicesRfOff() const
{
    for (DeviceMasterBase* device : m_devices) {
        if (device == nullptr) {
            KX_BL_LOG(warning, "SetDevicesRfOff device skipped (nullptr)");
            continue;
        }
        // A false answer is logged and the loop goes on, so that the remaining devices still get
        // their RF off. An exception does leave the loop and is handled in _rfOnFailed.
        bool const ok = device->SetRfOn(false);
        KX_BL_LOG(debug, "src/system/SystemMaster:SetDevicesRfOff systemMaster " << device->IdStr() << ' '
                                                                                   << okNotOkStr(ok));
    }
}

// Assigns the RF state and publishes it. The signal is raised even for an unchanged value; only
// the log line depends on a change.
void SystemMaster::RfOperateState(StateRfOperate state)
{
    // The exchange stores the new state and fetches the old one in one step, so the logged
    // transition is the one that really took place even if another thread assigns a state.
    StateRfOperate const old = m_stateRfOperate.exchange(state);
    if (old != state) {
        KX_BL_LOG(info, "RfOperateState systemMaster from " << valueAndNameE(old) << " to " << valueAndNameE(state));
    }
    m_signals.rfOperate(state);
    // Mute ready is published as on or requested depending on the RF state, so it has to be
    // emitted again after each assignment, and only once the new state is stored.
    m_mute->SigMuteReady();
}

bool SystemMaster::WaitForDevicesReady() const
{
    if (DevicesReady()) {
        return true;
    }
    KX_BL_LOG(info, "WaitForDevicesReady waiting for required deviceMasters");
    auto const deadline = monotonicNow() + DevicesReadyTimeout;
    // The devices are asked again after each sleep, also when the deadline passed during it. A
    // device that becomes ready in the last poll interval therefore still counts, and the wait may
    // exceed the time-out by about one interval.
    while (monotonicNow() < deadline) {
        monotonicSleep(DevicesReadyPoll);
        if (DevicesReady()) {
            return true;
        }
    }
    KX_BL_LOG(error, "WaitForDevicesReady devices not ready -> timed out");
    return false;
}

void SystemMaster::ResetRfErrorLine() const
{
    m_ifs.GetUnit().hw().acbOut().GlobalReset();
}

// Brings the system to its starting group and RF state. The flag stays false throughout, which
// keeps SetRfOn and SelectRfPathGroup from interfering; the inner functions without that test are
// used instead.
void SystemMaster::InitRfOn(bool on)
{
    m_rfOnInitialized = false;
    WaitForDevicesReady();
    // With m_rfOnInitialized false the "no change" shortcut does not apply, so the devices really
    // receive the group although it equals m_selectedGroup.
    SelectRfPathGroupMutex(m_selectedGroup);
    KX_BL_LOG(info, "InitRfOn systemMaster " << quotedOnOff(on));
    SetRfOnLast(on);
    m_rfOnInitialized = true;
    // The nodes become callable: the system master's own hold ends.
    _releaseInitialHold();
}

bool SystemMaster::SelectRfPathGroup(unsigned group)
{
    if (!m_rfOnInitialized) {
        KX_BL_LOG(error, "SelectRfPathGroup systemMaster " << group << " not initialized");
        return false;
    }
    return SelectRfPathGroupMutex(group);
}

bool SystemMaster::SelectRfPathGroupMutex(unsigned group)
{
    try {
        StateRfOperate const state = m_stateRfOperate;
        // Refuses the transitional states and biasCurrCal. Testing before taking the lock means a
        // request during a running switch is answered at once instead of waiting for its end.
        if (state != StateRfOperate::on && state != StateRfOperate::off) {
            LgbSystemService(lgb::code::EService(),
                             createStr("SelectRfPathGroupMutex group ", group, ": not possible while rfOperate is ",
                                       stateName(state)));
            return false;
        }
        std::lock_guard lock(m_rfOnMutex);
        Unpub unpub(*this);
        KX_BL_LOG(debug, "src/system/SystemMaster:SelectRfPathGroupMutex systemMaster " << group);
        if (m_rfOnInitialized && group == m_selectedGroup) {
            KX_BL_LOG(info, "SelectRfPathGroupMutex systemMaster " << group << " -> no change");
            return true;
        }
        // Group numbers start at 0: with 4 present groups, 3 is accepted and 4 is refused. The
        // test precedes the RF off, so a wrong number does not interrupt RF.
        if (!checkIndex("systemMaster:SelectRfPathGroupMutex", group, m_presentGroups)) {
            LgbSystemService(lgb::code::EService(), createStr("SelectRfPathGroupMutex: group ", group,
                                                              " out of range, is not < ", m_presentGroups.size()));
            return false;
        }
        // Remembered before switching off, because the state is off afterwards. Groups change with
        // RF off only; RF comes back on just when it was on before.
        bool const wasOn = IsRfOn();
        if (wasOn) {
            KX_BL_LOG(info, "SelectRfPathGroupMutex systemMaster " << group << " while rfOn");
            RfOn(false);
        }
        SelectGroup(group);
        if (wasOn) {
            RfOn(true);
        }
        return true;
    } catch (...) {
        // A device's selection failing outside its own checks (another
        // process's selection call) ends the request, not the caller.
        std::string const text =
            createStr("SelectRfPathGroupMutex group ", group, " failed: ", currentExceptionText());
        KX_BL_LOG(error, text);
        try {
            LgbSystemService(lgb::code::EService(), text);
        } catch (...) {
            KX_BL_LOG(error, "SelectRfPathGroupMutex systemMaster service entry failed: " << currentExceptionText());
        }
        return false;
    }
}

void SystemMaster::SelectGroup(unsigned group)
{
    // Stored before the lookup below, which is passed no group.
    m_selectedGroup = group;
    KX_BL_LOG(info, "SelectGroup systemMaster " << group);
    auto const [owner, deviceGroup] = GetSelectedDeviceGroup();
    for (DeviceMasterBase* device : m_devices) {
        if (device == nullptr) {
            continue;
        }
        // The owner gets the group's index within the device, every other device is told to
        // unselect. If system group 3 is the owner's group 1, the owner receives (1, 3) and the
        // others (UnselectIndex, 3).
        if (device == owner) {
            device->SelectRfPathGroup(static_cast<int>(deviceGroup), group);
        } else {
            device->SelectRfPathGroup(DeviceMaster::UnselectIndex, group);
        }
    }
    // With a single group there is no choice to report, so the log book entry is left out; the
    // signal below is raised in any case.
    if (m_presentGroups.size() > 1) {
        LgbSystem(lgb::code::I236(), lgb::params::createGroup(static_cast<int>(group)));
    }
    m_signals.selectedRfPathGroup(static_cast<unsigned long long>(group));
}

bool SystemMaster::BiasCurrCalExecute()
{
    Unpub unpub(*this);
    KX_BL_LOG(info, "BiasCurrCalExecute systemMaster");
    // Tells the catch block whether the state was already switched to biasCurrCal. If not, the
    // state belongs to someone else and must not be set to off.
    bool started = false;
    bool ok = false;
    try {
        IUnit& unit = m_ifs.GetUnit();
        {
            // The test and the switch to biasCurrCal are one step for an
            // RF-on from an ACB thread; the calibration runs without it.
            std::lock_guard lock(m_rfOnMutex);
            if (!RfOperateBase::CheckStateForBiasCurrCal(
                    m_stateRfOperate, [this](lgb::code::Code const& code) { LgbSystem(code, ""); })) {
                return false;
            }
            if (!unit.CheckInterlock()) {
                LgbSystem(lgb::code::W102(), "");
                return false;
            }
            RfOperateState(StateRfOperate::biasCurrCal);
            started = true;
        }
        // From here the lock is free again; the state biasCurrCal is what makes group selection
        // refuse during the calibration.
        ResetRfErrorLine();
        ok = m_deviceMaster.BiasCurrCalExecute();
        LgbSystem(getSystemOkLgbCode(ok), "");
        RfOperateState(StateRfOperate::off);
    } catch (...) {
        KX_BL_LOG(error, "BiasCurrCalExecute systemMaster failed: " << currentExceptionText());
        if (!started) {
            return false;
        }
        // As a failed calibration: E100 and back to off, each step on its
        // own.
        ok = false;
        auto guarded = [](auto&& step) {
            try {
                step();
            } catch (...) {
                KX_BL_LOG(error, "BiasCurrCalExecute systemMaster: " << currentExceptionText());
            }
        };
        guarded([&] { LgbSystem(getSystemOkLgbCode(false), ""); });
        guarded([&] { RfOperateState(StateRfOperate::off); });
    }
    // Reached by a calibration that answered false and by one that threw. The early returns for a
    // wrong state or an open interlock do not set the error line.
    if (!ok) {
        try {
            m_ifs.GetUnit().setErrorLine();
        } catch (...) {
            KX_BL_LOG(error, "BiasCurrCalExecute systemMaster setErrorLine failed: " << currentExceptionText());
        }
    }
    return ok;
}

void SystemMaster::SetRfSampleType(RfSampleTypeSetting setting)
{
    KX_BL_LOG(info, "SetRfSampleType systemMaster " << RfSampleTypeStr(setting));
    // Anything other than reflected is published as forward, and the switches follow the same
    // comparison. The devices get the setting itself.
    m_signals.rfSampleType(setting == RfSampleTypeSetting::reflected ? RfSampleType::reflected
                                                                      : RfSampleType::forward);
    m_switchControlService->SwitchesTryUpdate(setting == RfSampleTypeSetting::reflected);
    for (DeviceMasterBase* device : m_devices) {
        if (device != nullptr) {
            device->SetRfSampleType(setting);
        }
    }
}

std::string SystemMaster::SwitchControlSwitchSet(unsigned switchControlNo, unsigned switchNo, unsigned position)
{
    KX_BL_LOG(info, "SwitchControl: SwitchControlSwitchSet +(" << switchControlNo << ", " << switchNo << ", "
                                                               << position << ")");
    std::string error;
    try {
        // The callback writes to a local variable by reference, so it may be called only until
        // this function returns. An empty text at the end means success; an exception's message is
        // returned like a reported error.
        m_switchControlService->SwitchTrySet(switchControlNo, switchNo, position,
                                             [&error](std::string const& text) { error = text; });
    } catch (...) {
        error = currentExceptionText();
    }
    if (!error.empty()) {
        KX_BL_LOG(error, "SwitchControl: SwitchControlSwitchSet -(" << error << ")");
    } else {
        KX_BL_LOG(info, "SwitchControl: SwitchControlSwitchSet -");
    }
    return error;
}

} // namespace businesslogic::vtx
