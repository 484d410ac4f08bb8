#pragma once

#include <memory>
#include <string>

#include "switchControl/ISwitchControlTelnetClient.h"

namespace boost::asio {
class io_context;
} // namespace boost::asio

namespace businesslogic::vtx {

/// Makes the connections of a switch unit; the unit driver creates them only
/// through it, so that tests can lead them to a peer of their own.
class ISwitchControlTelnetClientFactory
{
public:
    virtual ~ISwitchControlTelnetClientFactory() = default;

    /// A connection named `namePrefix` + "." + `channel` to `ipAddress` and
    /// `port`, connecting in the background. `ioContext` empty: the
    /// connection runs its own I/O context and thread. Throws what the
    /// telnet client throws when the address does not resolve (a
    /// std::runtime_error whose text begins with "resolve").
    virtual std::unique_ptr<ISwitchControlTelnetClient> Create(std::string const& namePrefix,
                                                               std::string const& channel,
                                                               std::string const& ipAddress, unsigned int port,
                                                               std::shared_ptr<boost::asio::io_context> ioContext) const
        = 0;
};

} // namespace businesslogic::vtx
