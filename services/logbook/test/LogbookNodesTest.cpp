// The logbook's generated interface classes: the nodes' argument check and
// waiting unpublish on private Redis servers, calls fed to the framework
// node as they arrive from the wire; and the service process read through
// the required classes the other processes use.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <future>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/value.h>

#include "TarvelVop/interface/vtx/logbook/ProvidedConsumerInterface.h"
#include "TarvelVop/interface/vtx/logbook/ProvidedProducerInterface.h"
#include "TarvelVop/interface/vtx/logbook/RequiredConsumerInterface.h"
#include "TarvelVop/interface/vtx/logbook/RequiredProducerInterface.h"
#include "TarvelVop/test/ProvidedCall.h"
#include "kx/testing/ChildProcess.h"
#include "kx/testing/RedisServer.h"
#include "kx/testing/Wait.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/system/ProtectedRun.h"

namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::logbook::Entries;
using tarvel::vop::vtx::logbook::Entry;

// Each call gives a new transport. The users below destroy their interfaces first and then call
// stopAndJoin on it.
std::shared_ptr<tarvel::commframework::ITransport> redisTransport()
{
    return tarvel::commframework::createTransporter(tarvel::commframework::Transporters::redis,
                                                    tarvel::system::protectedRun, 2);
}

/// A stamped entry object as the writers send it.
Json::Value stampedEntry(const std::string& description = "", const std::string& params = "",
                         const std::string& generation = "VTA520")
{
    // The defaults form an entry the schema accepts, so a case spoils one field and leaves the
    // rest valid. Code 7, unit -1 and offset "+0200" come back in the text the add handler
    // records.
    Json::Value entry;
    entry["value"]["type"] = "W";
    entry["value"]["code"] = 7;
    entry["value"]["description"] = description;
    entry["value"]["details"]["unit"] = -1;
    entry["value"]["details"]["device"] = 2;
    entry["value"]["details"]["params"] = params;
    entry["value"]["details"]["generation"] = generation;
    entry["timestamp"]["sinceEpochInNs"] = 11;
    entry["timestamp"]["sinceStartUpInNs"] = 12;
    entry["timestamp"]["localTimeOffset"] = "+0200";
    return entry;
}

Json::Value object(std::initializer_list<std::pair<const char*, Json::Value>> members)
{
    // Starting from objectValue makes an empty list give {} and not null, which the cases without
    // arguments rely on. A key given twice keeps its last value.
    Json::Value value(Json::objectValue);
    for (const auto& [key, member] : members) {
        value[key] = member;
    }
    return value;
}

// Gives each test a fresh transport with one consumer and one producer interface, while the Redis
// servers are shared by the suite. Nothing is published in SetUp: a test publishes the handlers it
// needs and feeds calls to the nodes through call().
class LogbookNodes : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { servers = std::make_unique<kx::testing::RedisServers>(); }
    static void TearDownTestSuite() { servers.reset(); }

    void SetUp() override
    {
        transport = redisTransport();
        consumer =
            std::make_unique<tarvel::vop::vtx::logbook::ProvidedConsumerInterface>(transport, "nodes:customer");
        producer = std::make_unique<tarvel::vop::vtx::logbook::ProvidedProducerInterface>(transport,
                                                                                          "nodes:customerProducer");
    }

    void TearDown() override
    {
        // The interfaces go before the transport is stopped, in the reverse order of SetUp, so
        // their nodes are released while it still runs.
        producer.reset();
        consumer.reset();
        transport->stopAndJoin();
    }

    /// The result value of one call as JSON text, or "refused" (the
    /// reason kept in lastRefusal).
    std::string call(tarvel::zol::GenericProvidedFunctionNode& node, const Json::Value& arguments)
    {
        // std::invalid_argument is what a refused argument throws, and it must be caught before
        // its base std::exception. Another exception gives a "throws: " text, so a failing handler
        // can not pass for a refusal.
        try {
            return tarvel::vop::test::callProvided(node, arguments);
        } catch (const std::invalid_argument& e) {
            lastRefusal = e.what();
            return "refused";
        } catch (const std::exception& e) {
            return std::string("throws: ") + e.what();
        }
    }

    // Static because the suite-wide setup fills it before the first fixture object exists.
    static inline std::unique_ptr<kx::testing::RedisServers> servers;
    std::shared_ptr<tarvel::commframework::ITransport> transport;
    std::unique_ptr<tarvel::vop::vtx::logbook::ProvidedConsumerInterface> consumer;
    std::unique_ptr<tarvel::vop::vtx::logbook::ProvidedProducerInterface> producer;
    std::string lastRefusal;
};

