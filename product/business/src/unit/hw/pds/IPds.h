#pragma once

#include <vector>

#include "businesslogic/vtx/hw/BusModule.h"

namespace businesslogic::vtx {

class IPd;

/// The power detectors of one unit by slot. Filled once while the unit (or
/// its representative) is built, only read afterwards: no lock. The
/// detectors live as long as the collection.
class IPds
{
public:
    virtual ~IPds() = default;

    /// Every detector in slot order (bus, then module); a new vector.
    virtual std::vector<IPd const*> get() const = 0;
    virtual std::vector<IPd*> get() = 0;
    /// The detector at exactly `address`; null when there is none.
    virtual IPd* get(hw::BusModule const& address) const = 0;
};

} // namespace businesslogic::vtx
