// The framework's small parts on their own: exceptions, subscription
// handles and guards, the creation trigger and deletion filter, callback
// protection and the wire texts.

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/value.h>

#include "CallbackProtection.h"
#include "support/Helpers.h"
#include "support/Recorder.h"
#include "support/SpyClient.h"
#include "tarvel/commframework/CallbackTrigger.h"
#include "tarvel/commframework/DataNode.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/commframework/WireFormat.h"
#include "tarvel/system/IOService.h"
#include "tarvel/system/JsonUtility.h"
#include "tarvel/system/ProtectedRun.h"
#include "tarvel/system/test/LoggingFixture.h"

using namespace tarvel::commframework;
using kx::commtest::messageOf;
using kx::commtest::Recorder;
using kx::commtest::SpyClient;
using tarvel::system::test::LoggingFixture;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Texts = std::vector<std::string>;

// --- exceptions ------------------------------------------------------------

TEST(FrameworkExceptions, CarryTheirMessageAsErrorInformation)
{
    // Caught through the base type, so this also shows that SetException derives from
    // CommunicationException.
    try {
        TARVEL_THROW(SetException, "Function call 'a:b:c' not provided");
    } catch (const CommunicationException& e) {
        EXPECT_EQ(tarvel::system::extractErrorMessage(e), "Function call 'a:b:c' not provided");
    }
    EXPECT_EQ(messageOf<tarvel::system::Exception>([] { TARVEL_THROW(GetException, "get"); }), "get");

    // Ours is not the system's time-out.
    bool caughtAsSystemTimeout = false;
    // The handler for the system's type is the one nearest to the throw. If the framework's
    // TimeoutException derived from that type, the inner handler would take it and set the flag;
    // instead it passes on to the outer one.
    try {
        try {
            TARVEL_THROW(TimeoutException, "timeout elapsed for node n");
        } catch (const tarvel::system::TimeoutException&) {
            caughtAsSystemTimeout = true;
        }
    } catch (const TimeoutException&) {
    }
    EXPECT_FALSE(caughtAsSystemTimeout);
}

TEST(FrameworkExceptions, WhatIsTheGenericText)
{
    const std::vector<std::function<void()>> throwers = {
        [] { TARVEL_THROW(CommunicationException, "a"); }, [] { TARVEL_THROW(SetException, "b"); },
        [] { TARVEL_THROW(GetException, "c"); },           [] { TARVEL_THROW(TimeoutException, "d"); },
        [] { TARVEL_THROW(UnsubscribeException, "e"); },
    };
    for (const auto& thrower : throwers) {
        // what() says nothing about the cause, so code that logs such an exception has to call
        // extractErrorMessage().
        EXPECT_EQ(messageOf<std::exception>(thrower), std::exception().what());
    }
}

// --- handles and guards ----------------------------------------------------

TEST(SubscriptionHandle, OrdersByIdAndEqualsByIdAndKey)
{
    // With equal numbers and different keys neither handle is less than the other, so an ordered
    // map takes them for the same key although == tells them apart. Numbers must therefore be
    // unique within a table keyed by handles.
    const SubscriptionHandle a(1, "x");
    const SubscriptionHandle b(1, "y");
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a < SubscriptionHandle(2, "a"));
    EXPECT_TRUE(a == SubscriptionHandle(1, "x"));
    std::ostringstream text;
    text << SubscriptionHandle(1, "comp:iface:node");
    EXPECT_EQ(text.str(), "{comp:iface:node, 1}");
}

TEST(SubscriptionGuard, UnsubscribesItsOwnHandlesThenTheTransferredOnes)
{
    auto client = std::make_shared<SpyClient>();
    auto receiving = std::make_unique<SubscriptionGuard>(client, SubscriptionHandle(1, "a"));
    receiving->addSubscriptionHandle(SubscriptionHandle(2, "b"));
    auto giving = std::make_unique<SubscriptionGuard>(client, SubscriptionHandle(3, "c"));
    giving->addSubscriptionHandle(SubscriptionHandle(4, "d"));
    tarvel::system::signals::signal<void> lost;
    int lostCalls = 0;
    giving->addRelatedConnection(lost.connect([&] { ++lostCalls; }));

    // Moves the handles and the related connection over. Destroying the giving guard afterwards
    // unsubscribes nothing, and the slot still answers the signal.
    receiving->transferSubscriptions(*giving);
    giving.reset();
    EXPECT_TRUE(client->unsubscribed.empty());
    lost();
    EXPECT_EQ(lostCalls, 1);

    // The receiving guard releases its own handles "a" and "b" first, then "c" and "d". It also
    // cuts the transferred connection, so the next signal leaves the count at 1.
    receiving.reset();
    EXPECT_EQ(client->unsubscribed, (Texts{"a", "b", "c", "d"}));
    lost();
    EXPECT_EQ(lostCalls, 1);
}

