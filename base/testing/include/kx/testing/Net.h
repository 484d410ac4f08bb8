#pragma once

#include <chrono>
#include <cstdint>
#include <string>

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

} // namespace kx::testing
