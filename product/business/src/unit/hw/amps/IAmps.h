#pragma once

#include <vector>

#include "businesslogic/vtx/hw/BusModule.h"

namespace businesslogic::vtx {

class IAmpMain;
class IAmpPre;

/// The unit's amplifier modules of the new board generations, by slot.
/// Filled once while the unit hardware is built, only read afterwards: no
/// lock. The modules live as long as the collection.
class IAmps
{
public:
    virtual ~IAmps() = default;

    /// The preamplifiers / main amplifiers in slot order (bus, then module).
    virtual std::vector<IAmpPre const*> getPres() const = 0;
    virtual std::vector<IAmpMain const*> getMains() const = 0;
    virtual std::vector<IAmpPre*> getPres() = 0;
    virtual std::vector<IAmpMain*> getMains() = 0;
    /// The module at `address` when it is of that kind; else null.
    virtual IAmpPre* getPre(hw::BusModule const& address) const = 0;
    virtual IAmpMain* getMain(hw::BusModule const& address) const = 0;
};

} // namespace businesslogic::vtx
