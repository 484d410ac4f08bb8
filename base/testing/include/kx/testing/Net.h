#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx::testing {

/// A TCP port that was free on `address` a moment ago (bound to port 0 and
/// released). Callers that start a server on it retry on a collision.
std::uint16_t freeTcpPort(const std::string& address = "127.0.0.1");

/// True once a TCP connection to address:port succeeds within `timeout`.
bool waitForTcpPort(const std::string& address, std::uint16_t port,
                    std::chrono::milliseconds timeout);

/// True when `address` can be bound on this machine (127.0.0.N always can on
/// Linux; ::1 and link-local addresses depend on the machine).
bool canBind(const std::string& address);

/// Sends a RESP command to a Redis server and returns the raw reply text
/// (no parsing beyond reading one reply line or bulk). For fixtures and
/// self-tests; real clients live in the product code.
std::string rawRedisCommand(const std::string& address, std::uint16_t port,
                            const std::string& inlineCommand);

/// An IPv6 link-local address of an interface that is up.
struct LinkLocalAddress
{
    std::string address;   // without scope: "fe80::..."
    std::string interface; // "eth0"
    unsigned index = 0;    // the interface's index, the address's scope id
};

/// The first link-local address of the machine, if it has one (peer
/// devices are reached on such addresses).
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

    std::string address() const { return "127.0.0.1"; }
    std::uint16_t port() const { return m_port; }

private:
    int m_listener = -1;
    std::vector<int> m_fillers;
    std::uint16_t m_port = 0;
};

} // namespace kx::testing
