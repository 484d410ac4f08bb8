// Function nodes, calls and the call exchange, on every transport kind.

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/value.h>

#include "kx/testing/Wait.h"
#include "support/Helpers.h"
#include "support/Recorder.h"
#include "support/TransportKinds.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/ProvidedFunctionNode.h"
#include "tarvel/commframework/RequiredFunctionNode.h"
#include "tarvel/commframework/SubscriptionGuard.h"

using namespace tarvel::commframework;
using kx::commtest::Latch;
using kx::commtest::since;
using kx::commtest::messageOf;
using kx::commtest::processUnharmed;
using kx::commtest::rawSubscribe;
using kx::commtest::Recorder;
using kx::commtest::TransportKindNames;
using kx::commtest::TransportKinds;
using kx::testing::waitUntil;
using ::testing::EndsWith;
using ::testing::StartsWith;
using Texts = std::vector<std::string>;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Pairs a providing and a requiring function node of the same name and checks what passes between
// them, on each transport kind in the typed list. A call publishes a request text under the
// function's name, the provider's handler runs, and the result comes back on a channel named by
// the request's call identifier. Several tests subscribe raw to the function name, cut that
// identifier out with callIdOf and publish to the result channel themselves; a return of 0 means
// nobody listens there any more. Tests whose handler blocks need real workers, because the test
// thread is the one that lets the handler go on.
const std::string integerMeta =
    R"({"functionNodeType":{"argumentType":{"type":"integer"},"resultType":{"type":"integer"}}})";

// Takes its argument by non-const reference because that is the handler signature publish() is
// given in these tests. asInt() throws on a value that cannot be converted, such as an object. An
// argument of 21 gives 42.
Json::Value doubled(Json::Value& args)
{
    return Json::Value(args.asInt() * 2);
}

/// The call identifier inside a request text {"args":...,"callID":"<id>"}.
std::string callIdOf(const std::string& request)
{
    // The marker includes the opening quote of the value, so begin lands on the identifier's first
    // character. In {"args":21,"callID":"double_7"} the marker is found at 11 and is 10 long, so
    // begin is 21, the closing quote is at 29 and substr takes 8 characters. The request must
    // carry a string callID without quotes inside it.
    const std::string marker = R"("callID":")";
    const auto begin = request.find(marker) + marker.size();
    return request.substr(begin, request.find('"', begin) - begin);
}

} // namespace

// The body is empty because context, otherContext(), transport and unique() come from the base.
// They depend on the template parameter, which is why the tests reach them through this->.
template <typename Kind>
class FunctionNodes : public kx::commtest::TransportTest<Kind>
{
};
TYPED_TEST_SUITE(FunctionNodes, TransportKinds, TransportKindNames);

