#include "Endpoints.h"

#include "kx/testing/Net.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace redisclient::test {

boost::asio::ip::tcp::endpoint endpointOf(const std::string& address, std::uint16_t port)
{
    return {boost::asio::ip::make_address(address), port};
}

namespace {

struct LinkLocalAddress
{
    std::string address;   // without scope, "fe80::..."
    std::string interface; // "eth0"
    unsigned index = 0;    // the scope id
};

std::optional<LinkLocalAddress> findLinkLocalAddress()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return std::nullopt;
    }
    std::optional<LinkLocalAddress> found;
    for (ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET6 ||
            (entry->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
        if (!IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr)) {
            continue;
        }
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        found = LinkLocalAddress{text, entry->ifa_name, ::if_nametoindex(entry->ifa_name)};
    }
    ::freeifaddrs(list);
    return found;
}

/// True when a non-blocking connect from `fd` completes within `waitMs`.
bool connects(int fd, const sockaddr_in& address, int waitMs)
{
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return true;
    }
    if (errno != EINPROGRESS) {
        throw std::runtime_error(std::string("filler connect failed: ") + std::strerror(errno));
    }
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, waitMs) == 1;
}

} // namespace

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
        const auto linkLocal = findLinkLocalAddress();
        if (!linkLocal) {
            GTEST_SKIP() << "this machine has no IPv6 link-local address";
        }
        auto v6 = boost::asio::ip::make_address_v6(linkLocal->address);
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
    m_server = std::make_unique<kx::testing::RedisServer>(m_address);
    m_endpoint = {clientAddress, m_server->port()};
}

FullBacklogListener::FullBacklogListener()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 0) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error(std::string("listener: ") + std::strerror(errno));
    }
    m_endpoint = {boost::asio::ip::address_v4::loopback(), ntohs(address.sin_port)};
    // With a backlog of 0 the queue takes one connection; the first connect
    // that no longer completes shows it is full.
    for (int i = 0; i < 16; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        m_fillers.push_back(fd);
        if (!connects(fd, address, 200)) {
            return;
        }
    }
    throw std::runtime_error("the listener's accept queue did not fill up");
}

FullBacklogListener::~FullBacklogListener()
{
    for (const int fd : m_fillers) {
        ::close(fd);
    }
    ::close(m_listener);
}

} // namespace redisclient::test
