#pragma once

#include <vector>

#include "businesslogic/vtx/hw/BusModule.h"

namespace businesslogic::vtx {

class IPab;

/// The unit's power-supply modules by slot. Filled once while the unit
/// hardware is built, only read afterwards: no lock. The modules live as
/// long as the collection.
class IPabs
{
public:
    virtual ~IPabs() = default;

    /// Every module in slot order (bus, then module); a new vector.
    virtual std::vector<IPab const*> get() const = 0;
    virtual std::vector<IPab*> get() = 0;
    /// The module at exactly `address`; null when there is none.
    virtual IPab* get(hw::BusModule const& address) const = 0;
};

} // namespace businesslogic::vtx
