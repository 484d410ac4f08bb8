/*
 * Holds two replaceable callbacks behind one mutex; the setters exchange them and both triggers go
 * through `_run`.
 */
#include "SysAccess.h"

#include <utility>

#include "BusinessLog.h"

namespace businesslogic::vtx {

void SysAccess::SetFuncReboot(Action reboot)
{
    // Declared outside the locked scope so that the replaced action is destroyed after the unlock.
    // Its captures may run code of their own, and a call back into this object would deadlock on
    // the non-recursive mutex.
    Action old;
    {
        std::lock_guard lock(m_mutex);
        old = std::exchange(m_reboot, std::move(reboot));
    }
}

void SysAccess::SetFuncPoweroff(Action poweroff)
{
    Action old;
    {
        std::lock_guard lock(m_mutex);
        old = std::exchange(m_poweroff, std::move(poweroff));
    }
}

void SysAccess::SetReboot() const
{
    _run("SetReboot", &SysAccess::m_reboot);
}

void SysAccess::SetPoweroff() const
{
    _run("SetPoweroff", &SysAccess::m_poweroff);
}

void SysAccess::Reset() noexcept
{
    Action reboot;
    Action poweroff;
    {
        std::lock_guard lock(m_mutex);
        // Swapping with an empty local does not throw and leaves the member empty.
        reboot.swap(m_reboot);
        poweroff.swap(m_poweroff);
    }
    // The old actions end here, outside the lock; a running trigger holds
    // its own copy.
}

void SysAccess::_run(char const* name, Action SysAccess::*action) const
{
    Action copy;
    {
        std::lock_guard lock(m_mutex);
        copy = this->*action;
    }
    if (!copy) {
        KX_BL_LOG(error, name << " disconnected");
        return;
    }
    KX_BL_LOG(info, name << " ");
    copy();
}

} // namespace businesslogic::vtx
