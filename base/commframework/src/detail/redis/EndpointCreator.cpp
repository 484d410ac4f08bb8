/*
 * Parses a numeric IP address and combines it with a port into a TCP endpoint. Link-local IPv6
 * addresses also get the index of the interface named "local" as their scope, looked up on each
 * call. Malformed addresses, ports above 65535 and a failed interface lookup end in exceptions.
 */
#include "detail/redis/EndpointCreator.h"

#include <limits>
#include <stdexcept>

#include <net/if.h>

#include "tarvel/system/Log.h"

namespace tarvel::commframework::redis {

namespace {

constexpr const char* kTag = "libTarvelCommFramework";

bool isLinkLocal(const boost::asio::ip::address_v6& address)
{
    const auto bytes = address.to_bytes();
    // Tests for fe80::/10: the mask keeps the second byte's top two bits, so 0xBF gives 0x80 and
    // matches, while 0xC0 stays 0xC0 and does not.
    return bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
}

} // namespace

boost::asio::ip::tcp::endpoint EndpointCreator::createEndpoint(const std::string& host, unsigned port)
{
    const std::string text = isServiceName(host) ? serviceToIP(host) : host;
    boost::asio::ip::address address = boost::asio::ip::make_address(text);
    // Unchecked, the cast below would wrap 65536 to port 0.
    if (port > std::numeric_limits<unsigned short>::max()) {
        throw std::invalid_argument("port " + std::to_string(port) + " is out of range");
    }
    if (address.is_v6()) {
        auto v6 = address.to_v6();
        if (isLinkLocal(v6)) {
            // Link-local addresses are ambiguous without an interface; this overwrites any scope
            // given in the text.
            v6.scope_id(resolveInterfaceIndex("local"));
            address = v6;
        }
        TARVEL_LOG(debug, kTag, "IPv6 Address: " << address.to_string());
    } else {
        TARVEL_LOG(debug, kTag, "IPv4 Address: " << address.to_string());
    }
    return {address, static_cast<unsigned short>(port)};
}

bool EndpointCreator::isServiceName(const std::string& text)
{
    return text.find('_') != std::string::npos;
}

std::string EndpointCreator::serviceToIP(const std::string& text)
{
    return text;
}

unsigned EndpointCreator::resolveInterfaceIndex(const std::string& name)
{
    const unsigned index = ::if_nametoindex(name.c_str());
    // Valid indexes start at 1; 0 reports failure.
    if (index == 0) {
        TARVEL_LOG(error, kTag, "Could not resolve network interface" << name);
        throw std::invalid_argument("Could not resolve network interface" + name);
    }
    return index;
}

} // namespace tarvel::commframework::redis
