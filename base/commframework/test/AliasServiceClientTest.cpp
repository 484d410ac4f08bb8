// The alias service client against a test provider of the alias server's
// look-up function, on every transport kind.

#include <chrono>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/value.h>

#include "kx/testing/Wait.h"
#include "support/AliasTestProvider.h"
#include "support/Helpers.h"
#include "support/Recorder.h"
#include "support/TransportKinds.h"
#include "tarvel/commframework/AliasServiceClient.h"
#include "tarvel/commframework/ProvidedFunctionNode.h"

using namespace tarvel::commframework;
using kx::commtest::AliasTestProvider;
using kx::commtest::Latch;
using kx::commtest::since;
using kx::commtest::Recorder;
using kx::commtest::TransportKindNames;
using kx::commtest::TransportKinds;
using kx::testing::waitUntil;
using std::chrono::milliseconds;

// Every test of this suite runs once for each type in TransportKinds.
template <typename Kind>
class AliasService : public kx::commtest::TransportTest<Kind>
{
};
TYPED_TEST_SUITE(AliasService, TransportKinds, TransportKindNames);

TYPED_TEST(AliasService, ResolvesComponentAndDeviceNames)
{
    AliasTestProvider server(this->otherContext(), {{"comp@unit.1", "compA"}},
                             {{"@dev1", "@10.0.0.2"}, {"@dev2", "10.0.0.3"}, {"@dev3", "@@x"}});
    AliasServiceClient client(this->context);
    Recorder requests;
    // Has to be in place before the first look-up, or that request would not be recorded.
    const auto watch =
        kx::commtest::rawSubscribe(this->context->backendClient, "aliases:operation:get", requests.texts());

    EXPECT_EQ(client.get("comp@unit.1"), "compA");
    ASSERT_TRUE(requests.waitForCount(1));
    // Only the start is compared, because the call ID goes on with a part that the test does not
    // fix.
    EXPECT_THAT(requests.all().front(),
                ::testing::StartsWith(R"({"args":{"unresolved":"comp@unit.1"},"callID":"aliases:operation:get_)"));
    EXPECT_EQ(client.getDevice("dev1"), "10.0.0.2");
    EXPECT_EQ(client.getDevice("dev2"), "10.0.0.3");
    // Only the first "@" goes.
    EXPECT_EQ(client.getDevice("dev3"), "@x");
}

TYPED_TEST(AliasService, EmptyAnswerMeansNothingApplies)
{
    AliasTestProvider server(this->otherContext(), {}, {});
    AliasServiceClient client(this->context);
    EXPECT_EQ(client.get("comp@unit.9"), "");
    // Without an alias, get() returns the empty text but getDevice() falls back to the name it was
    // given.
    EXPECT_EQ(client.getDevice("dev9"), "dev9");
    // Both look-ups reached the provider, so the empty results are real answers.
    EXPECT_EQ(server.calls(), 2U);
}

TYPED_TEST(AliasService, AbsentServerGivesAnEmptyAnswerAtOnce)
{
    AliasServiceClient client(this->context);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.get("comp@unit.1"), "");
    // The limit covers both calls together and is shorter than a single 250 ms wait, so neither of
    // them waited.
    EXPECT_EQ(client.getDevice("dev1"), "dev1");
    // Nobody received the request: no waiting for the 250 ms.
    EXPECT_LT(since(start), milliseconds(240));
}

TYPED_TEST(AliasService, LateAnswerGivesAnEmptyAnswer)
{
    KX_NEEDS_WORKERS();
    auto gate = std::make_shared<Latch>();
    AliasTestProvider server(this->otherContext(), {{"comp@unit.1", "compA"}}, {}, gate);
    AliasServiceClient client(this->context);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.get("comp@unit.1"), "");
    // The provider holds its answer until the gate opens, so the client has to use up its whole
    // waiting time first.
    EXPECT_GE(since(start), milliseconds(250));
    gate->open();
    // The request did arrive: its answer is completed after the client has given up.
    ASSERT_TRUE(waitUntil([&] { return server.answered() == 1; }));
}

TYPED_TEST(AliasService, NameLongerThanTheServerTakesIsNotSent)
{
    AliasTestProvider server(this->otherContext(), {{std::string(256, 'a'), "long"}}, {});
    AliasServiceClient client(this->context);
    // The longest name sent has 256 characters. With 257 the provider's count stays at 0; with 256
    // it rises to 1 and the alias comes back.
    EXPECT_EQ(client.get(std::string(257, 'a')), "");
    EXPECT_EQ(server.calls(), 0U);
    EXPECT_EQ(client.get(std::string(256, 'a')), "long");
    EXPECT_EQ(server.calls(), 1U);
}

TYPED_TEST(AliasService, AnswerThatIsNoStringGivesAnEmptyAnswer)
{
    ProvidedFunctionNode server(this->otherContext(), "aliases:operation:get", AliasTestProvider::metadata);
    // The number 5 is a valid function result but no string, so it is treated like an empty answer
    // and getDevice() falls back to "dev".
    server.publish([](Json::Value&) { return Json::Value(5); });
    AliasServiceClient client(this->context);
    EXPECT_EQ(client.get("comp"), "");
    EXPECT_EQ(client.getDevice("dev"), "dev");
}
