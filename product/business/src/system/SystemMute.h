#pragma once

#include <atomic>

#include "lgb/code/Code.h"

namespace businesslogic::vtx {

class SystemMaster;

/// I125 when mute ready was activated, I126 when deactivated.
lgb::code::Code getMuteReadyInfoLgbCode(bool on);

/// Mute ready of the whole system: every device at once is prepared to mute
/// its RF on request. Software (the function node) and hardware (the
/// mute-enable contact of the control interface) may request it; while the
/// contact is active software cannot switch it off. A hardware request that
/// cannot run now (RF switching, another activation running) stays pending
/// and is retried by Periodic. Published as off, requested (active, RF not
/// on) or on (active and RF on).
///
/// Threads: software requests come from callback threads, hardware ones
/// from the ACB input's thread, Periodic from the 500 ms timer, SigMuteReady
/// from whatever thread changes the RF state. Of two activations at once
/// exactly one runs (`busy` makes the test and the setting of `inProgress`
/// one step); the device calls run in parallel. No RF-on lock is taken.
class SystemMute
{
public:
    /// `master` owns this object.
    explicit SystemMute(SystemMaster& master) : m_master(master) {}

    SystemMute(SystemMute const&) = delete;
    SystemMute& operator=(SystemMute const&) = delete;

    /// Refused (a warning service entry) for a deactivation while the
    /// contact is active.
    bool ActivateMuteReadyBySw(bool on);
    /// Pending when refused.
    bool ActivateMuteReadyByHw(bool on);
    /// Marks an activation as running when none runs and RF is on or off.
    bool CheckExecutableAndSet(char const* name, bool on);
    /// Every device at once; false when one of them failed (the state
    /// changes all the same). Exceptions of the device calls pass.
    bool SetMuteReady(bool on);
    /// Emits the published state.
    void SigMuteReady() const;
    /// Runs a pending hardware request with the contact's present state.
    /// Never throws.
    void Periodic();

    bool MuteReady() const { return m_muteReady; }
    bool PendingByHw() const { return m_pendingByHw; }

private:
    bool muteEnableCont() const;
    /// SetMuteReady, then the running mark cleared, also by an exception.
    bool _run(bool on);

    SystemMaster& m_master;
    // Written inside an activation, read by SigMuteReady on other threads.
    std::atomic<bool> m_muteReady{false};
    // Set by a refused hardware request, cleared by the next one that runs.
    std::atomic<bool> m_pendingByHw{false};
    // One activation at a time; set under `busy`, cleared without it.
    std::atomic<bool> m_inProgress{false};
    // Spin guard of the test-and-set of m_inProgress only.
    std::atomic_flag m_busy = ATOMIC_FLAG_INIT;
};

} // namespace businesslogic::vtx
