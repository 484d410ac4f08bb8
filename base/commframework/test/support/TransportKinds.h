#pragma once

// The transports the node-layer suites run on. A suite is a TYPED_TEST_SUITE
// over TransportKinds with TransportTest as fixture; a new transport joins
// every suite by one more entry in TransportKinds. A kind provides:
//
//   name            the suffix of the suite names ("memory")
//   runsOnWorkers   callbacks run on worker threads, so cases about
//                   time-outs, concurrency and strand order apply
//   SetUpTestSuite / TearDownTestSuite   start and stop what it needs
//   create(threads) a transport with that many callback workers
//   peer()          the server name of the local context

#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <unistd.h>

#include "kx/testing/RedisServer.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/system/ProtectedRun.h"

namespace kx::commtest {

struct MemoryTransport
{
    static constexpr const char* name = "memory";
    static constexpr bool runsOnWorkers = true;
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    static std::shared_ptr<tarvel::commframework::ITransport> create(unsigned threads)
    {
        return tarvel::commframework::createTransporter(tarvel::commframework::Transporters::memory, {}, threads);
    }
    static std::string peer() { return "127.0.0.1"; }
};

struct MemorySynchronousTransport
{
    static constexpr const char* name = "memorySynchronous";
    static constexpr bool runsOnWorkers = false;
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    static std::shared_ptr<tarvel::commframework::ITransport> create(unsigned threads)
    {
        return tarvel::commframework::createTransporter(tarvel::commframework::Transporters::memorySynchronous, {},
                                                        threads);
    }
    static std::string peer() { return "127.0.0.1"; }
};

/// Private framework and persistence servers for one suite, exported to
/// the environment the Redis transport reads.
template <tarvel::commframework::Transporters kind>
struct RedisTransportOf
{
    static constexpr bool runsOnWorkers = true;
    static void SetUpTestSuite() { servers() = std::make_unique<kx::testing::RedisServers>(); }
    static void TearDownTestSuite() { servers().reset(); }
    static std::shared_ptr<tarvel::commframework::ITransport> create(unsigned threads)
    {
        return tarvel::commframework::createTransporter(kind, tarvel::system::protectedRun, threads);
    }
    static std::string peer() { return "127.0.0.1"; }
    static std::unique_ptr<kx::testing::RedisServers>& servers()
    {
        static std::unique_ptr<kx::testing::RedisServers> instance;
        return instance;
    }
};

struct RedisTransport : RedisTransportOf<tarvel::commframework::Transporters::redis>
{
    static constexpr const char* name = "redis";
};

struct RedisReconnectingTransport : RedisTransportOf<tarvel::commframework::Transporters::redisReconnecting>
{
    static constexpr const char* name = "redisReconnecting";
};

using TransportKinds =
    ::testing::Types<MemoryTransport, MemorySynchronousTransport, RedisTransport, RedisReconnectingTransport>;

struct TransportKindNames
{
    template <typename Kind>
    static std::string GetName(int)
    {
        return Kind::name;
    }
};

/// A transport per test, its local context, and node names that no other
/// test (or earlier run on a persistent server) uses.
template <typename Kind>
class TransportTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Kind::SetUpTestSuite(); }
    static void TearDownTestSuite() { Kind::TearDownTestSuite(); }

    void SetUp() override
    {
        transport = Kind::create(4);
        context = transport->createTransportContext(Kind::peer());
    }

    void TearDown() override
    {
        context.reset();
        if (transport) {
            transport->stopAndJoin();
        }
        transport.reset();
    }

    /// A second context of the same server: another component's view.
    std::shared_ptr<tarvel::commframework::TransportContext> otherContext()
    {
        return transport->createTransportContext(Kind::peer());
    }

    /// "<suite>:<test>:<base>:<n>", unique per process and run.
    static std::string unique(const std::string& base)
    {
        static std::atomic<unsigned> counter{0};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string("kxtest:") + info->test_suite_name() + ":" + info->name() + ":" + base + ":" +
               std::to_string(::getpid()) + "." + std::to_string(counter++);
    }

    static constexpr bool onWorkers = Kind::runsOnWorkers;

    std::shared_ptr<tarvel::commframework::ITransport> transport;
    std::shared_ptr<tarvel::commframework::TransportContext> context;
};

} // namespace kx::commtest

/// Skips a case that needs callbacks on worker threads.
#define KX_NEEDS_WORKERS()                                                                 \
    do {                                                                                   \
        if constexpr (!TypeParam::runsOnWorkers) {                                         \
            GTEST_SKIP() << TypeParam::name << " runs every callback on the calling thread"; \
        }                                                                                  \
    } while (0)
