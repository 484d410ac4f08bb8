/*
 * Builds the concrete telnet connection behind the abstract interface and hands its ownership to
 * the caller; an exception from the constructor, such as an unresolvable host, passes through.
 */
#include "switchControl/SwitchControlTelnetClientFactory.h"

#include "switchControl/SwitchControlTelnetClient.h"

namespace businesslogic::vtx {

std::unique_ptr<ISwitchControlTelnetClient> SwitchControlTelnetClientFactory::Create(
    std::string const& namePrefix, std::string const& channel, std::string const& ipAddress, unsigned int port,
    std::shared_ptr<boost::asio::io_context> ioContext) const
{
    return std::make_unique<SwitchControlTelnetClient>(namePrefix, channel, ipAddress, port, std::move(ioContext));
}

} // namespace businesslogic::vtx
