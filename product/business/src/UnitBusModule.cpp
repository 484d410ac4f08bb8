/*
 * Builds board addresses from several sources, orders them and writes them as text. The other two
 * constructors delegate to the three-number one, and str() goes through the stream operator, so
 * the text form is defined once.
 */
#include "UnitBusModule.h"

#include <ostream>
#include <sstream>

namespace businesslogic::vtx {

UnitBusModule::UnitBusModule(unsigned unit, unsigned bus, unsigned module) : bus(bus), module(module), unit(unit)
{
}

UnitBusModule::UnitBusModule(unsigned unit, hw::BusModule const& slot)
    : UnitBusModule(unit, slot.bus, slot.module)
{
}

UnitBusModule::UnitBusModule(tarvel::vop::vtx::structs::UnitBusModule const& address)
    : UnitBusModule(static_cast<unsigned>(address.unit), static_cast<unsigned>(address.bus),
                    static_cast<unsigned>(address.module))
{
}

std::strong_ordering operator<=>(UnitBusModule const& a, UnitBusModule const& b)
{
    // Equal units fall through to the slot comparison; .0.3.1 therefore sorts before .1.0.0,
    // whatever the bus.
    if (const auto byUnit = a.unit <=> b.unit; byUnit != 0) {
        return byUnit;
    }
    return a.busModule() <=> b.busModule();
}

std::string UnitBusModule::str() const
{
    std::ostringstream out;
    out << *this;
    return out.str();
}

std::ostream& operator<<(std::ostream& os, UnitBusModule const& address)
{
    return os << '.' << address.unit << '.' << address.busModule();
}

} // namespace businesslogic::vtx
