/*
 * Runs private redis-server processes for tests and publishes their addresses through environment
 * variables. A server object owns its child process, a temporary working directory and, for a
 * fixed port, a machine-wide file lock. Starting retries until the server answers PING, and
 * stopping waits for the process to end. A group of servers exports its ports once they run, and
 * the gtest environment keeps one such group in a shared static slot.
 */
#include "kx/testing/RedisServer.h"

#include "kx/testing/ChildProcess.h"
#include "kx/testing/Net.h"
#include "kx/testing/SandboxRoot.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cstdlib>
#include <stdexcept>

namespace kx::testing {

namespace {

constexpr int kStartAttempts = 5;

void setEnv(const char* name, const std::string& value)
{
    ::setenv(name, value.c_str(), 1);
}

} // namespace

RedisServer::RedisServer(std::string address, std::uint16_t port)
    : m_address(std::move(address)), m_port(port), m_dir(std::make_unique<TempDir>())
{
    // Port 0 lets start() pick a free port, which needs no lock.
    if (m_port != 0) {
        // Servers of simulated devices share a fixed address and port: wait
        // for any other test run on this machine to let go of it.
        const std::string lockPath = "/tmp/kx-redis-" + m_address + "-" + std::to_string(m_port) + ".lock";
        // O_CLOEXEC keeps redis-server from inheriting the descriptor; an inherited copy would
        // hold the lock after _unlock() closes this one. The flock call below blocks with no time
        // limit.
        m_lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX) != 0) {
            throw std::runtime_error("cannot lock " + lockPath + ": " + std::strerror(errno));
        }
    }
    try {
        start();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the lock has to be released here.
        _unlock();
        throw;
    }
}

RedisServer::~RedisServer()
{
    // The server must be gone before the lock is, or the next holder could find the port still in
    // use.
    stop();
    _unlock();
}

void RedisServer::_unlock()
{
    // Closing the descriptor drops the flock, and the -1 turns a repeated call into a no-op.
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

pid_t RedisServer::pid() const
{
    return m_process ? m_process->pid() : -1;
}

bool RedisServer::running() const
{
    return m_process && m_process->running();
}

void RedisServer::start()
{
    if (running()) {
        return;
    }
    // Taken before the loop assigns m_port. After a first start on a picked port, say 40001,
    // m_port is no longer 0, so a later start() counts as fixed and returns to 40001.
    const bool fixedPort = m_port != 0;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        if (!fixedPort) {
            m_port = freeTcpPort(m_address);
        }
        m_process = std::make_unique<ChildProcess>(std::vector<std::string>{
            "redis-server",
            "--bind", m_address,
            "--port", std::to_string(m_port),
            "--save", "",
            "--appendonly", "no",
            "--notify-keyspace-events", "KEA",
            "--dir", m_dir->path(),
            "--enable-debug-command", "local",
            "--protected-mode", "no",
            "--daemonize", "no",
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Ends early when the child exits, for example because another process took the picked
        // port first; the next attempt then picks again.
        while (std::chrono::steady_clock::now() < deadline && m_process->running()) {
            if (waitForTcpPort(m_address, m_port, std::chrono::milliseconds(100))) {
                try {
                    if (command("PING") == "PONG") {
                        return;
                    }
                } catch (const std::exception&) {
                    // not yet accepting commands
                }
            }
        }
        // The output has to be read before reset() destroys the process object.
        const std::string log = m_process->stdoutText();
        m_process.reset();
        if (fixedPort && attempt + 1 == kStartAttempts) {
            throw std::runtime_error("redis-server did not start on " + m_address + ":" +
                                     std::to_string(m_port) + "\n" + log);
        }
    }
    // Reached only with picked ports; a fixed port throws inside the loop on its last attempt.
    throw std::runtime_error("redis-server did not start on " + m_address);
}

void RedisServer::stop()
{
    if (m_process) {
        m_process->signal(SIGTERM);
        // SIGKILL follows only if SIGTERM has not ended the process within ten seconds.
        if (!m_process->waitExit(std::chrono::seconds(10))) {
            m_process->signal(SIGKILL);
            m_process->waitExit(std::chrono::seconds(10));
        }
        m_process.reset();
    }
}

std::string RedisServer::command(const std::string& inlineCommand) const
{
    return rawRedisCommand(m_address, m_port, inlineCommand);
}

RedisServers::RedisServers(bool withLogbook)
    : m_framework(std::make_unique<RedisServer>()), m_persistence(std::make_unique<RedisServer>())
{
    setEnv("KxRedisHost", m_framework->address());
    setEnv("KxRedisFrameworkPort", std::to_string(m_framework->port()));
    setEnv("KxRedisPersistencePort", std::to_string(m_persistence->port()));
    if (withLogbook) {
        // The logbook server lives on ::1 on the device; fall back to the
        // IPv4 loopback where the machine has no IPv6.
        m_logbook = std::make_unique<RedisServer>(canBind("::1") ? "::1" : "127.0.0.1");
        setEnv("KxRedisLogbookHost", m_logbook->address());
        setEnv("KxRedisLogbookPort", std::to_string(m_logbook->port()));
    }
}

RedisServers::~RedisServers()
{
    // Unsets the names instead of restoring earlier values; unsetting a logbook name that was
    // never set does no harm.
    for (const char* name : {"KxRedisHost", "KxRedisFrameworkPort", "KxRedisPersistencePort",
                             "KxRedisLogbookHost", "KxRedisLogbookPort"}) {
        ::unsetenv(name);
    }
}

namespace {
std::unique_ptr<RedisServers>& environmentServers()
{
    static std::unique_ptr<RedisServers> servers;
    return servers;
}
} // namespace

void RedisEnvironment::SetUp()
{
    environmentServers() = std::make_unique<RedisServers>(m_withLogbook);
}

void RedisEnvironment::TearDown()
{
    environmentServers().reset();
}

RedisServers& RedisEnvironment::servers()
{
    auto& servers = environmentServers();
    // Without a prior SetUp() the servers are created on first use, with no logbook server.
    if (!servers) {
        servers = std::make_unique<RedisServers>();
    }
    return *servers;
}

} // namespace kx::testing
