#pragma once

#include <string>

#include <boost/asio/ip/tcp.hpp>

namespace tarvel::commframework::redis {

/// Turns the host text and port of a Redis connection into the endpoint the
/// redisclient connections are opened on. Only IPv4 and IPv6 address texts
/// are accepted; nothing is looked up by name. A link-local IPv6 address
/// (fe80::/10) gets the scope of the network interface named "local", the
/// device's link to its peers.
///
/// Threads: no state; one object per connection attempt.
class EndpointCreator
{
public:
    virtual ~EndpointCreator() = default;

    /// Throws boost::system::system_error for a text that is no IP address
    /// (a host name, a service name), std::invalid_argument when the port
    /// does not fit 16 bits or the interface "local" is needed and missing.
    boost::asio::ip::tcp::endpoint createEndpoint(const std::string& host, unsigned port);

    /// True for a text with an underscore.
    static bool isServiceName(const std::string& text);
    /// Service names are not resolved: the text comes back unchanged.
    static std::string serviceToIP(const std::string& text);

    /// The operating system's index of interface `name`; std::invalid_argument
    /// "Could not resolve network interface<name>" (logged at error) when
    /// there is none. Tests override it.
    virtual unsigned resolveInterfaceIndex(const std::string& name);
};

} // namespace tarvel::commframework::redis