TEST(SubscriptionGuard, ReleaseNeverThrows)
{
    LoggingFixture log;
    auto client = std::make_shared<SpyClient>();
    client->failUnsubscribe = true;
    {
        SubscriptionGuard guard(client, SubscriptionHandle(1, "a"));
        guard.addSubscriptionHandle(SubscriptionHandle(2, "b"));
    }
    // Each handle is still tried.
    EXPECT_EQ(client->unsubscribed, (Texts{"a", "b"}));
    // The logged texts are matched to the letter, so a change of their wording has to be made here
    // too.
    EXPECT_THAT(log.output(), HasSubstr("ignorring exception while un-subscribing: a - "));
    EXPECT_THAT(log.output(), HasSubstr("Unsubscribing to channel 'b' failed"));

    log.reset();
    {
        SubscriptionGuard orphan(client, SubscriptionHandle(3, "c"));
        orphan.addSubscriptionHandle(SubscriptionHandle(4, "d"));
        // Drops the last owner while the guard still exists. The guard does not keep the client
        // alive, and on its release at the end of the block it finds the client gone.
        client.reset();
    }
    const std::string gone = "trying to un-subscribe, but the transport is destructed already. That's fine";
    const std::string output = log.output();
    const auto first = output.find(gone);
    ASSERT_NE(first, std::string::npos);
    // The message must appear twice, once for each handle, so the second search starts just behind
    // the first hit.
    EXPECT_NE(output.find(gone, first + 1), std::string::npos);
}

// --- creation trigger and deletion filter ----------------------------------

TEST(CallbackTrigger, ReportsEachAppearanceOnce)
{
    struct Step
    {
        const char* what;
        std::function<void(CallbackTrigger&)> step;
        int callsAfter;
    };
    // All steps work on this one trigger, so their order matters and callsAfter is a running
    // total.
    int calls = 0;
    CallbackTrigger trigger([&] { ++calls; });
    // The callback runs when the state turns from unset to set with notification asked for. The
    // first step sets the state silently, so the second finds no change. After the reset, setting
    // fires once (1) and repeating it does nothing. Going to false does not fire even with notify,
    // but it lets the last step fire again (2).
    const Step steps[] = {
        {"set without notify arms silently", [](CallbackTrigger& t) { t.set(false); }, 0},
        {"set while armed", [](CallbackTrigger& t) { t.set(true); }, 0},
        {"reset", [](CallbackTrigger& t) { t.reset(); }, 0},
        {"set after reset", [](CallbackTrigger& t) { t.set(true); }, 1},
        {"set again", [](CallbackTrigger& t) { t.set(true); }, 1},
        {"false, notify", [](CallbackTrigger& t) { t.updateState(false, true); }, 1},
        {"set after false", [](CallbackTrigger& t) { t.set(true); }, 2},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step(trigger);
        EXPECT_EQ(calls, s.callsAfter);
    }
    CallbackTrigger empty(nullptr);
    // An empty function is accepted at construction; the exception comes only when the trigger
    // fires.
    EXPECT_THROW(empty.set(true), std::bad_function_call);
}

TEST(DataNode, DeletionMeansDelExpiredOrALostConnection)
{
    auto client = std::make_shared<SpyClient>();
    auto service = std::make_shared<tarvel::system::IOService>(0, [](std::function<void()> f) { f(); });
    // The context's job function runs each job in place, so the counts below can be checked
    // without waiting.
    auto context = std::make_shared<TransportContext>(client, nullptr, service,
                                                      [](std::function<void()> job) { job(); });
    DataNode node(context, "n", true);
    Recorder deletions;
    auto guard = node.subscribeDeletion(deletions.event("gone"));
    // Only "del" and "expired" report that the key is gone. "expire" merely gives it a time to
    // live, and "set" and "hset" write it, so five events make two deletions.
    for (const char* event : {"set", "expire", "del", "hset", "expired"}) {
        client->deliver("events of n", event);
    }
    EXPECT_EQ(deletions.size(), 2U);
    // A lost connection counts as a deletion as well, which makes three.
    client->connectionLost();
    EXPECT_EQ(deletions.size(), 3U);

    // Releasing the guard ends both sources, the event channel and the lost connection signal, so
    // the count stays at three.
    guard.reset();
    EXPECT_EQ(client->unsubscribed, (Texts{"events of n"}));
    client->connectionLost();
    EXPECT_EQ(deletions.size(), 3U);
}

