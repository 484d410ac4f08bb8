// KxVTxLogbook as a process against three private Redis servers, called by
// an independent Python peer that speaks the wire protocol itself.

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kx/testing/ChildProcess.h"
#include "kx/testing/RedisServer.h"
#include "kx/testing/Wait.h"

namespace {

using kx::testing::ChildProcess;
using kx::testing::RedisServers;

// The schemas of the entry types, written out as peers compare them.
const std::string logbookEntrySchema =
    R"({ "type": "object","properties" : {"type": {"enum" : ["I", "W", "E"]}, )"
    R"("code": {"minimum": 0, "multipleOf": 1, "type": "number"}, )"
    R"("description": {"maxLength": 256, "type": "string"}, )"
    R"("details": { "type": "object","properties" : {"unit": {"multipleOf": 1, "type": "number"}, )"
    R"("device": {"multipleOf": 1, "type": "number"}, "params": {"maxLength": 65535, "type": "string"}, )"
    R"("generation": {"enum" : ["Unknown", "VTA520", "VTx930"]}},"required": ["unit", "device", "params", )"
    R"("generation"], "maxProperties" : 4}},"required": ["type", "code", "description", "details"], )"
    R"("maxProperties" : 4})";
// The golden test compares these texts as plain strings, so blanks and member order count:
// "properties" has a blank before its colon and "required" has none.
const std::string timestampSchema =
    R"({ "type": "object","properties" : {"sinceEpochInNs": {"minimum": 0, "multipleOf": 1, "type": "number"}, )"
    R"("sinceStartUpInNs": {"minimum": 0, "multipleOf": 1, "type": "number"}, )"
    R"("localTimeOffset": {"maxLength": 256, "type": "string"}},"required": ["sinceEpochInNs", )"
    R"("sinceStartUpInNs", "localTimeOffset"], "maxProperties" : 3})";
// Joined from the two schemas above. Strings at namespace scope in one file are initialized in the
// order they are defined, so this one must stay below its parts, and entriesSchema and
// goldenMetadata below it.
const std::string entrySchema = R"({ "type": "object","properties" : {"value": )" + logbookEntrySchema +
                                R"(, "timestamp": )" + timestampSchema +
                                R"(},"required": ["value", "timestamp"], "maxProperties" : 2})";
const std::string entriesSchema = R"({"type": "array","items": )" + entrySchema + "}";
const std::string noArguments = R"({"type": "object", "properties": {}, "additionalProperties": false})";

// Pairs of a node name without its component prefix and the complete text expected under its
// ".meta" key. With the component "logbook", ":customer:fetch" is read from
// "logbook:customer:fetch.meta".
const std::vector<std::pair<std::string, std::string>> goldenMetadata = {
    {":customer:updated", R"({"accessNodeType": {"type": "boolean"}, "permissions": {"read": ["reader"], )"
                          R"("write": []}, "readOnly": true, "store": false})"},
    {":customer:fetch",
     R"({"permissions" : {"read": ["reader"], "write": ["reader"]}, "functionNodeType": {"argumentType": )"
     R"({ "type": "object","properties" : {"from": {"multipleOf": 1, "type": "number"}, "until": )"
     R"({"multipleOf": 1, "type": "number"}},"required": ["from", "until"], "maxProperties" : 2},"resultType": )" +
         entriesSchema + R"(}, "timeoutInMs" : 10000 })"},
    {":customer:fetchAll", R"({"permissions" : {"read": ["reader"], "write": ["reader"]}, )"
                           R"("functionNodeType": {"argumentType": )" +
                               noArguments + R"(,"resultType": )" + entriesSchema + R"(}, "timeoutInMs" : 10000 })"},
    {":customer:clear", R"({"permissions" : {"read": ["operator"], "write": ["operator"]}, )"
                        R"("functionNodeType": {"argumentType": )" +
                            noArguments + R"(,"resultType": {"type": "null"}}, "timeoutInMs" : 5000 })"},
    {":customerProducer:add",
     R"({"permissions" : {"read": ["reader"], "write": []}, "functionNodeType": {"argumentType": )"
     R"({ "type": "object","properties" : {"entry": )" +
         entrySchema +
         R"(},"required": ["entry"], "maxProperties" : 1},"resultType": {"type": "null"}}, "timeoutInMs" : 5000 })"},
    {":conf:useBrowserTimezone", R"({"accessNodeType": {"type": "boolean"}, "permissions": {"read": ["reader"], )"
                                 R"("write": ["reader"]}, "readOnly": false, "store": true})"},
};

// googletest builds a new fixture for every test, so no key left by one test is seen by the next.
// The processes are locals of the test bodies and are therefore destroyed before the servers
// member.
class LogbookService : public ::testing::Test
{
protected:
    void SetUp() override { servers = std::make_unique<RedisServers>(true); }