// Follows one call through request, handler and result, and pins the exact texts, since both sides
// of a connection must agree on them.
TYPED_TEST(FunctionNodes, CallGetsTheHandlersResultThroughTheAgreedTexts)
{
    const auto name = this->unique("double");
    ProvidedFunctionNode provider(this->context, name, integerMeta);
    Recorder requests;
    const auto watch = rawSubscribe(this->context->backendClient, name, requests.texts());
    Recorder steps;
    // Both observers are connected before publish(), so no step of the first call can be missed.
    // All three recording places add to the same recorder, which makes their relative order
    // visible.
    provider.newCallSignal.connect([&](const std::string& request) { steps.add("observed " + request); });
    provider.callResultSignal.connect([&](const std::string& result) { steps.add("result " + result); });
    provider.publish([&](Json::Value& args) {
        steps.add("handled");
        return doubled(args);
    });
    RequiredFunctionNode caller(this->otherContext(), name, seconds(10), integerMeta);
    EXPECT_TRUE(caller.callable());

    // call() returns the result as JSON text, not as a number, hence the comparison with a string.
    EXPECT_EQ(caller.call(Json::Value(21)), "42");

    ASSERT_TRUE(requests.waitForCount(1));
    const std::string request = requests.all().front();
    // The arguments come first and the identifier last. The identifier starts with the function's
    // name and an underscore; what follows varies, so the text is checked only from both ends.
    EXPECT_THAT(request, StartsWith(R"({"args":21,"callID":")" + name + "_"));
    EXPECT_THAT(request, EndsWith(R"("})"));
    const std::string callId = callIdOf(request);
    // The caller can have its answer before callResultSignal reaches the observer, so the third
    // step may come after call() returned and has to be waited for.
    ASSERT_TRUE(steps.waitForCount(3));
    // Observers see the request before the handler runs; inside the
    // provider the result names the call as "callId".
    EXPECT_EQ(steps.all(), (Texts{"observed " + request, "handled",
                                  R"(result {"callId":")" + callId + R"(","val":42})"}));
}

TYPED_TEST(FunctionNodes, NullResultArrivesAsNull)
{
    const auto name = this->unique("nothing");
    ProvidedFunctionNode provider(this->context, name, integerMeta);
    // The metadata declares an integer result, yet a null result is passed on as the text "null"
    // and is not turned into an error or a timeout.
    provider.publish([](Json::Value&) { return Json::Value(); });
    RequiredFunctionNode caller(this->otherContext(), name, seconds(10), integerMeta);
    EXPECT_EQ(caller.call(Json::Value(1)), "null");
}

// A missing provider is reported as an error of its own, not as a timeout.
TYPED_TEST(FunctionNodes, CallNobodyProvidesFailsAtOnce)
{
    const auto name = this->unique("absent");
    RequiredFunctionNode caller(this->context, name, seconds(10), integerMeta);
    EXPECT_FALSE(caller.callable());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(messageOf<SetException>([&] { caller.call(Json::Value(1)); }),
              "Function call '" + name + "' not provided");
    // The asynchronous form throws on the calling thread as well; the callback is not used to
    // report this failure.
    EXPECT_EQ(messageOf<SetException>([&] { caller.call_async(Json::Value(1), [](std::string) {}); }),
              "Function call '" + name + "' not provided");
    // Both attempts together must stay below half of one 10 second timeout, so waiting out even a
    // single one would fail here.
    EXPECT_LT(since(start), seconds(5));
}

TYPED_TEST(FunctionNodes, ArgumentsThatFailTheSchemaAreNotSent)
{
    const auto name = this->unique("double");
    ProvidedFunctionNode provider(this->context, name, integerMeta);
    // Atomic because the handler may run on a worker while the test thread reads the count.
    std::atomic<int> handled{0};
    provider.publish([&](Json::Value& args) {
        ++handled;
        return doubled(args);
    });
    RequiredFunctionNode caller(this->otherContext(), name, seconds(10), integerMeta);
    // The message names the function and shows the rejected value as JSON, quotes included. The
    // validator's own explanation follows and is left unchecked.
    EXPECT_THAT(messageOf<std::invalid_argument>([&] { caller.call(Json::Value("x")); }),
                StartsWith(name + R"(: "x" is not valid. )"));
    EXPECT_EQ(caller.call(Json::Value(2)), "4");
    // The valid call has been answered by now, so a count of 1 belongs to it alone and the
    // rejected argument never reached the handler.
    EXPECT_EQ(handled, 1);
}

// A second publish() on a published node is ignored without an error. The place has to be freed by
// unpublish() before another handler can take it.
TYPED_TEST(FunctionNodes, FirstHandlerStaysUntilUnpublish)
{
    const auto name = this->unique("which");
    ProvidedFunctionNode provider(this->context, name, integerMeta);
    RequiredFunctionNode caller(this->otherContext(), name, seconds(10), integerMeta);
    provider.publish([](Json::Value&) { return Json::Value("one"); });
    provider.publish([](Json::Value&) { return Json::Value("two"); });
    // The result is the JSON form of a string, so the quotes are part of the expected text.
    EXPECT_EQ(caller.call(Json::Value(0)), R"("one")");

    provider.unpublish();
    EXPECT_FALSE(provider.published());
    EXPECT_FALSE(caller.callable());
    // The caller was made before the first publish() and is kept throughout, so it has to follow
    // the provider's state instead of remembering what it saw at construction.
    EXPECT_EQ(messageOf<SetException>([&] { caller.call(Json::Value(0)); }),
              "Function call '" + name + "' not provided");

    provider.publish([](Json::Value&) { return Json::Value("two"); });
    EXPECT_EQ(caller.call(Json::Value(0)), R"("two")");
}

// A refresh is seen by subscribers as a deletion followed by a new publication, and it does
// something only while the function is published.
TYPED_TEST(FunctionNodes, RefreshAnnouncesAPublishedFunctionAgain)
{
    const auto name = this->unique("announced");
    ProvidedFunctionNode provider(this->context, name, integerMeta);
    RequiredFunctionNode caller(this->otherContext(), name, seconds(10), integerMeta);
    Recorder events;
    // Subscribing before the first publish() makes that announcement part of the expected list.
    const auto published = caller.subscribeNodePublish(events.event("published"));
    const auto deleted = caller.subscribeNodeDeletion(events.event("deleted"));

    // Returns false and must send nothing: an event from here would stand ahead of the first
    // "published" below.
    EXPECT_FALSE(provider.refreshPublishSignaling());
    provider.publish(doubled);
    EXPECT_TRUE(provider.refreshPublishSignaling());
    provider.unpublish();

    ASSERT_TRUE(events.waitForCount(4));
    // publish() gives the first event, the refresh the next two and unpublish() the last.
    EXPECT_EQ(events.all(), (Texts{"published", "deleted", "published", "deleted"}));
    // Unpublishing withdraws the function but leaves its metadata node in the store.
    EXPECT_EQ(this->context->backendClient->nodeExists(name + ".meta"), true);
}

TYPED_TEST(FunctionNodes, FailingHandlerAndBadRequestsLeaveTheProviderServing)
{
    const auto name = this->unique("fragile");
    const auto client = this->context->backendClient;
    // The provider's metadata names no argument or result type, while the caller's demands
    // integers, so the two ends do not carry the same description here.
    ProvidedFunctionNode provider(this->context, name, R"({"functionNodeType":{}})");
    provider.publish([](Json::Value& args) {
        if (args == Json::Value(13)) {
            throw std::runtime_error("unlucky");
        }
        return args;
    });
    // A handler that throws sends no answer, so the caller can only run out of time. The short
    // timeout keeps that wait brief.
    RequiredFunctionNode caller(this->otherContext(), name, milliseconds(200), integerMeta);
    EXPECT_EQ(messageOf<TimeoutException>([&] { caller.call(Json::Value(13)); }),
              "timeout elapsed for node " + name);

    // Three ways to be malformed: text that is not JSON, an identifier that is not a string, and
    // JSON that is not an object. None may stop the provider from serving later requests.
    client->publishNode(name, "not json");
    client->publishNode(name, R"({"callID":5,"args":1})");
    client->publishNode(name, "[1,2]");
    // A request without arguments gets the handler's answer to null.
    Recorder manual;
    // Plays the caller by hand: the name given as callID is the channel the answer is published
    // on. The subscription must come first, because a published text is not kept for later
    // listeners.
    const auto watch = rawSubscribe(client, name + "_manual", manual.texts());
    client->publishNode(name, R"({"callID":")" + name + R"(_manual"})");
    ASSERT_TRUE(manual.waitForCount(1));
    EXPECT_EQ(manual.all(), (Texts{"null"}));

    // The same provider answers a normal call after all of the above; 7 is not the value that
    // makes the handler throw, so it comes back unchanged.
    EXPECT_EQ(caller.call(Json::Value(7)), "7");
    EXPECT_TRUE(processUnharmed());
}

TYPED_TEST(FunctionNodes, CallThatTimesOutLeavesNoSubscriptionBehind)
{
    // The handler waits at a gate that this thread opens only after call() has given up. Run on
    // the calling thread, it would never return.
    KX_NEEDS_WORKERS();
    const auto name = this->unique("slow");
    const auto client = this->context->backendClient;
    ProvidedFunctionNode provider(this->context, name, integerMeta);
    // The gate and the flag are shared with the handler by value, so they live as long as any copy
    // of it, even one still running.
    auto gate = std::make_shared<Latch>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    provider.publish([gate, finished](Json::Value& args) {
        gate->wait();
        *finished = true;
        return args;
    });
    Recorder requests;
    const auto watch = rawSubscribe(client, name, requests.texts());
    RequiredFunctionNode caller(this->otherContext(), name, milliseconds(100), integerMeta);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(messageOf<TimeoutException>([&] { caller.call(Json::Value(1)); }),
              "timeout elapsed for node " + name);
    // Giving up early would be wrong too: the full timeout must have passed before the exception.
    EXPECT_GE(since(start), milliseconds(100));
    ASSERT_TRUE(requests.waitForCount(1));
    // Publishing returns the number of receivers, so 0 shows that the timed-out call has dropped
    // its result subscription.
    EXPECT_EQ(client->publishNode(callIdOf(requests.all().front()), "1"), 0);

    gate->open();
    // The late handler finishes and its answer finds no listener. Waiting for that first keeps it
    // from overlapping the next call, which passes the open gate and gets its own result.
    ASSERT_TRUE(waitUntil([&] { return finished->load(); }));
    EXPECT_EQ(caller.call(Json::Value(2)), "2");
}

TYPED_TEST(FunctionNodes, EveryAnsweredCallEndsItsResultChannelAfterReturning)
{
    const auto name = this->unique("double");
    const auto client = this->context->backendClient;
    Recorder requests;
    const auto watch = rawSubscribe(client, name, requests.texts());
    ProvidedFunctionNode provider(this->context, name, integerMeta);
    provider.publish(doubled);
    RequiredFunctionNode caller(this->otherContext(), name, seconds(10), integerMeta);

    // Each round makes its own request, so there are twenty requests to look up afterwards, with
    // results running from "0" to "38".
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(caller.call(Json::Value(i)), std::to_string(2 * i));
    }
    ASSERT_TRUE(requests.waitForCount(20));
    // The channel may end just after call() returned, but it does end.
    for (const auto& request : requests.all()) {
        EXPECT_TRUE(waitUntil([&] { return client->publishNode(callIdOf(request), "0") == 0; })) << request;
    }
}

