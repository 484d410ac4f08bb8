#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace redisclient::test {

boost::asio::ip::tcp::endpoint endpointOf(const std::string& address, std::uint16_t port);

/// An IPv6 link-local address of this machine with its interface.
struct LinkLocalAddress
{
    std::string address;   ///< without scope, "fe80::..."
    std::string interface; ///< "eth0"
    unsigned index = 0;    ///< the scope id
    std::string withScope() const { return address + "%" + interface; }
};
std::optional<LinkLocalAddress> findLinkLocalAddress();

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