    // Returns without waiting for the service to come up, so a test has to call waitPublished
    // before it relies on any node.
    std::unique_ptr<ChildProcess> start(std::vector<std::string> options = {})
    {
        std::vector<std::string> argv{ChildProcess::builtProgram("KxVTxLogbook")};
        argv.insert(argv.end(), options.begin(), options.end());
        return std::make_unique<ChildProcess>(argv);
    }

    // redis-cli's raw answer on the framework server, without the last
    // line feed.
    std::string cli(std::vector<std::string> args)
    {
        // Callers pass only the Redis command: {"GET", "x"} becomes redis-cli -h address -p port
        // --raw GET x.
        args.insert(args.begin(), {"redis-cli", "-h", servers->framework().address(), "-p",
                                   std::to_string(servers->framework().port()), "--raw"});
        auto result = kx::testing::runProgram(args);
        // An ASSERT cannot be used in a function that returns a value, so a failed run is recorded
        // here and the output is returned all the same.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Removes one line feed at most. A KEYS that matches nothing thus gives "", whether
        // redis-cli prints an empty line or nothing.
        if (!result.out.empty() && result.out.back() == '\n') {
            result.out.pop_back();
        }
        return result.out;
    }

    // One key stands for the service being up. Each poll goes through cli, so a redis-cli run that
    // fails while waiting fails the test even if a later poll succeeds.
    bool waitPublished(const std::string& component)
    {
        return kx::testing::waitUntil(
            [&] { return cli({"EXISTS", component + ":serviceProducer:add.published"}) == "1"; });
    }

    // Blocks until the script has ended, which suits scenarios that finish by themselves. The
    // script takes its arguments by position: address, port, component, scenario.
    kx::testing::RunResult peer(const std::string& component, const std::string& scenario)
    {
        return kx::testing::runProgram({kx::testing::ChildProcess::python(), std::string(KX_PEER_SCRIPT),
                                        servers->framework().address(), std::to_string(servers->framework().port()),
                                        component, scenario});
    }

