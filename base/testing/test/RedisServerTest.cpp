/*
 * Tests the Redis helpers against real redis-server processes, asking them both through redis-cli
 * and through the helper's own command call. The tests cover separate data per server, a restart
 * on the same port, and environment variables that last as long as the server group.
 */
#include "kx/testing/ChildProcess.h"
#include "kx/testing/RedisServer.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace kx::testing;

namespace {

std::string cli(const RedisServer& server, std::vector<std::string> args)
{
    std::vector<std::string> argv{"redis-cli", "-h", server.address(), "-p", std::to_string(server.port())};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = runProgram(argv);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::string out = result.out;
    // Strips every trailing newline, so an empty last value vanishes too: the reply for "save"
    // compares as just "save".
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

bool processAlive(pid_t pid)
{
    // Signal 0 only asks whether the process exists. A child that has ended but was not waited for
    // still counts, so a false result also shows it was reaped.
    return ::kill(pid, 0) == 0;
}

} // namespace

TEST(RedisServer, TwoServersOnDifferentAddressesAnswerRedisCliAndLeaveNoProcessBehind)
{
    // Kept outside the block because the pids are needed after the servers are destroyed.
    pid_t first = -1;
    pid_t second = -1;
    {
        RedisServer local;
        RedisServer device("127.0.0.2", 6379);
        first = local.pid();
        second = device.pid();

        EXPECT_EQ(cli(local, {"SET", "k", "local"}), "OK");
        EXPECT_EQ(cli(device, {"SET", "k", "device"}), "OK");
        EXPECT_EQ(cli(local, {"GET", "k"}), "local");
        EXPECT_EQ(cli(device, {"GET", "k"}), "device");

        // The server was started with "KEA"; Redis reports the flags in its own order.
        EXPECT_EQ(cli(local, {"CONFIG", "GET", "notify-keyspace-events"}), "notify-keyspace-events\nAKE");
        EXPECT_EQ(cli(local, {"CONFIG", "GET", "save"}), "save") << "empty: no snapshots";
        EXPECT_EQ(cli(local, {"DEBUG", "SLEEP", "0"}), "OK");
    }
    EXPECT_FALSE(processAlive(first));
    EXPECT_FALSE(processAlive(second));
}

TEST(RedisServer, StopAndStartKeepsAddressAndPort)
{
    RedisServer server;
    const auto port = server.port();
    server.command("SET a 1");
    server.stop();
    EXPECT_FALSE(server.running());
    EXPECT_THROW(server.command("PING"), std::runtime_error);
    server.start();
    EXPECT_EQ(server.port(), port);
    EXPECT_EQ(server.command("PING"), "PONG");
    // Snapshots and the append-only file are both off, so the key written before the stop is gone.
    EXPECT_EQ(server.command("GET a"), "(nil)") << "no persistence across restarts";
}

TEST(RedisServers, ExportThePortsToTheEnvironmentWhileTheyLive)
{
    {
        RedisServers servers(true);
        EXPECT_EQ(std::getenv("KxRedisFrameworkPort"), std::to_string(servers.framework().port()));
        EXPECT_EQ(std::getenv("KxRedisPersistencePort"), std::to_string(servers.persistence().port()));
        // ASSERT ends the test here on null, before the pointer is dereferenced below.
        ASSERT_NE(servers.logbook(), nullptr);
        EXPECT_EQ(std::getenv("KxRedisLogbookPort"), std::to_string(servers.logbook()->port()));
        EXPECT_NE(servers.framework().port(), servers.persistence().port());
    }
    EXPECT_EQ(std::getenv("KxRedisFrameworkPort"), nullptr);
}
