#pragma once

#include <functional>
#include <string>

#include "lgb/code/Code.h"

namespace businesslogic::vtx {

class IBusiness;

/// What the unit's ACB inputs ask of the system master: the system's RF
/// state and its switching, the interlock mark of a running RF-on sequence,
/// mute-ready by the hardware contact, and the device and system logbooks.
/// The ACB inputs act on the system only on the unit that leads it.
///
/// Threads: any. RfOnMutex and SetRfOn run a whole RF sequence under the
/// system master's RF-on lock and block the caller meanwhile.
class IAcbSystemMaster
{
public:
    virtual ~IAcbSystemMaster() = default;

    /// The system's RF operate state is on.
    virtual bool IsRfOn() const = 0;
    virtual void SetRfOn(bool on) = 0;
    /// Switches the system's RF under the RF-on lock.
    virtual void RfOnMutex(bool on) = 0;
    /// An interlock of the local unit opened: an RF-on sequence under way
    /// notices it.
    virtual void SetInterlockOpen() = 0;
    virtual void ActivateMuteReadyByHw(bool on) const = 0;
    /// An entry of `code` with the parameter text `text` for the local
    /// device.
    virtual void LgbDeviceLocal(lgb::code::Code const& code, std::string const& text) const = 0;
    /// A service entry of the system.
    virtual void LgbSystemService(lgb::code::ServiceCode const& code, std::string const& text) const = 0;
};

/// Finds the system master of the business object on each use: null on a
/// unit that does not lead the system.
using AcbSystemMasterLookup = std::function<IAcbSystemMaster*(IBusiness&)>;

/// The look-up of the business object's own system master: the one it
/// holds, null while it holds none.
IAcbSystemMaster* acbSystemMasterOf(IBusiness& business);

} // namespace businesslogic::vtx
