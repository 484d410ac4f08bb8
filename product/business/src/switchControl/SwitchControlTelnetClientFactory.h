/*
 * Gives callers switch unit connections through an abstract factory, so that they need neither the
 * concrete client's type nor its header; it keeps no state, and every call makes a new connection.
 */
#pragma once

#include "switchControl/ISwitchControlTelnetClientFactory.h"

namespace businesslogic::vtx {

/// Makes SwitchControlTelnetClient connections.
class SwitchControlTelnetClientFactory : public ISwitchControlTelnetClientFactory
{
public:
    std::unique_ptr<ISwitchControlTelnetClient> Create(std::string const& namePrefix, std::string const& channel,
                                                       std::string const& ipAddress, unsigned int port,
                                                       std::shared_ptr<boost::asio::io_context> ioContext) const override;
};

} // namespace businesslogic::vtx
