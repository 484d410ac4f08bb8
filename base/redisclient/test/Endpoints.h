#pragma once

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

/// A listener on 127.0.0.1 that never accepts and whose accept queue is
/// full, so that the kernel drops every further SYN: a connect to it hangs
/// until the client gives up, without leaving the machine.
class FullBacklogListener
{
public:
    FullBacklogListener();
    ~FullBacklogListener();
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;

    boost::asio::ip::tcp::endpoint endpoint() const { return m_endpoint; }

private:
    int m_listener = -1;
    std::vector<int> m_fillers;
    boost::asio::ip::tcp::endpoint m_endpoint;
};

} // namespace redisclient::test