TYPED_TEST(FunctionNodes, CallsOfOneNodeRunConcurrently)
{
    // The handlers wait for each other, which needs two threads to run them.
    KX_NEEDS_WORKERS();
    const auto name = this->unique("parallel");
    ProvidedFunctionNode provider(this->context, name, integerMeta);
    auto inside = std::make_shared<std::atomic<int>>(0);
    provider.publish([inside](Json::Value& args) {
        ++*inside;
        // Both calls must be inside at once: one strand would never get here.
        waitUntil([&] { return inside->load() >= 2; });
        return args;
    });
    RequiredFunctionNode caller(this->otherContext(), name, seconds(10), integerMeta);
    Recorder results;
    // The asynchronous form lets one thread have both calls under way before it waits for either.
    caller.call_async(Json::Value(1), results.texts());
    caller.call_async(Json::Value(2), results.texts());
    ASSERT_TRUE(results.waitForCount(2));
    // Either call may finish first, so the order is left open.
    EXPECT_THAT(results.all(), ::testing::UnorderedElementsAre("1", "2"));
}

// Results must be matched to calls by identifier: all fifty share one function name and one caller
// node.
TYPED_TEST(FunctionNodes, FiftyConcurrentCallsEachGetTheirOwnResult)
{
    KX_NEEDS_WORKERS();
    const auto name = this->unique("double");
    ProvidedFunctionNode provider(this->context, name, integerMeta);
    provider.publish(doubled);
    RequiredFunctionNode caller(this->otherContext(), name, seconds(20), integerMeta);
    constexpr int count = 50;
    // Sized up front and never resized, so each thread writes to its own element without a lock.
    std::vector<std::string> results(count);
    std::vector<std::thread> callers;
    for (int i = 0; i < count; ++i) {
        callers.emplace_back([&, i] {
            // An exception leaving a thread function would end the process, so it is kept as text
            // and shows up in the comparison.
            try {
                results[i] = caller.call(Json::Value(i));
            } catch (const std::exception& e) {
                results[i] = std::string("failed: ") + e.what();
            }
        });
    }
    for (auto& t : callers) {
        // All writes are finished after the joins, so the results can be read without further
        // synchronisation.
        t.join();
    }
    for (int i = 0; i < count; ++i) {
        // Doubling gives each call a different answer: call 7 expects "14", and a result swapped
        // with another call's would show.
        EXPECT_EQ(results[i], std::to_string(2 * i)) << "call " << i;
    }
}

