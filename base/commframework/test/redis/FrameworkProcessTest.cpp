// The framework process over Redis: in this process, init makes the Redis
// transport once and shutdown stops it; as a separate process, a missing
// local server fails its start and a local server lost while it runs stops
// it with the CommunicationException in its exception list.

#include "kx/testing/ChildProcess.h"
#include "kx/testing/Net.h"
#include "kx/testing/RedisServer.h"

#include <gtest/gtest.h>

#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/Process.h"
#include "tarvel/system/Process.h"

#include <csignal>

using namespace std::chrono_literals;
using kx::testing::ChildProcess;
using kx::testing::RedisServers;

namespace {

std::string probe()
{
    return ChildProcess::builtProgram("FrameworkProcessProbe");
}

} // namespace

TEST(FrameworkProcessOnRedis, InitMakesTheTransportOnceAndShutdownStopsItBeforeTheFrame)
{
    // Has to be up before init, which connects to it. Declared first, it also outlives the guard,
    // so shutdown still finds its servers running.
    RedisServers servers;
    // The count of 3 passed to init leaves out the closing null pointer.
    static const char* argv[] = {"process", "a", "b", nullptr};
    auto& process = tarvel::commframework::Process::get();
    auto guard = process.init(3, argv, 2);
    ASSERT_NE(guard, nullptr);
    // Only the first call hands out a guard, so a second caller cannot shut the process down by
    // dropping its own.
    EXPECT_EQ(process.init(3, argv, 2), nullptr) << "a second init makes nothing";
    const auto transport = process.getTransporter();
    EXPECT_EQ(process.getTransporter(), transport);

    const auto context = transport->createTransportContext("127.0.0.1");
    context->backendClient->writeNode("kxprocess", "1", true);
    // Asked of the server itself, so the value has really left the client.
    EXPECT_EQ(servers.framework().command("GET kxprocess"), "1");

    // The context is held on purpose: its client must still answer after the shutdown, as
    // unavailable.
    guard.reset();
    EXPECT_FALSE(context->backendClient->available()) << "stopped with the process";
    EXPECT_FALSE(tarvel::system::Process::get().isInitialized());
    EXPECT_THROW(process.getTransporter(), tarvel::commframework::CommunicationException);
    // The guard has already shut the process down, so this is a repeated call and has to be
    // harmless.
    EXPECT_NO_THROW(process.shutdown());
}

TEST(FrameworkProcess, StartedWithoutItsLocalServerItEndsWithExitCodeOne)
{
    ChildProcess::Options options;
    // Nothing listens on the two ports, so the connection is refused at once instead of running
    // into a timeout.
    options.env = {{"KxRedisHost", "127.0.0.1"},
                   {"KxRedisFrameworkPort", std::to_string(kx::testing::freeTcpPort())},
                   {"KxRedisPersistencePort", std::to_string(kx::testing::freeTcpPort())}};
    const auto result = kx::testing::runProgram({probe()}, options, 30s);
    EXPECT_EQ(result.exitCode, 1);
    // Compares the complete output, which also proves that RUNNING was not printed.
    EXPECT_EQ(result.out, "FAILED connection to DB failed: sync connection: Connection refused\n") << result.err;
}

TEST(FrameworkProcess, ALocalServerLostWhileRunningStopsItWithTheCommunicationException)
{
    // Losing either of the two local servers has to be fatal, so each is stopped in turn, with new
    // servers and a new process.
    for (const bool framework : {true, false}) {
        SCOPED_TRACE(framework ? "framework server" : "persistence server");
        RedisServers servers;
        ChildProcess process({probe()});
        // Stopping the server before this line appears would test a failed start instead.
        ASSERT_TRUE(process.waitForOutput("RUNNING")) << process.stderrText();
        (framework ? servers.framework() : servers.persistence()).stop();
        const auto exit = process.waitExit(20s);
        ASSERT_TRUE(exit.has_value()) << "still running after its server went";
        EXPECT_EQ(*exit, 1);
        // Searched for, not compared, because the probe prints one line per exception and more
        // than one may have been collected.
        EXPECT_NE(process.stdoutText().find("COMMUNICATION End of file"), std::string::npos) << process.stdoutText();
    }
}

TEST(FrameworkProcess, AStopRequestEndsARunningProcessCleanly)
{
    RedisServers servers;
    ChildProcess process({probe(), "a", "b"});
    ASSERT_TRUE(process.waitForOutput("RUNNING")) << process.stderrText();
    // The arguments must not be on stdout, since that is compared below as exactly one RUNNING
    // line.
    EXPECT_TRUE(process.waitForOutput("Command line arguments: {a, b}")) << process.stderrText();
    process.signal(SIGTERM);
    const auto exit = process.waitExit(20s);
    ASSERT_TRUE(exit.has_value());
    // The probe returns 0 only if its exception list is empty, so a requested stop must not leave
    // an exception behind.
    EXPECT_EQ(*exit, 0);
    EXPECT_EQ(process.stdoutText(), "RUNNING\n");
}
