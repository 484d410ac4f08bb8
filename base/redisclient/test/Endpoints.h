#pragma once

#include "kx/testing/Net.h"
#include "kx/testing/RedisServer.h"

#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace redisclient::test {

boost::asio::ip::tcp::endpoint endpointOf(const std::string& address, std::uint16_t port);

/// The kinds of address the clients are tried on: IPv4 loopback, IPv6
/// loopback (the logbook's server) and IPv6 link-local (a peer device),
/// which needs its interface as scope id.
inline const std::vector<std::string> kAddressKinds = {"127.0.0.1", "::1", "link-local"};

/// A readable test name for one of kAddressKinds.
std::string addressKindName(const std::string& kind);

/// Fixture parameterised with one of kAddressKinds: a private server bound
/// to that address (m_address: "fe80::1%eth0" for link-local) and the
/// endpoint a client is given (with the interface index as scope id, set
/// by hand rather than parsed). Skips where the machine has no such address.
class AddressTest : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override;

    std::string m_address;
    std::unique_ptr<kx::testing::RedisServer> m_server;
    boost::asio::ip::tcp::endpoint m_endpoint;
};

/// The shared full-backlog listener, as an endpoint.
class FullBacklogListener : public kx::testing::FullBacklogListener
{
public:
    boost::asio::ip::tcp::endpoint endpoint() const { return endpointOf(address(), port()); }
};

} // namespace redisclient::test
