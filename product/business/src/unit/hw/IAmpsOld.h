#pragma once

#include <map>

#include "TarvelVop/converter/vtx/enums/AmpType.h"
#include "businesslogic/vtx/hw/BusModule.h"

namespace businesslogic::vtx {

class AmpOld;
class IAmpBase;
struct UnitBusModule;

/// The unit's old-generation amplifier collection as the business process
/// fills it: the unit's own modules and the representatives of amplifiers
/// in other units of the device.
class IAmpsOld
{
public:
    virtual ~IAmpsOld() = default;

    /// Disconnects the commands of every amplifier object, in address
    /// order.
    virtual void Reset() = 0;
    /// The representatives of other units' pre-preamplifiers and
    /// preamplifiers, by address; empty when the collection holds none.
    virtual std::map<hw::BusModule, IAmpBase*> GetPrePreOrPreReq() const = 0;
    /// A new module at `address`, replacing (destroying) what was there;
    /// valid until the address is created again or the collection goes.
    virtual AmpOld* CreateAmp(hw::BusModule const& address, tarvel::vop::vtx::enums::AmpType type) = 0;
    /// A representative at the address's bus and module, replacing
    /// (destroying) what was there.
    virtual void CreateAmpReq(UnitBusModule const& address, tarvel::vop::vtx::enums::AmpType type) = 0;
};

} // namespace businesslogic::vtx
