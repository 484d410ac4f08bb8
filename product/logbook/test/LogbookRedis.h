#pragma once

// Support of the logbook tests: a private logbook server on the IPv6
// loopback, as on the device, and a log capture.

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "kx/testing/Env.h"
#include "kx/testing/Net.h"
#include "kx/testing/RedisServer.h"
#include "tarvel/system/test/LoggingFixture.h"

namespace lgb::test {

/// The address of the logbook servers of the tests: "::1" as on the device.
/// A machine without an IPv6 loopback runs them on 127.0.0.1 instead (the
/// databases then find them through KxRedisLogbookHost) and says so once.
inline const std::string& serverAddress()
{
    static const std::string address = [] {
        if (kx::testing::canBind("::1")) {
            return std::string("::1");
        }
        std::cerr << "NOTE: the IPv6 loopback ::1 is not available on this machine; the logbook "
                     "servers of these tests run on 127.0.0.1 (KxRedisLogbookHost)\n";
        return std::string("127.0.0.1");
    }();
    return address;
}

/// A private logbook server on serverAddress(), with KxRedisLogbookHost set
/// to it while the object lives.
class LogbookRedis
{
public:
    explicit LogbookRedis(std::uint16_t port = 0)
        : m_host("KxRedisLogbookHost", serverAddress()),
          m_server(std::make_unique<kx::testing::RedisServer>(serverAddress(), port))
    {
    }

    kx::testing::RedisServer& server() { return *m_server; }
    unsigned port() const { return m_server->port(); }

private:
    kx::testing::ScopedEnv m_host;
    std::unique_ptr<kx::testing::RedisServer> m_server;
};

/// Captures every record logged while it lives (the frame main of the
/// test program lets every level through to it).
class LogCapture
{
public:
    std::string output() const { return m_fixture.output(); }
    void reset() { m_fixture.reset(); }
    bool contains(const std::string& needle) const { return output().find(needle) != std::string::npos; }

private:
    tarvel::system::test::LoggingFixture m_fixture;
};

} // namespace lgb::test
