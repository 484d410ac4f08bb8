#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kx/testing/RedisServer.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/system/ProtectedRun.h"

namespace tarvel::vop::test {

/// Private framework and persistence servers for the suite, and a Redis
/// transport with two callback workers for each test.
class RedisSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { servers = std::make_unique<kx::testing::RedisServers>(); }
    static void TearDownTestSuite() { servers.reset(); }

    void SetUp() override
    {
        transport = commframework::createTransporter(commframework::Transporters::redis, system::protectedRun, 2);
    }

    void TearDown() override
    {
        // SetUp may have thrown before the transport existed (no connection in time).
        if (transport)
            transport->stopAndJoin();
    }

    /// An inline command to the framework server; the reply's text.
    static std::string redis(const std::string& command) { return servers->framework().command(command); }

    static inline std::unique_ptr<kx::testing::RedisServers> servers;
    std::shared_ptr<commframework::ITransport> transport;
};

} // namespace tarvel::vop::test