// The argument schema is checked before anything is decoded: a refused call
// reaches no handler, and its reason, which quotes the argument, stays short.
TEST_F(LogbookNodes, ArgumentsOutsideTheSchemaAreRefusedBeforeTheHandler)
{
    std::vector<std::string> handled;
    // The record holds the decoded values, so a row checks the conversion as well as the call:
    // generation "VTA520" arrives as the enum value 1, which gives "add(7,-1,1,+0200)".
    producer->add->publish([&handled](Entry e) {
        handled.push_back("add(" + std::to_string(e.value.code) + "," + std::to_string(e.value.details.unit) + "," +
                          std::to_string(static_cast<int>(e.value.details.generation)) + "," +
                          e.timestamp.localTimeOffset + ")");
    });
    consumer->fetch->publish([&handled](std::int64_t from, std::int64_t until) {
        handled.push_back("fetch(" + std::to_string(from) + "," + std::to_string(until) + ")");
        return Entries{};
    });
    consumer->fetchAll->publish([&handled] {
        handled.push_back("fetchAll");
        return Entries{};
    });
    consumer->clear->publish([&handled] { handled.push_back("clear"); });

    // One call and what must come of it. The outcome is "null" for a handler without result, "[]"
    // for an empty entry list and "refused" when the schema check stops the call.
    struct Case
    {
        std::string what;
        tarvel::zol::GenericProvidedFunctionNode& node;
        Json::Value arguments;
        std::string outcome;
        std::string handled; // empty: no handler call
    };
    // The row with -1 and 4294967296 shows that the node passes 64-bit positions on unchanged. The
    // adapter's handler would narrow the same two to 4294967295 and 0.
    const Case cases[] = {
        {"an entry", *producer->add, object({{"entry", stampedEntry()}}), "null", "add(7,-1,1,+0200)"},
        {"an unknown member", *producer->add, object({{"entry", stampedEntry()}, {"more", 1}}), "refused", ""},
        {"no entry", *producer->add, object({}), "refused", ""},
        {"a description of 257 characters", *producer->add, object({{"entry", stampedEntry(std::string(257, 'd'))}}),
         "refused", ""},
        {"params of 65,536 characters", *producer->add,
         object({{"entry", stampedEntry("", std::string(65536, 'p'))}}), "refused", ""},
        {"an unknown generation", *producer->add, object({{"entry", stampedEntry("", "", "VTx999")}}), "refused", ""},
        {"an entry without its timestamp", *producer->add,
         object({{"entry", object({{"value", stampedEntry()["value"]}})}}), "refused", ""},
        {"positions", *consumer->fetch, object({{"from", 0}, {"until", 9}}), "[]", "fetch(0,9)"},
        {"signed 64-bit positions", *consumer->fetch,
         object({{"from", Json::Int64(-1)}, {"until", Json::Int64(4294967296)}}), "[]", "fetch(-1,4294967296)"},
        {"a text for from", *consumer->fetch, object({{"from", "0"}, {"until", 9}}), "refused", ""},
        {"no until", *consumer->fetch, object({{"from", 0}}), "refused", ""},
        {"no arguments", *consumer->fetchAll, object({}), "[]", "fetchAll"},
        {"an argument to fetchAll", *consumer->fetchAll, object({{"from", 0}}), "refused", ""},
        {"clear", *consumer->clear, object({}), "null", "clear"},
        {"an argument to clear", *consumer->clear, object({{"all", true}}), "refused", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both are shared by all rows, so they are emptied first; otherwise a refused row would
        // still see the handler call of the row before.
        handled.clear();
        lastRefusal.clear();
        EXPECT_EQ(call(c.node, c.arguments), c.outcome);
        if (c.handled.empty()) {
            EXPECT_THAT(handled, ::testing::IsEmpty());
            // The limit is 1024 characters of reason plus the 9 of the cut mark, 1033 in all. It
            // matters for the long arguments, such as the params of 65,536 characters.
            EXPECT_LE(lastRefusal.size(), 1024u + std::string("... (cut)").size());
        } else {
            EXPECT_THAT(handled, ::testing::ElementsAre(c.handled));
        }
    }
}

// unpublish() of ":fetch" returns only after the call running in its
// handler has returned: the service destroys the logbooks right after.
TEST_F(LogbookNodes, UnpublishOfFetchWaitsForTheRunningCall)
{
    // The handler sets entered once it is running, then blocks until the test sets latch. This
    // fixes the order of the two threads without relying on sleeps.
    std::promise<void> entered;
    std::promise<void> latch;
    const std::shared_future<void> released = latch.get_future().share();
    std::atomic<bool> returned{false};
    consumer->fetch->publish([&](std::int64_t, std::int64_t) {
        entered.set_value();
        released.wait();
        // Set as the handler's last step before it returns, so unpublish can see true only if it
        // waited for the handler.
        returned = true;
        return Entries{};
    });

    // The launch::async policy is needed: a deferred call would start only at caller.get(), and
    // entered would never be set.
    auto caller = std::async(std::launch::async,
                             [&] { return call(*consumer->fetch, object({{"from", 0}, {"until", 1}})); });
    ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
    // Reads the flag directly after unpublish returns, in the same thread, so a later return of
    // the handler can not hide an early unpublish.
    auto unpublished = std::async(std::launch::async, [&] {
        consumer->fetch->unpublish();
        return returned.load();
    });
    // The running call holds the shared lock, and unpublish needs it exclusively to drop the
    // handler, so it must still be blocked after 200 ms.
    EXPECT_EQ(unpublished.wait_for(200ms), std::future_status::timeout);
    latch.set_value();
    ASSERT_EQ(unpublished.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(unpublished.get()) << "unpublish returned before the handler";
    // The call that was already running still delivers its result, although the node was withdrawn
    // meanwhile.
    EXPECT_EQ(caller.get(), "[]");
    EXPECT_FALSE(consumer->fetch->published());
    EXPECT_FALSE(consumer->fetch->handler());
}

// The service process, read and written through the required classes of
// the front panel and of the entry writers.
TEST(LogbookProcess, AnUnreadableStoredElementIsSkippedAndTheLibraryLogsItUnderItsOwnTag)
{
    // Declared before the service, so the servers are destroyed after the process that uses them.
    kx::testing::RedisServers servers(true);
    kx::testing::ChildProcess service({kx::testing::ChildProcess::builtProgram("KxVTxLogbook")});
    // The adapter publishes fetchAll after clear and fetch of the same interface, so waiting for
    // this key covers those two as well.
    ASSERT_TRUE(kx::testing::waitUntil(
        [&] { return servers.framework().command("EXISTS logbook:service:fetchAll.published") == "1"; }))
        << service.stderrText();

    auto transport = redisTransport();
    {
        // The inner scope destroys writer and reader before the transport is stopped below.
        tarvel::vop::vtx::logbook::RequiredProducerInterface writer(transport, "logbook:serviceProducer");
        tarvel::vop::vtx::logbook::RequiredConsumerInterface reader(transport, "logbook:service");
        // The callers' function nodes carry the texts the service wrote.
        for (const tarvel::zol::AccessNode* node :
             std::initializer_list<const tarvel::zol::AccessNode*>{writer.add.get(), reader.fetch.get(),
                                                                   reader.fetchAll.get(), reader.clear.get()}) {
            SCOPED_TRACE(node->name());
            EXPECT_EQ(node->metadata(), servers.framework().command("GET " + node->name() + ".meta"));
        }

        // Entry{} leaves the unset members zero or empty. So the device is 0 and no description is
        // sent; the text expected at the end is made from code, device and unit.
        Entry restarted{};
        restarted.value.code = 20;
        restarted.value.details.unit = 1;
        restarted.value.details.generation = tarvel::vop::vtx::enums::Generation::VTx930;
        restarted.timestamp.localTimeOffset = "+0100";
        writer.add->getCall()(restarted);

        // Stored as a writer of another type would have stored it.
        const std::string planted =
            R"({"timestamp": {"localTimeOffset": "+0100", "sinceEpochInNs": 5, "sinceStartUpInNs": 5}, )"
            R"("value": "{\"code\":20,\"description\":\"\",\"details\":{\"device\":0,\"generation\":\"VTx930\",)"
            R"(\"params\":\"\",\"unit\":1},\"type\":\"X\"}"})";
        // The planted "value" is itself JSON text inside a JSON string, hence the escaped quotes,
        // and its type "X" is what the enum conversion rejects. LPUSH replies with the new length
        // of the list: 2 shows that the entry sent through the writer was already stored.
        const auto pushed = kx::testing::runProgram({"redis-cli", "-h", servers.logbook()->address(), "-p",
                                                     std::to_string(servers.logbook()->port()), "LPUSH",
                                                     "lgbService", planted});
        ASSERT_EQ(pushed.out, "2\n") << pushed.err;

        const Entries entries = reader.fetchAll->getCall()();
        // Two elements are stored and one comes back: the unreadable one is left out and does not
        // make the whole fetch fail.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].value.code, 20u);
        EXPECT_EQ(entries[0].value.description, "Device 0, Unit 1: System restarted.");
    }
    transport->stopAndJoin();

    // The output is read only after the process has ended, so it holds everything the service
    // logged.
    service.signal(SIGTERM);
    EXPECT_EQ(service.waitExit(), 0) << service.stderrText();
    const std::string output = service.stdoutText() + service.stderrText();
    // The leading "] " is part of the check. "KxVTxLogbook: No valid conversion" is also the tail
    // of the library's own line, so without the bracket the last expectation would fail on a
    // correct log.
    EXPECT_THAT(output, ::testing::HasSubstr("] libKxVTxLogbook: No valid conversion to enum for value X"));
    EXPECT_THAT(output, ::testing::HasSubstr("] libKxVTxLogbook: Can not convert stored logbook entry: "));
    EXPECT_THAT(output, ::testing::Not(::testing::HasSubstr("] KxVTxLogbook: No valid conversion")));
}

} // namespace