TYPED_TEST(FunctionNodes, CallsMadeOnEveryWorkerStillReachTheProvider)
{
    KX_NEEDS_WORKERS();
    const auto name = this->unique("nested");
    ProvidedFunctionNode provider(this->context, name, integerMeta);
    provider.publish(doubled);
    RequiredFunctionNode caller(this->otherContext(), name, seconds(5), integerMeta);
    // Twice as many blocking calls as the transport has workers, each made
    // on a worker: the provider's jobs need a worker too. Starved calls time
    // out, so every job ends before the caller goes.
    Recorder results;
    for (int i = 0; i < 8; ++i) {
        this->transport->queueWork([&, i] {
            try {
                results.add(caller.call(Json::Value(i)));
            } catch (const std::exception&) {
                // A failed call still adds an entry, so the wait for eight ends and the list shows
                // how many were starved.
                results.add("failed");
            }
        });
    }
    ASSERT_TRUE(results.waitForCount(8, seconds(60)));
    EXPECT_THAT(results.all(), ::testing::UnorderedElementsAre("0", "2", "4", "6", "8", "10", "12", "14"));
}

TYPED_TEST(FunctionNodes, AsyncResultComesAsAJobAfterTheSubscriptionEnded)
{
    const auto name = this->unique("double");
    const auto client = this->context->backendClient;
    // Subscribed first: its copy of the request arrives before the call ends.
    Recorder requests;
    const auto watch = rawSubscribe(client, name, requests.texts());
    ProvidedFunctionNode provider(this->context, name, integerMeta);
    provider.publish(doubled);
    RequiredFunctionNode caller(this->otherContext(), name, seconds(10), integerMeta);
    Recorder results;
    // The callback publishes to its own call's channel. With the subscription gone that returns 0
    // and " alone" is added to "10"; with it still there the text would be just "10".
    caller.call_async(Json::Value(5), [&](std::string result) {
        // The subscription is gone before the callback runs.
        results.add(result + (client->publishNode(callIdOf(requests.all().front()), "0") == 0 ? " alone" : ""));
    });
    ASSERT_TRUE(results.waitForCount(1));
    EXPECT_EQ(results.all(), (Texts{"10 alone"}));
}

