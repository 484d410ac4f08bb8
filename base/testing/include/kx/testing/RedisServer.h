#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace kx::testing {

class ChildProcess;
class TempDir;

/// A private redis-server: keyspace notifications "KEA", no persistence, its
/// own temporary folder, DEBUG allowed from local clients (tests use DEBUG
/// SLEEP). Started on a free port of `address` unless a port is given
/// (servers of simulated devices share 127.0.0.N:6379; such tests take a
/// ctest RESOURCE_LOCK on the address; the fixture also holds a machine-wide
/// file lock on such a fixed address and port, so that test runs of several
/// build folders never meet there). Stopped and reaped by the destructor.
class RedisServer
{
public:
    explicit RedisServer(std::string address = "127.0.0.1", std::uint16_t port = 0);
    ~RedisServer();
    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

    const std::string& address() const { return m_address; }
    std::uint16_t port() const { return m_port; }
    pid_t pid() const;

    /// Inline command through a raw socket; returns the reply's text.
    std::string command(const std::string& inlineCommand) const;

    /// Stops the server (SIGTERM, then reaps it). start() brings it back on
    /// the same address and port: reconnection tests use the pair.
    void stop();
    void start();
    bool running() const;

private:
    void _unlock();

    std::string m_address;
    std::uint16_t m_port;
    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<ChildProcess> m_process;
    int m_lockFd = -1;
};

/// The two servers a component process needs (framework and persistence)
/// on free ports, exported to the environment as KxRedisHost,
/// KxRedisFrameworkPort and KxRedisPersistencePort (and KxRedisLogbookPort
/// with a third server when asked) while the object lives.
class RedisServers
{
public:
    explicit RedisServers(bool withLogbook = false);
    ~RedisServers();

    RedisServer& framework() { return *m_framework; }
    RedisServer& persistence() { return *m_persistence; }
    RedisServer* logbook() { return m_logbook.get(); }

private:
    std::unique_ptr<RedisServer> m_framework;
    std::unique_ptr<RedisServer> m_persistence;
    std::unique_ptr<RedisServer> m_logbook;
};

/// GoogleTest environment holding one RedisServers pair for a whole test
/// binary: `::testing::AddGlobalTestEnvironment(new RedisEnvironment)` in main,
/// or use `RedisEnvironment::servers()` lazily from a fixture.
class RedisEnvironment : public ::testing::Environment
{
public:
    explicit RedisEnvironment(bool withLogbook = false) : m_withLogbook(withLogbook) {}
    void SetUp() override;
    void TearDown() override;
    static RedisServers& servers();

private:
    bool m_withLogbook;
};

} // namespace kx::testing
