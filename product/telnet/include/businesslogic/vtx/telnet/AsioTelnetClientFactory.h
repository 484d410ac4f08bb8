#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "businesslogic/vtx/telnet/IAsioTelnetClient.h"

namespace boost::asio {
class io_context;
} // namespace boost::asio

namespace businesslogic::vtx::telnet {

struct AsioTelnetClientOptions
{
    /// The context that runs the client's I/O; empty: the client makes one of
    /// its own. A shared context is run by one thread of each client on it,
    /// and Close of any of them stops it for all. Once stopped it must not be
    /// run again while it holds work of a client that has been destroyed.
    std::shared_ptr<boost::asio::io_context> ioContext;

    /// A connection that ends sooner than this after it opened is followed by
    /// a pause of this length before the client connects again, so that a
    /// peer that accepts and closes at once does not make it spin. Other
    /// reconnections start at once. 0: always at once.
    std::chrono::milliseconds shortConnectionPause{1000};

    /// For peers that send and take binary data, not text: an ESC received
    /// is a data byte like any other, and Write and WriteLine double every
    /// data byte 255 (IAC IAC), so that the peer's telnet reading gives it
    /// back unchanged. Received IAC IAC still arrives as one 255 and the
    /// peer's option commands are answered as without it. Off: ESC and the
    /// byte after it are dropped, and bytes go out as they are.
    bool binaryData = false;

    // The first callbacks, in place before the client starts connecting. The
    // first connection may open before create returns: an opened callback set
    // afterwards through SocketOpenedCallbackSet can miss it.
    std::function<void()> socketOpened;
    std::function<void()> socketClosed;
    std::function<void(std::vector<unsigned char> const&)> messageReceived;
};

/// Creates telnet clients; callers that want other clients (tests) derive.
class AsioTelnetClientFactory
{
public:
    virtual ~AsioTelnetClientFactory() = default;

    /// Resolves `host` and `port` at once (an empty host stands for the local
    /// addresses), starts connecting to the first endpoint and returns with
    /// the attempt under way; the opened callback tells when it has
    /// succeeded. Throws boost::system::system_error (a std::runtime_error)
    /// whose text begins with "resolve" when the name does not resolve or
    /// the port is above 65535; no thread is started then.
    virtual std::unique_ptr<IAsioTelnetClient> create(std::string const& name, std::string const& host,
                                                      unsigned int port,
                                                      AsioTelnetClientOptions const& options = {}) const;
};

} // namespace businesslogic::vtx::telnet