TYPED_TEST(FunctionNodes, ThrowingResultCallbackLeavesTheProcessRunning)
{
    const auto name = this->unique("double");
    ProvidedFunctionNode provider(this->context, name, integerMeta);
    provider.publish(doubled);
    RequiredFunctionNode caller(this->otherContext(), name, seconds(10), integerMeta);
    Recorder results;
    // This callback throws when its result "2" arrives. The second call must still be delivered,
    // giving "4".
    caller.call_async(Json::Value(1), [](std::string) { throw std::runtime_error("careless"); });
    caller.call_async(Json::Value(2), results.texts());
    ASSERT_TRUE(results.waitFor("4"));
    EXPECT_TRUE(processUnharmed());
}

// Destroying the caller drops the result subscription of a call still waiting, and its callback is
// then never run.
TYPED_TEST(FunctionNodes, DestroyedCallerEndsItsWaitingCalls)
{
    KX_NEEDS_WORKERS();
    const auto name = this->unique("slow");
    const auto client = this->context->backendClient;
    ProvidedFunctionNode provider(this->context, name, integerMeta);
    auto gate = std::make_shared<Latch>();
    provider.publish([gate](Json::Value& args) {
        gate->wait();
        return args;
    });
    Recorder published;
    provider.callResultSignal.connect([&](const std::string&) { published.add("result"); });
    Recorder requests;
    const auto watch = rawSubscribe(client, name, requests.texts());
    Recorder results;
    auto caller = std::make_unique<RequiredFunctionNode>(this->otherContext(), name, seconds(10), integerMeta);
    caller->call_async(Json::Value(1), results.texts());
    // Makes sure the call is really under way, and gives the identifier to check, before the
    // caller is destroyed.
    ASSERT_TRUE(requests.waitForCount(1));
    caller.reset();
    EXPECT_EQ(client->publishNode(callIdOf(requests.all().front()), "0"), 0);

    gate->open();
    // The result publisher runs before this observer: had anyone listened,
    // the job would be queued by now.
    ASSERT_TRUE(published.waitForCount(1));
    EXPECT_EQ(results.size(), 0U);
}

TYPED_TEST(FunctionNodes, ProviderDestroyedWhileItsHandlerRuns)
{
    KX_NEEDS_WORKERS();
    const auto name = this->unique("vanishing");
    // Held by pointer so that it can be destroyed in the middle of the test.
    auto provider = std::make_unique<ProvidedFunctionNode>(this->context, name, integerMeta);
    auto gate = std::make_shared<Latch>();
    auto entered = std::make_shared<std::atomic<bool>>(false);
    auto left = std::make_shared<std::atomic<bool>>(false);
    // The handler outlives the node, so it captures shared pointers by value and nothing that
    // belongs to the provider.
    provider->publish([gate, entered, left](Json::Value& args) {
        *entered = true;
        gate->wait();
        *left = true;
        return args;
    });
    RequiredFunctionNode caller(this->otherContext(), name, seconds(10), integerMeta);
    Recorder results;
    caller.call_async(Json::Value(1), results.texts());
    ASSERT_TRUE(waitUntil([&] { return entered->load(); }));

    // The destructor must not wait for the running handler: the gate opens only afterwards, so
    // waiting here would hang.
    provider.reset();
    EXPECT_FALSE(caller.callable());
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return left->load(); }));
    // Let the finishing job end before the checks.
    Recorder done;
    this->transport->queueWork([&] { done.add("done"); });
    ASSERT_TRUE(done.waitForCount(1));
    // Whether the pending call got an answer is deliberately left unchecked; only the process has
    // to come through.
    EXPECT_TRUE(processUnharmed());
}
