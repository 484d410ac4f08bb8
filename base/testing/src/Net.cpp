/*
 * Gives tests small network helpers on raw sockets: finding and probing ports, sending one Redis
 * command, looking up a link-local address and making connects hang. Functions that take an
 * address turn it into a socket address through resolve() and hold their descriptor in a Socket,
 * which closes it on exceptions too. rawRedisCommand() opens a connection for each call and lets a
 * ReplyReader decode the single reply. FullBacklogListener instead keeps its descriptors open
 * until its destructor.
 */
#include "kx/testing/Net.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kx::testing {

namespace {

// The storage fits IPv4 and IPv6 alike, so callers can bind or connect without looking at the
// family; length is the size really used and must be passed along with it.
struct Address
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;
};

Address resolve(const std::string& address, std::uint16_t port)
{
    addrinfo hints{};
    // With these flags getaddrinfo() looks nothing up: a host name such as localhost is refused at
    // once and ends in invalid_argument.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* info = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &info) != 0 || info == nullptr) {
        throw std::invalid_argument("not a numeric address: " + address);
    }
    Address result;
    std::memcpy(&result.storage, info->ai_addr, info->ai_addrlen);
    result.length = info->ai_addrlen;
    result.family = info->ai_family;
    ::freeaddrinfo(info);
    return result;
}

class Socket
{
public:
    // A failed socket() leaves -1 here without an exception; the bind() or connect() that follows
    // then fails and takes the caller's error path.
    explicit Socket(int family) : m_fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Reads one RESP reply and renders it as text: simple strings, errors and
// integers as their line, bulk strings as their content ("(nil)" for null),
// arrays as their elements joined by line feeds.
class ReplyReader
{
public:
    explicit ReplyReader(int fd) : m_fd(fd) {}

    std::string reply()
    {
        const std::string line = _line();
        if (line.empty()) {
            return "";
        }
        const char type = line[0];
        const std::string rest = line.substr(1);
        switch (type) {
        case '+':
        case '-':
        case ':':
            return rest;
        case '$': {
            const long length = std::stol(rest);
            if (length < 0) {
                return "(nil)";
            }
            // The two extra bytes are the CR LF behind the content, read to consume them and then
            // cut off: "$5" reads 7 bytes and returns 5. Going by length lets the content itself
            // hold line feeds.
            std::string data = _bytes(static_cast<std::size_t>(length) + 2);
            return data.substr(0, static_cast<std::size_t>(length));
        }
        case '*': {
            const long count = std::stol(rest);
            std::string joined;
            // Each element is read by a recursive call, so nested arrays come out flattened. A
            // count of 0 or -1 skips the loop and gives an empty text.
            for (long i = 0; i < count; ++i) {
                if (i > 0) {
                    joined += "\n";
                }
                joined += reply();
            }
            return joined;
        }
        default:
            return line;
        }
    }

private:
    char _get()
    {
        // Also true at the start, when both are 0, so the first call fills the buffer. The 5000 ms
        // apply to each refill, not to the reply as a whole.
        if (m_pos == m_buffer.size()) {
            m_buffer.resize(4096);
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) {
                throw std::runtime_error("redis reply timed out");
            }
            const auto n = ::read(m_fd, m_buffer.data(), m_buffer.size());
            if (n <= 0) {
                throw std::runtime_error("redis connection closed");
            }
            // Shrunk to the bytes that arrived; otherwise the padding behind them would be handed
            // out as reply text.
            m_buffer.resize(static_cast<std::size_t>(n));
            m_pos = 0;
        }
        return m_buffer[m_pos++];
    }
    std::string _line()
    {
        std::string line;
        for (char c = _get(); c != '\n'; c = _get()) {
            if (c != '\r') {
                line += c;
            }
        }
        return line;
    }
    std::string _bytes(std::size_t n)
    {
        std::string data;
        while (data.size() < n) {
            data += _get();
        }
        return data;
    }

    int m_fd;
    std::string m_buffer;
    std::size_t m_pos = 0;
};

} // namespace

std::uint16_t freeTcpPort(const std::string& address)
{
    const Address a = resolve(address, 0);
    Socket s(a.family);
    if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&a.storage), a.length) != 0) {
        throw std::runtime_error("cannot bind " + address + ": " + std::strerror(errno));
    }
    // The kernel picks the port during bind() but leaves the passed address alone, so the number
    // has to be asked for with getsockname().
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&bound), &length);
    if (bound.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    }
    return ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

bool canBind(const std::string& address)
{
    try {
        // Only success matters and the port is dropped. Text that is not a numeric address also
        // gives false, since resolve() throws inside the try block.
        freeTcpPort(address);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool waitForTcpPort(const std::string& address, std::uint16_t port, std::chrono::milliseconds timeout)
{
    // Resolved outside the loop, so a malformed address throws at once instead of being retried
    // until the timeout.
    const Address a = resolve(address, port);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        // Each attempt gets a new socket, as one whose connect failed cannot be portably reused.
        // The loop tests the deadline at its end, so even a zero timeout makes one attempt.
        Socket s(a.family);
        if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

std::string rawRedisCommand(const std::string& address, std::uint16_t port, const std::string& inlineCommand)
{
    const Address a = resolve(address, port);
    Socket s(a.family);
    if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&a.storage), a.length) != 0) {
        throw std::runtime_error("cannot connect to redis at " + address + ":" + std::to_string(port));
    }
    const std::string wire = inlineCommand + "\r\n";
    std::size_t sent = 0;
    while (sent < wire.size()) {
        // send() may take only part of the text, so the next round starts at the first unsent
        // byte. MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE.
        const auto n = ::send(s.fd(), wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            throw std::runtime_error("cannot send to redis");
        }
        sent += static_cast<std::size_t>(n);
    }
    return ReplyReader(s.fd()).reply();
}

std::optional<LinkLocalAddress> findLinkLocalAddress()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return std::nullopt;
    }
    std::optional<LinkLocalAddress> found;
    for (ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
        // An entry may have no address at all, so the null test has to come before the family is
        // read.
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
        // The name is copied into the result because the list that owns it is freed below.
        // inet_ntop() writes no scope, which is why the interface index is stored beside the text.
        found = LinkLocalAddress{text, entry->ifa_name, ::if_nametoindex(entry->ifa_name)};
    }
    ::freeifaddrs(list);
    return found;
}

namespace {

/// True when a non-blocking connect from `fd` completes within `waitMs`.
bool connects(int fd, const sockaddr_in& address, int waitMs)
{
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return true;
    }
    // EINPROGRESS is the normal answer for a connect still under way. Other errors throw, so that
    // they are not mistaken for a full queue.
    if (errno != EINPROGRESS) {
        throw std::runtime_error(std::string("filler connect failed: ") + std::strerror(errno));
    }
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, waitMs) == 1;
}

} // namespace

FullBacklogListener::FullBacklogListener()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 here, so the kernel picks one. getsockname() writes it back into the
    // same address, which the fillers below then use as their target.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 0) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error(std::string("listener: ") + std::strerror(errno));
    }
    m_port = ntohs(address.sin_port);
    // With a backlog of 0 the queue takes one connection; the first connect
    // that no longer completes shows it is full.
    for (int i = 0; i < 16; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // Stored before the test, so the filler whose connect stays pending is also closed by the
        // destructor.
        m_fillers.push_back(fd);
        // If the queue takes one connection, filler 0 completes, filler 1 is still waiting after
        // 200 ms, and the constructor returns with two fillers held. Sixteen completed connects
        // count as a failure.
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

} // namespace kx::testing
