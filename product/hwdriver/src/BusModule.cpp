/*
 * Formats a board address as text: bus 1, module 2 becomes ".1.2" through dotted and "1.2" through
 * the stream operator.
 */
#include "businesslogic/vtx/hw/BusModule.h"

#include <ostream>

namespace businesslogic::vtx::hw {

std::string BusModule::dotted() const
{
    return "." + std::to_string(bus) + "." + std::to_string(module);
}

std::ostream& operator<<(std::ostream& os, const BusModule& address)
{
    return os << address.bus << "." << address.module;
}

} // namespace businesslogic::vtx::hw
