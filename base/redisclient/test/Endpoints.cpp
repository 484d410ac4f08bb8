/*
 * Prepares a server and a matching client endpoint for the address kind a test runs with, or skips
 * the test where the machine lacks it.
 */
#include "Endpoints.h"

#include "kx/testing/Net.h"

namespace redisclient::test {

boost::asio::ip::tcp::endpoint endpointOf(const std::string& address, std::uint16_t port)
{
    return {boost::asio::ip::make_address(address), port};
}

// GoogleTest allows only letters, digits and underscores in parameter names, so the addresses
// themselves cannot serve.
std::string addressKindName(const std::string& kind)
{
    if (kind == "127.0.0.1") {
        return "IPv4Loopback";
    }
    if (kind == "::1") {
        return "IPv6Loopback";
    }
    return "IPv6LinkLocalWithScope";
}

void AddressTest::SetUp()
{
    const std::string& kind = GetParam();
    boost::asio::ip::address clientAddress;
    if (kind == "link-local") {
        const auto linkLocal = kx::testing::findLinkLocalAddress();
        if (!linkLocal) {
            GTEST_SKIP() << "this machine has no IPv6 link-local address";
        }
        auto v6 = boost::asio::ip::make_address_v6(linkLocal->address);
        // A link-local address is ambiguous without its interface: the client gets the index, the
        // server the name after the %.
        v6.scope_id(linkLocal->index);
        clientAddress = v6;
        m_address = linkLocal->address + "%" + linkLocal->interface;
    } else {
        if (!kx::testing::canBind(kind)) {
            GTEST_SKIP() << "this machine cannot bind " << kind;
        }
        clientAddress = boost::asio::ip::make_address(kind);
        m_address = kind;
    }
    // The port is asked of the running server, so the endpoint can only be completed after it.
    m_server = std::make_unique<kx::testing::RedisServer>(m_address);
    m_endpoint = {clientAddress, m_server->port()};
}

} // namespace redisclient::test
