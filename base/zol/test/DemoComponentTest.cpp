// The demo component process against private Redis servers, read with
// redis-cli: it publishes its component node, resolves its required
// interface through the alias server, mirrors the peer's value and takes
// every key with it when it stops.

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kx/testing/ChildProcess.h"
#include "kx/testing/RedisServer.h"
#include "kx/testing/Wait.h"
#include "support/AliasTestProvider.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/RequiredNode.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/system/ProtectedRun.h"
#include "tarvel/zol/Component.h"
#include "tarvel/zol/ValueNode.h"

using kx::testing::ChildProcess;
using kx::testing::RedisServers;
using ::testing::HasSubstr;

namespace {

// Metadata for the peer's text node. Its type "string" has to fit the StringConverter of the node
// it is given to.
const std::string stringMeta =
    R"({"accessNodeType": {"type": "string"}, "permissions": {"read": [], "write": []}, "readOnly": true, "store": false})";

// Each test gets its own servers and its own transport into them. The demo runs as a separate
// process, so a test sees it just through its output, its exit code and the keys it leaves on the
// framework server.
class DemoComponent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        servers = std::make_unique<RedisServers>();
        // The servers come first, because a Redis transport needs a server to connect to.
        transport = tarvel::commframework::createTransporter(tarvel::commframework::Transporters::redis,
                                                            tarvel::system::protectedRun, 2);
    }

    void TearDown() override
    {
        // GoogleTest still runs TearDown after a failed SetUp, and then the transport may not have
        // been made yet.
        if (transport) {
            transport->stopAndJoin();
        }
    }

    /// redis-cli's answer on the framework server, without the final line
    /// feed.
    std::string redisCli(std::vector<std::string> arguments)
    {
        // The connection options go in front of the command, so {"GET", "k"} becomes "redis-cli -h
        // <address> -p <port> --raw GET k". With --raw a missing key or an empty list prints as
        // nothing instead of a "(nil)"-like text, which is why tests compare with "".
        arguments.insert(arguments.begin(), {"redis-cli", "-h", servers->framework().address(), "-p",
                                             std::to_string(servers->framework().port()), "--raw"});
        auto result = kx::testing::runProgram(arguments);
        // An EXPECT is needed here, since the ASSERT macros do not compile in a function that
        // returns a value.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        if (!result.out.empty() && result.out.back() == '\n') {
            result.out.pop_back();
        }
        return result.out;
    }

    // Declared before the transport and therefore destroyed after it, so the servers outlive the
    // connections made to them.
    std::unique_ptr<RedisServers> servers;
    std::shared_ptr<tarvel::commframework::ITransport> transport;
};

} // namespace

TEST_F(DemoComponent, RunsAsANamedComponentWithAResolvedPeerAndLeavesNothingBehind)
{
    const auto context = transport->createTransportContext("127.0.0.1");
    // The alias server and the peer live in the test process and must be there before the demo
    // starts, because the demo resolves its interface while starting.
    kx::commtest::AliasTestProvider aliasServer(context, {{"peerAlias:data", "realPeer:data"}}, {});
    tarvel::zol::ProvidedReadOnlyValueNode<tarvel::zol::StringConverter> peerText(context, "realPeer:data:text",
                                                                                  stringMeta, false);
    // Written ahead of the start, so the first value the demo can mirror is already "hello".
    peerText.write("hello");

    // The binding names the alias, not the real peer. The demo reaches realPeer:data just by
    // asking the alias server.
    ChildProcess demo({ChildProcess::builtProgram("ZolDemoComponent"), "--cname", "demo", "--bindings",
                       "peer=peerAlias:data"});
    // Polled, since the child starts at its own pace. It is an ASSERT because the remaining checks
    // mean nothing without a running component.
    ASSERT_TRUE(kx::testing::waitUntil([&] { return redisCli({"GET", "demo:component:master"}) == "true"; }))
        << demo.stderrText();
    // Two checks of one key: this one ties the published metadata to the library's constant, the
    // next one pins the exact text, so a changed constant is noticed too.
    EXPECT_EQ(redisCli({"GET", "demo:component:master.meta"}),
              tarvel::zol::ProvidedComponentInterface::masterMetadata);
    EXPECT_EQ(redisCli({"GET", "demo:component:master.meta"}),
              R"({"accessNodeType": {"type": "boolean"}, "permissions": {"read": [], "write": []}, )"
              R"("readOnly": true, "store": false})");

    // The required interface was resolved by the alias server and mirrors
    // the peer's node, now and on every change.
    EXPECT_TRUE(demo.waitForOutput("initial interface alias: peerAlias:data -> realPeer:data"));
    EXPECT_GE(aliasServer.calls(), 1U);
    // Values are stored as JSON text, so the string comes back with its quotes.
    EXPECT_TRUE(kx::testing::waitUntil([&] { return redisCli({"GET", "demo:status:echo"}) == R"("hello")"; }));
    peerText.write("world");
    EXPECT_TRUE(kx::testing::waitUntil([&] { return redisCli({"GET", "demo:status:echo"}) == R"("world")"; }))
        << demo.stderrText();

    // Another component writes the writable node; the demo's logic keeps it.
    EXPECT_EQ(redisCli({"GET", "demo:status:setting"}), "42");
    tarvel::commframework::RequiredNode setting(context, "demo:status:setting", "{}");
    // A RequiredNode takes the raw text, here the JSON number 7 in place of the 42 read above.
    setting.write("7");
    // The node is read again after the demo has reported the peer's value, and must still hold 7,
    // not 42.
    EXPECT_TRUE(demo.waitForOutput("peer says world"));
    EXPECT_EQ(redisCli({"GET", "demo:status:setting"}), "7");

    demo.signal(SIGTERM);
    EXPECT_EQ(demo.waitExit(), 0) << demo.stderrText();
    // The pattern covers the component node, its metadata and the status nodes. The peer's keys
    // start with realPeer and do not match.
    EXPECT_EQ(redisCli({"KEYS", "demo:*"}), "");
}

// Without --bindings the required interface "peer" has no target. The process has to end by
// itself, as no signal is sent, and must leave no keys.
TEST_F(DemoComponent, AMissingBindingEndsTheProcessWithOne)
{
    const auto result = kx::testing::runProgram({ChildProcess::builtProgram("ZolDemoComponent"), "--cname", "demo"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr("Caught system exception '"));
    EXPECT_THAT(result.err, HasSubstr("binding not found for interface 'peer'"));
    EXPECT_EQ(redisCli({"KEYS", "demo:*"}), "");
}
