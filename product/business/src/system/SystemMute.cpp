/*
 * Switches mute ready for all devices together and publishes the result combined with the RF
 * state. Software and hardware requests both pass CheckExecutableAndSet, which claims
 * m_inProgress, and then _run, which calls SetMuteReady and gives the claim back. A refused
 * hardware request is only marked as pending, and Periodic tries it again. SigMuteReady is also
 * called by the system master after each RF state assignment, since the published value depends on
 * both.
 */
#include "system/SystemMute.h"

#include <functional>
#include <string>
#include <vector>

#include "BusinessLog.h"
#include "IBusiness.h"
#include "businesslogic/vtx/Execute.h"
#include "device/DeviceMasterBase.h"
#include "device/ExceptionText.h"
#include "helper/Texts.h"
#include "lgb/code/Codes.h"
#include "system/SystemMaster.h"
#include "unit/IUnit.h"
#include "unit/hw/IAcbIn.h"
#include "unit/hw/IUnitHw.h"

namespace businesslogic::vtx {

namespace {

using tarvel::vop::vtx::enums::StateMuteReady;

/// Releases the spin guard when the check ends.
class BusyGuard
{
public:
    explicit BusyGuard(std::atomic_flag& flag) : m_flag(flag)
    {
        // Spins until the holder clears the flag. The acquire here pairs with the release in the
        // destructor, so the next holder sees what the previous one wrote.
        while (m_flag.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~BusyGuard() { m_flag.clear(std::memory_order_release); }
    // A copy would clear the flag a second time and could let two threads in.
    BusyGuard(BusyGuard const&) = delete;
    BusyGuard& operator=(BusyGuard const&) = delete;

private:
    std::atomic_flag& m_flag;
};

/// Clears the running mark however the activation ends.
class InProgressReset
{
public:
    // Does not set the flag: CheckExecutableAndSet has done so before _run creates this object.
    explicit InProgressReset(std::atomic<bool>& flag) : m_flag(flag) {}
    ~InProgressReset() { m_flag = false; }
    InProgressReset(InProgressReset const&) = delete;
    InProgressReset& operator=(InProgressReset const&) = delete;

private:
    std::atomic<bool>& m_flag;
};

} // namespace

lgb::code::Code getMuteReadyInfoLgbCode(bool on)
{
    if (on) {
        return lgb::code::I125();
    }
    return lgb::code::I126();
}

bool SystemMute::muteEnableCont() const
{
    return m_master.Ifs().GetUnit().hw().acbIn().MuteEnableCont();
}

bool SystemMute::ActivateMuteReadyBySw(bool on)
{
    // Tested before the claim below. Returning after a successful CheckExecutableAndSet without
    // reaching _run would leave m_inProgress set.
    if (muteEnableCont() && !on) {
        m_master.LgbSystemService(lgb::code::WService(), "ActivateMuteReadyBySw false -> but locked by Control-IF");
        return false;
    }
    if (!CheckExecutableAndSet("ActivateMuteReadyBySw", on)) {
        return false;
    }
    return _run(on);
}

bool SystemMute::ActivateMuteReadyByHw(bool on)
{
    if (!CheckExecutableAndSet("ActivateMuteReadyByHw", on)) {
        // Only the fact is kept, not the value of `on`; Periodic reads the contact afresh.
        m_pendingByHw = true;
        return false;
    }
    m_pendingByHw = false;
    return _run(on);
}

bool SystemMute::_run(bool on)
{
    // An exception of a device call would otherwise leave every later
    // activation refused as "still in progress".
    InProgressReset reset(m_inProgress);
    return SetMuteReady(on);
}

bool SystemMute::CheckExecutableAndSet(char const* name, bool on)
{
    BusyGuard busy(m_busy);
    if (m_inProgress) {
        KX_BL_LOG(info, "CheckExecutableAndSet " << name << ' ' << on << " cancelled -> previous call is still in progress");
        return false;
    }
    if (m_master.IsRfOnOrOff()) {
        m_inProgress = true;
        return true;
    }
    std::string const state = fixedText<SystemMaster::StateRfOperate, 3>(m_master.GetStateRfOperate());
    KX_BL_LOG(info, "CheckExecutableAndSet " << name << ' ' << on << " not executable because rfOperate=" << state);
    return false;
}

bool SystemMute::SetMuteReady(bool on)
{
    // Repeating the present state succeeds without any device call or log book entry.
    if (on == m_muteReady) {
        return true;
    }
    KX_BL_LOG(info, "SetMuteReady systemMaster " << on);
    std::vector<DeviceMasterBase*> devices;
    for (DeviceMasterBase* device : m_master.Devices()) {
        if (device != nullptr) {
            devices.push_back(device);
        }
    }
    // One slot per device: the tasks write their own element only.
    std::vector<char> results(devices.size(), 0);
    std::vector<std::function<void()>> tasks;
    tasks.reserve(devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // `i` is copied because it moves on before the task runs; the rest is used by reference,
        // so executeSimultaneously must return only after the last task. The slots are char
        // because vector<bool> packs several elements into one word, which parallel writes would
        // corrupt.
        tasks.emplace_back([&, i] { results[i] = devices[i]->ActivateMuteReady(on) ? 1 : 0; });
    }
    common::executeSimultaneously(tasks);

    // Set after the device calls, so an exception leaves the old value and a repeated request
    // reaches the devices again. SigMuteReady reads it next.
    m_muteReady = on;
    SigMuteReady();
    m_master.LgbSystem(getMuteReadyInfoLgbCode(on), "");

    std::string failed;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (results[i] == 0) {
            failed += (failed.empty() ? "" : ", ") + devices[i]->IdStr();
        }
    }
    if (failed.empty()) {
        return true;
    }
    std::string const text = createStr("SetMuteReady ", on ? "true" : "false", " failed for ", failed);
    KX_BL_LOG(warning, text);
    m_master.LgbSystemService(lgb::code::WService(), text);
    return false;
}

void SystemMute::SigMuteReady() const
{
    StateMuteReady state = StateMuteReady::off;
    if (m_muteReady) {
        // Active while RF is off gives requested; once RF goes on, the next call gives on.
        state = m_master.IsRfOn() ? StateMuteReady::on : StateMuteReady::requested;
        KX_BL_LOG(info, "SigMuteReady " << (state == StateMuteReady::on ? "on" : "requested"));
    }
    m_master.Signals().muteReady(state);
}

void SystemMute::Periodic()
{
    if (!m_pendingByHw) {
        return;
    }
    KX_BL_LOG(debug, "src/system/SystemMute:Periodic mute ready by pending HW");
    // The timer's thread must not end by a failing device.
    try {
        // If the contact changed since the refusal, its present state wins: a refused "on" runs as
        // "off" once the contact has opened. Another refusal keeps the request pending.
        ActivateMuteReadyByHw(muteEnableCont());
    } catch (...) {
        KX_BL_LOG(error, "Periodic systemMaster mute ready by pending HW failed: " << currentExceptionText());
    }
}

} // namespace businesslogic::vtx
