/*
 * Each call allocates a new client on the heap and gives sole ownership to the caller, while the
 * link is only passed on by reference, so clients built with the same link share it.
 */
#include "ublaze/UBlazeClientFactories.h"

namespace businesslogic::vtx::hw {

std::unique_ptr<UBlazeClientBus> UBlazeClientFactories::createClientBus(const std::string& id, IUBlaze& ublaze,
                                                                        unsigned int bus) const
{
    return std::make_unique<UBlazeClientBus>(id, ublaze, bus);
}

std::unique_ptr<UBlazeClientModule> UBlazeClientFactories::createClientModule(const std::string& id, IUBlaze& ublaze,
                                                                              const BusModule& address) const
{
    return std::make_unique<UBlazeClientModule>(id, ublaze, address);
}

} // namespace businesslogic::vtx::hw
