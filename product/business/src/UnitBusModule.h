#pragma once

#include <compare>
#include <iosfwd>
#include <string>

#include "TarvelVop/converter/vtx/structs/UnitBusModule.h"
#include "businesslogic/vtx/hw/BusModule.h"

namespace businesslogic::vtx {

/// The address of one board within a device: the unit's number in the
/// device (0 its first unit) and the board's slot in that unit. Ordered by
/// unit, then bus, then module. Plain value.
struct UnitBusModule
{
    unsigned bus = 0;
    unsigned module = 0;
    unsigned unit = 0;

    UnitBusModule() = default;
    UnitBusModule(unsigned unit, unsigned bus, unsigned module);
    UnitBusModule(unsigned unit, hw::BusModule const& slot);
    /// Takes unit, bus and module over; values beyond 32 bits are cut.
    explicit UnitBusModule(tarvel::vop::vtx::structs::UnitBusModule const& address);

    hw::BusModule busModule() const { return {bus, module}; }

    friend bool operator==(UnitBusModule const& a, UnitBusModule const& b)
    {
        return a.unit == b.unit && a.bus == b.bus && a.module == b.module;
    }
    friend std::strong_ordering operator<=>(UnitBusModule const& a, UnitBusModule const& b);

    /// ".<unit>.<bus>.<module>": ".2.0.1".
    std::string str() const;
};

std::ostream& operator<<(std::ostream& os, UnitBusModule const& address);

} // namespace businesslogic::vtx
