#pragma once

#include <functional>
#include <mutex>

namespace businesslogic::vtx {

/// The two operating-system actions the business logic may trigger, reboot
/// and power-off of the controller. The business process's adapters install
/// them (they forward to the unit process's operating-system service) and
/// remove them with Reset() when they are torn down; the settings trigger
/// them. Without an installed action a request is only logged.
///
/// Threads: any. Installing, resetting and triggering may overlap: a
/// trigger runs a copy of the action taken under the lock and calls it
/// outside the lock, so Reset() neither waits for a running action nor
/// destroys it.
class SysAccess
{
public:
    using Action = std::function<void()>;

    SysAccess() = default;
    SysAccess(SysAccess const&) = delete;
    SysAccess& operator=(SysAccess const&) = delete;

    /// Replace the action; an empty one removes it.
    void SetFuncReboot(Action reboot);
    void SetFuncPoweroff(Action poweroff);

    /// Run the installed action (its exceptions reach the caller), or log
    /// "SetReboot disconnected" / "SetPoweroff disconnected" at error level.
    void SetReboot() const;
    void SetPoweroff() const;

    /// Removes both actions. Does not throw.
    void Reset() noexcept;

private:
    void _run(char const* name, Action SysAccess::*action) const;

    // Guards both actions; never held while one runs.
    mutable std::mutex m_mutex;
    Action m_reboot;
    Action m_poweroff;
};

} // namespace businesslogic::vtx