    std::unique_ptr<RedisServers> servers;
};

TEST_F(LogbookService, ServesBothLogbooksToAnIndependentPeer)
{
    auto service = start();
    ASSERT_TRUE(waitPublished("logbook")) << service->stderrText();

    const auto result = peer("logbook", "calls");
    // EXPECT instead of ASSERT, so that a failing peer still lets the test go on to stop the
    // service and check its exit code.
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err << service->stderrText();
    // The exit code alone is not enough: a script that ended early with 0 but never printed OK
    // fails here.
    EXPECT_NE(result.out.find("OK"), std::string::npos) << result.out;

    service->signal(SIGTERM);
    EXPECT_EQ(service->waitExit(), 0) << service->stderrText();
}

TEST_F(LogbookService, PublishesTheGoldenMetadata)
{
    auto service = start();
    ASSERT_TRUE(waitPublished("logbook")) << service->stderrText();
    for (const auto& [node, metadata] : goldenMetadata) {
        // All nodes share the one comparison below, so the trace is what names the failing node in
        // the output.
        SCOPED_TRACE(node);
        EXPECT_EQ(cli({"GET", "logbook" + node + ".meta"}), metadata);
    }
    // The service side carries the same texts as the customer side.
    for (const std::string node : {":updated", ":fetch", ":fetchAll", ":clear"}) {
        SCOPED_TRACE(node);
        // cli gives "" for a missing key, so two missing texts would compare equal. The loop above
        // rules that out by checking the customer side against the table first.
        EXPECT_EQ(cli({"GET", "logbook:service" + node + ".meta"}), cli({"GET", "logbook:customer" + node + ".meta"}));
    }
    // Compared outside the loop because "Producer" sits before the node name, where the
    // "logbook:service" + node pattern does not fit.
    EXPECT_EQ(cli({"GET", "logbook:serviceProducer:add.meta"}), cli({"GET", "logbook:customerProducer:add.meta"}));
    service->signal(SIGTERM);
    EXPECT_EQ(service->waitExit(), 0) << service->stderrText();
}

TEST_F(LogbookService, AnotherComponentNamePrefixesEveryNameAndStopLeavesNoCallableNode)
{
    auto service = start({"--cname", "other"});
    ASSERT_TRUE(waitPublished("other")) << service->stderrText();
    for (const std::string node : {":customer:fetch", ":customer:fetchAll", ":customer:clear", ":service:fetch",
                                   ":service:fetchAll", ":service:clear", ":customerProducer:add",
                                   ":serviceProducer:add"}) {
        SCOPED_TRACE(node);
        EXPECT_EQ(cli({"EXISTS", "other" + node + ".published"}), "1");
    }
    // No name may keep the default prefix. cli asks the framework server only, so keys on the
    // logbook server play no part here.
    EXPECT_EQ(cli({"KEYS", "logbook*"}), "");
    // A ".published" key shows only that a node was announced; this call shows that it also
    // answers under the other name.
    const auto result = peer("other", "fetchall");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;

    service->signal(SIGTERM);
    EXPECT_EQ(service->waitExit(), 0) << service->stderrText();
    // Looks at the ".published" marks only; whether other keys, such as ".meta", outlive the
    // process is not checked.
    EXPECT_EQ(cli({"KEYS", "other*.published"}), "");
}

TEST_F(LogbookService, StopsCleanlyWhileCallsArrive)
{
    auto service = start();
    ASSERT_TRUE(waitPublished("logbook")) << service->stderrText();
    // Started as a child of its own, since peer() would return only after the script's end and the
    // service has to be stopped while the calls are running.
    ChildProcess hammer({ChildProcess::python(), KX_PEER_SCRIPT, servers->framework().address(),
                         std::to_string(servers->framework().port()), "logbook", "hammer"});
    auto& logbookServer = *servers->logbook();
    // Counts the entries in the list on the logbook server, which cli cannot reach. atoi turns
    // "23\n" into 23 and text without a leading number into 0, so an unusable answer just keeps
    // the wait going.
    const auto stored = [&] {
        const auto result = kx::testing::runProgram({"redis-cli", "-h", logbookServer.address(), "-p",
                                                     std::to_string(logbookServer.port()), "LLEN", "lgbService"});
        return std::atoi(result.out.c_str());
    };
    // Twenty stored entries show that calls are getting through before the stop. Without this wait
    // the signal could arrive before the first call, and the test would exercise an idle stop.
    ASSERT_TRUE(kx::testing::waitUntil([&] { return stored() >= 20; })) << hammer.stdoutText();

    service->signal(SIGTERM);
    EXPECT_EQ(service->waitExit(), 0) << service->stderrText();
    // The peer has to cope with the service going away under it and still end with 0.
    EXPECT_EQ(hammer.waitExit(), 0) << hammer.stdoutText() << hammer.stderrText();
    EXPECT_EQ(cli({"KEYS", "logbook*.published"}), "");
}

TEST_F(LogbookService, WithoutItsRedisServersTheProcessEndsWithOne)
{
    // Stopped before the service starts, so the process meets the missing server during start-up
    // and not in the middle of its work.
    servers->framework().stop();
    auto service = start();
    // No signal is sent: the process has to give up by itself, with exit code 1.
    EXPECT_EQ(service->waitExit(), 1) << service->stderrText();
    // Both streams are joined because the test does not care which of them carries the message.
    const std::string output = service->stdoutText() + service->stderrText();
    EXPECT_NE(output.find("are the both redis servers running ?"), std::string::npos) << output;
}

} // namespace