// --- callback protection ---------------------------------------------------

TEST(LogRateLimiter, LetsABurstThroughPerWindowAndCountsTheRest)
{
    auto now = std::chrono::steady_clock::time_point();
    // The clock reads the local variable by reference, so the test moves time by changing now
    // instead of sleeping.
    detail::LogRateLimiter limiter(2, std::chrono::seconds(10), [&] { return now; });
    std::vector<std::pair<bool, std::size_t>> decisions;
    auto next = [&] {
        const auto d = limiter.next();
        decisions.emplace_back(d.log, d.suppressedBefore);
    };
    next();
    next();
    next();
    next();
    now += std::chrono::seconds(9);
    next();
    now += std::chrono::seconds(1);
    next();
    next();
    next();
    // At 0 s the first two of four calls pass. At 9 s the window is still open, so a third call is
    // suppressed. At 10 s a new window begins: its first call passes and reports the 3 suppressed
    // ones, the second passes with 0, and the third is over the limit again.
    EXPECT_EQ(decisions, (std::vector<std::pair<bool, std::size_t>>{
                             {true, 0}, {true, 0}, {false, 0}, {false, 0}, {false, 0}, {true, 3}, {true, 0}, {false, 0}}));
}

TEST(RunProtected, LogsAndSwallowsEverythingButALostConnection)
{
    // The burst of 100 is far above the seven failures, so none of their messages is held back by
    // the limiter.
    detail::LogRateLimiter limiter(100, std::chrono::seconds(10));
    LoggingFixture log;
    const std::vector<std::function<void()>> failures = {
        [] { throw std::runtime_error("plain failure"); },
        [] { TARVEL_THROW(SetException, "Set exception from node: n"); },
        [] { TARVEL_THROW(GetException, "Get exception from node 'n' msg: map::at"); },
        [] { TARVEL_THROW(TimeoutException, "timeout elapsed for node n"); },
        [] { TARVEL_THROW(UnsubscribeException, "Unsubscribing to channel 'n' failed"); },
        [] { TARVEL_THROW(tarvel::system::LogicError, "logic"); },
        [] { throw 42; },
    };
    for (const auto& failure : failures) {
        EXPECT_NO_THROW(detail::runProtected("call of", "n", failure, limiter));
    }
    const std::string output = log.output();
    // The last text belongs to the thrown 42, which carries no message of its own.
    for (const char* reason : {"plain failure", "Set exception from node: n", "Get exception from node 'n' msg: map::at", "timeout elapsed for node n",
                               "Unsubscribing to channel 'n' failed", "logic",
                               "an exception not derived from std::exception"}) {
        EXPECT_THAT(output, HasSubstr(std::string("call of 'n' failed, dropped: ") + reason));
    }
    // The local connection is gone for good: the worker's protection must
    // see it and end the process.
    EXPECT_THROW(detail::runProtected(
                     "call of", "n", [] { TARVEL_THROW(CommunicationException, "connection to DB failed"); }, limiter),
                 CommunicationException);
}

