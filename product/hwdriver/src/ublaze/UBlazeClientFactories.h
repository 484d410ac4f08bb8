#pragma once

#include <memory>
#include <string>

#include "businesslogic/vtx/hw/BusModule.h"
#include "ublaze/UBlazeClient.h"

namespace businesslogic::vtx::hw {

/// Builds the clients of the board parts; a board can be given another
/// implementation (a test's clients, for example). Holds no state.
class UBlazeClientFactories
{
public:
    virtual ~UBlazeClientFactories() = default;

    /// A client for `bus`; `ublaze` must outlive it.
    virtual std::unique_ptr<UBlazeClientBus> createClientBus(const std::string& id, IUBlaze& ublaze,
                                                             unsigned int bus) const;
    /// A client for the module at `address`; `ublaze` must outlive it.
    virtual std::unique_ptr<UBlazeClientModule> createClientModule(const std::string& id, IUBlaze& ublaze,
                                                                   const BusModule& address) const;
};

} // namespace businesslogic::vtx::hw