TEST(RunProtected, FloodIsLoggedRateLimited)
{
    // The one-hour window does not end during the loop, so of the 50 failures only the burst of 3
    // is logged.
    detail::LogRateLimiter limiter(3, std::chrono::hours(1));
    LoggingFixture log;
    for (int i = 0; i < 50; ++i) {
        detail::runProtected("message on", "n", [] { throw std::runtime_error("bad"); }, limiter);
    }
    const std::string output = log.output();
    std::size_t lines = 0;
    // Counts the log lines by their common text, continuing one character behind each hit.
    for (auto pos = output.find("failed, dropped"); pos != std::string::npos;
         pos = output.find("failed, dropped", pos + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 3U);
}

// --- wire texts --------------------------------------------------------------

TEST(WireFormat, CompanionKeysAndCallIdentifiers)
{
    EXPECT_EQ(wire::metaKey("c:i:n"), "c:i:n.meta");
    EXPECT_EQ(wire::publishedKey("c:i:n"), "c:i:n.published");
    EXPECT_EQ(wire::writeRequestKey("c:i:n"), "c:i:n.writeRequest");
    const std::string first = wire::newCallId("aliases:operation:get");
    EXPECT_THAT(first, StartsWith("aliases:operation:get_"));
    // Something must follow the underscore, but its form is left open.
    EXPECT_GT(first.size(), std::string("aliases:operation:get_").size());
}

TEST(WireFormat, EnvelopesAreTheUtilitysCompactObjects)
{
    struct Case
    {
        PubSubMessage message;
        std::string text;
    };
    // Members come out sorted by name, so "origin" stands before "payload" and "a" before "b".
    // Spaces and comments in the payload do not survive, since it is parsed and written again.
    const Case cases[] = {
        {{"5", "x"}, R"({"origin":"x","payload":5})"},
        {{R"({ "b" : 1, "a" : "t" })", "id_1"}, R"({"origin":"id_1","payload":{"a":"t","b":1}})"},
        {{"null", ""}, R"({"origin":"","payload":null})"},
        {{R"(/* note */ [true])", "o"}, R"({"origin":"o","payload":[true]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.payload);
        EXPECT_EQ(wire::envelope(c.message), c.text);
        const PubSubMessage back = wire::unwrapEnvelope(c.text);
        EXPECT_EQ(back.origin, c.message.origin);
        // The payload comes back in compact form rather than as the text that was put in, so the
        // expected value is parsed and rewritten too: 5 stays 5, but the object with "b" first
        // returns with "a" first.
        EXPECT_EQ(back.payload, tarvel::system::JsonUtility::toJsonString(wire::parseJson(c.message.payload)));
    }
    // Both members are optional on reading: a missing origin gives an empty text and a missing
    // payload gives null.
    EXPECT_EQ(wire::unwrapEnvelope(R"({"payload":1})").origin, "");
    EXPECT_EQ(wire::unwrapEnvelope(R"({"origin":"x"})").payload, "null");
}

TEST(WireFormat, TextsThatAreNoEnvelopeAreRefused)
{
    struct Case
    {
        std::string text;
        std::string message;
    };
    // The cases cover JSON that is no object, an origin of the wrong type, and text that does not
    // parse as a whole, which includes trailing text and an empty message. The parser's own detail
    // follows "not JSON text: ", so only the start is compared.
    const Case cases[] = {
        {"5", "enveloped message is not a JSON object"},
        {R"(["payload",1])", "enveloped message is not a JSON object"},
        {R"({"payload":1,"origin":7})", "origin of enveloped message is not a string"},
        {R"({"payload":)", "not JSON text: "},
        {R"({"payload":1} trailing)", "not JSON text: "},
        {"", "not JSON text: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THAT(messageOf<std::invalid_argument>([&] { wire::unwrapEnvelope(c.text); }), StartsWith(c.message));
    }
    // The sending side refuses as well: a bare abc is no JSON, and a string payload needs its
    // quotes.
    EXPECT_THAT(messageOf<std::invalid_argument>([] { wire::envelope({"abc", "x"}); }), StartsWith("not JSON text: "));
}

TEST(WireFormat, CallRequestAndResult)
{
    Json::Value args(Json::objectValue);
    args["unresolved"] = "comp@unit.1";
    const std::string request = wire::callRequest("aliases:operation:get_17", args);
    EXPECT_EQ(request, R"({"args":{"unresolved":"comp@unit.1"},"callID":"aliases:operation:get_17"})");
    const wire::CallRequest parsed = wire::parseCallRequest(request);
    EXPECT_EQ(parsed.callId, "aliases:operation:get_17");
    EXPECT_EQ(parsed.args, args);
    // The arguments are optional; without them the request parses and args is null.
    EXPECT_TRUE(wire::parseCallRequest(R"({"callID":"n_1"})").args.isNull());

    const std::string result = wire::callResultObject("n_1", Json::Value("compA"));
    // Results spell the member "callId" while requests spell it "callID". Both spellings are part
    // of the wire texts, so neither can be changed on one side alone.
    EXPECT_EQ(result, R"({"callId":"n_1","val":"compA"})");
    const wire::CallResult onWire = wire::resultOnWire(result);
    // The call ID becomes the channel and only the value is sent on it, written as JSON, so a
    // string keeps its quotes.
    EXPECT_EQ(onWire.channel, "n_1");
    EXPECT_EQ(onWire.text, R"("compA")");
    // A null result is still sent, as the text null.
    EXPECT_EQ(wire::resultOnWire(wire::callResultObject("n_2", Json::Value())).text, "null");
}

TEST(WireFormat, RequestsAndResultsWithoutACallAreRefused)
{
    // Each text fails for its own reason: no JSON, no object, no call ID, a call ID that is a
    // number, and an empty call ID.
    for (const char* text : {"x", "5", R"({"args":1})", R"({"callID":5})", R"({"callID":""})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(wire::parseCallRequest(text), std::invalid_argument);
    }
    // A result needs a call ID that is a string, because that names the channel it goes out on.
    for (const char* text : {"x", R"({"val":1})", R"({"callId":1,"val":1})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(wire::resultOnWire(text), std::invalid_argument);
    }
}
