// Data points, channels and the provided, required and guarded value nodes,
// on every transport kind.

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kx/testing/Wait.h"
#include "support/Helpers.h"
#include "support/Recorder.h"
#include "support/TransportKinds.h"
#include "tarvel/commframework/DataNode.h"
#include "tarvel/commframework/DataPoint.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/ProvidedNode.h"
#include "tarvel/commframework/PubSubChannel.h"
#include "tarvel/commframework/RequiredNode.h"
#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/system/test/LoggingFixture.h"

using namespace tarvel::commframework;
using kx::commtest::Latch;
using kx::commtest::messageOf;
using kx::commtest::processUnharmed;
using kx::commtest::rawSubscribe;
using kx::commtest::Recorder;
using kx::commtest::TransportKindNames;
using kx::commtest::TransportKinds;
using kx::testing::waitUntil;
using tarvel::system::test::LoggingFixture;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Texts = std::vector<std::string>;

namespace {

// The bounds are inclusive. The tests use 300 and -1 as values just outside the description's
// reach on either side.
const std::string byteMeta = R"({"accessNodeType":{"type":"integer","minimum":0,"maximum":255}})";
// An empty schema sets no conditions, so every JSON value passes it.
const std::string anyMeta = R"({"accessNodeType":{}})";
// The component's own read-only flag, as the component framework describes it.
const std::string flagMeta =
    R"({"accessNodeType":{"type":"boolean"},"permissions":{"read":[],"write":[]},"readOnly":true,"store":false})";

} // namespace

// Each test below runs once for every kind in the list. Because the base class depends on Kind,
// its members have to be reached through this->.
template <typename Kind>
class ValueNodes : public kx::commtest::TransportTest<Kind>
{
};
TYPED_TEST_SUITE(ValueNodes, TransportKinds, TransportKindNames);

TYPED_TEST(ValueNodes, DataPointsSeeEachOthersWritesButNeverTheirOwn)
{
    const auto name = this->unique("point");
    // Both points use the same name but separate contexts, like two processes sharing one value.
    DataPoint a(this->context, name, true, PubSubProtocol::Enveloped);
    DataPoint b(this->otherContext(), name, true, PubSubProtocol::Enveloped);
    Recorder seenByA;
    Recorder seenByB;
    const auto guardA = a.subscribeChanged(seenByA.texts());
    const auto guardB = b.subscribeChanged(seenByB.texts());

    a.write("1");
    // The spacing and member order are deliberately untidy, so that the comparison further down
    // shows the text being rewritten with sorted keys and no spaces.
    b.write(R"({ "b" : 1,  "a":[2, 3] })");
    a.write("4");
    b.write("5");
    a.write("6");

    // Each sentinel comes after the other side's own writes on one strand.
    ASSERT_TRUE(seenByA.waitFor("5"));
    ASSERT_TRUE(seenByB.waitFor("6"));
    // Subscribers get the writer's payload as the JSON utility writes it.
    EXPECT_EQ(seenByA.all(), (Texts{R"({"a":[2,3],"b":1})", "5"}));
    // Only the three writes of a arrive here. The writes of b itself, the object and 5, are left
    // out.
    EXPECT_EQ(seenByB.all(), (Texts{"1", "4", "6"}));
    EXPECT_EQ(a.read(), "6");
    // Messages carry the origin of their writer. Two points with equal origins could not be told
    // apart by it.
    EXPECT_NE(a.origin(), b.origin());
}

TYPED_TEST(ValueNodes, DataPointRefusesAPayloadThatCannotTravelBeforeStoringIt)
{
    const auto name = this->unique("point");
    DataPoint point(this->context, name, true, PubSubProtocol::Enveloped);
    EXPECT_THAT(messageOf<std::invalid_argument>([&] { point.write("not json"); }), StartsWith("not JSON text"));
    // The refused write must leave no value behind, otherwise readers would find one that was
    // never announced.
    EXPECT_FALSE(point.available());
}

TYPED_TEST(ValueNodes, DataNodeRefusesAnInvalidValueBeforeStoringOrPublishing)
{
    const auto name = this->unique("node");
    DataNode node(this->context, name, byteMeta, true);
    Recorder seen;
    const auto guard = node.subscribeChanged(seen.texts());

    EXPECT_THAT(messageOf<std::invalid_argument>([&] { node.write("300"); }),
                StartsWith(name + ": 300 is not valid. "));
    EXPECT_FALSE(node.available());

    node.write("7");
    ASSERT_TRUE(seen.waitFor("7"));
    // The refused 300 was neither stored nor sent, so 7 is the first message. Unlike a DataPoint,
    // a DataNode does report its own write to its own subscriber.
    EXPECT_EQ(seen.all(), (Texts{"7"}));
    EXPECT_EQ(node.read(), "7");
    EXPECT_EQ(node.metaData(), byteMeta);
}

TYPED_TEST(ValueNodes, CreationIsReportedOncePerAppearance)
{
    const auto existing = this->unique("existing");
    DataNode writer(this->otherContext(), existing, true);
    writer.write("1");

    // The node already holds "1" when the watcher subscribes. That earlier appearance is not
    // reported as a creation, and the old value is not delivered.
    DataNode watcher(this->context, existing, false);
    Recorder log;
    const auto created = watcher.subscribeCreation(log.event("created"));
    const auto deleted = watcher.subscribeDeletion(log.event("deleted"));
    const auto values = watcher.subscribeChanged(log.texts());
    // Traced through: 2 changes an existing node and gives only the value, remove gives "deleted",
    // 3 makes the node appear again and gives "created" before the value, and 4 is a plain change
    // once more.
    writer.write("2");
    writer.remove();
    writer.write("3");
    writer.write("4");
    // One strand: the value "4" comes after every event before it.
    ASSERT_TRUE(log.waitFor("4"));
    EXPECT_EQ(log.all(), (Texts{"2", "deleted", "created", "3", "4"}));

    // The opposite start: the watcher subscribes before the node exists, so the first write
    // reports the creation and then the value, and the second write only the value.
    const auto missing = this->unique("missing");
    DataNode lateWriter(this->otherContext(), missing, true);
    DataNode lateWatcher(this->context, missing, false);
    Recorder lateLog;
    const auto lateCreated = lateWatcher.subscribeCreation(lateLog.event("created"));
    const auto lateValues = lateWatcher.subscribeChanged(lateLog.texts());
    lateWriter.write("1");
    lateWriter.write("2");
    ASSERT_TRUE(lateLog.waitFor("2"));
    EXPECT_EQ(lateLog.all(), (Texts{"created", "1", "2"}));
}

TYPED_TEST(ValueNodes, PlainChannelDeliversTheTextAsSentWithoutOrigin)
{
    PubSubChannel channel(*this->context, this->unique("plain"), PubSubProtocol::Plain);
    Recorder seen;
    const auto guard =
        channel.subscribeChanged([&](PubSubMessage message) { seen.add(message.payload + "|" + message.origin); });
    // The text is not JSON and has outer spaces, yet it must arrive unchanged. The origin "x" has
    // no place in the plain protocol, so nothing follows the bar on the receiving side. The
    // returned 1 matches the single subscription.
    EXPECT_EQ(channel.publish(PubSubMessage{" not { json ", "x"}), 1);
    ASSERT_TRUE(seen.waitForCount(1));
    EXPECT_EQ(seen.all(), (Texts{" not { json |"}));
}

TYPED_TEST(ValueNodes, EnvelopedChannelDropsWhatIsNoEnvelopeAndGoesOn)
{
    PubSubChannel channel(*this->context, this->unique("enveloped"), PubSubProtocol::Enveloped);
    Recorder seen;
    const auto guard =
        channel.subscribeChanged([&](PubSubMessage message) { seen.add(message.payload + "|" + message.origin); });

    channel.publish(PubSubMessage{R"({ "k" : [1, 2] })", "x"});
    // publishNode sends the text without building an envelope. The four texts fail in different
    // ways: not JSON, JSON but not an object, cut off in the middle, and an object whose origin is
    // a number instead of a string.
    channel.publishNode("plain text");
    channel.publishNode("5");
    channel.publishNode(R"({"payload":)");
    channel.publishNode(R"({"payload":1,"origin":2})");
    // Here the sender gets the error, because publish has to put the payload into an envelope and
    // cannot do so with text that is not JSON.
    EXPECT_THROW(channel.publish(PubSubMessage{"not json", "x"}), std::invalid_argument);
    channel.publish(PubSubMessage{"6", "y"});

    // This message was sent after the bad ones, so its arrival shows that the subscription
    // survived them.
    ASSERT_TRUE(seen.waitFor("6|y"));
    EXPECT_EQ(seen.all(), (Texts{R"({"k":[1,2]}|x)", "6|y"}));
    EXPECT_TRUE(processUnharmed());
}

TYPED_TEST(ValueNodes, ReleasingTheGuardStopsDeliveries)
{
    PubSubChannel channel(*this->context, this->unique("channel"), PubSubProtocol::Plain);
    Recorder first;
    Recorder second;
    auto firstGuard = channel.subscribeChanged([&](PubSubMessage m) { first.add(m.payload); });
    const auto secondGuard = channel.subscribeChanged([&](PubSubMessage m) { second.add(m.payload); });
    channel.publishNode("before");
    // Waiting here makes sure the first message is delivered before the guard goes; otherwise the
    // release could overtake it.
    ASSERT_TRUE(first.waitFor("before"));
    // The guard owns the subscription, so resetting it unsubscribes this one callback and leaves
    // the second on the same channel in place.
    firstGuard.reset();
    // Only the second subscription is left to receive the message.
    EXPECT_EQ(channel.publishNode("after"), 1);
    ASSERT_TRUE(second.waitFor("after"));
    EXPECT_EQ(first.all(), (Texts{"before"}));
}

TYPED_TEST(ValueNodes, ChannelMessagesArriveInOrderOneAtATime)
{
    KX_NEEDS_WORKERS();
    PubSubChannel channel(*this->context, this->unique("ordered"), PubSubProtocol::Plain);
    // Counts the callbacks running at this moment. If two ran together, the second increment would
    // give 2 and show up in mostInside.
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::mutex mutex;
    std::vector<int> seen;
    const auto guard = channel.subscribeChanged([&](PubSubMessage message) {
        const int now = ++inside;
        mostInside = std::max(mostInside.load(), now);
        {
            // The callback runs on a worker while the test thread polls the same vector, so both
            // sides take the lock.
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(std::stoi(message.payload));
        }
        --inside;
    });
    // Another channel keeps the other workers busy meanwhile.
    PubSubChannel noise(*this->context, this->unique("noise"), PubSubProtocol::Plain);
    const auto noiseGuard = noise.subscribeChanged([](PubSubMessage) {});
    constexpr int count = 500;
    for (int i = 0; i < count; ++i) {
        channel.publishNode(std::to_string(i));
        noise.publishNode("x");
    }
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size() == count;
    }));
    std::vector<int> expected(count);
    for (int i = 0; i < count; ++i) {
        expected[i] = i;
    }
    // Compares the whole sequence from 0 to 499, so a lost, repeated or swapped message fails the
    // test.
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(mostInside, 1);
}

TYPED_TEST(ValueNodes, SubscriberThatThrowsLosesThatMessageOnly)
{
    PubSubChannel channel(*this->context, this->unique("throwing"), PubSubProtocol::Plain);
    Recorder seen;
    const auto guard = channel.subscribeChanged([&](PubSubMessage message) {
        if (message.payload == "bad") {
            // The exception leaves the callback on the transport's side, where it must be
            // contained. The next message through the same subscription shows that it was.
            throw std::runtime_error("cannot take it");
        }
        seen.add(message.payload);
    });
    channel.publishNode("bad");
    channel.publishNode("good");
    ASSERT_TRUE(seen.waitFor("good"));
    EXPECT_EQ(seen.all(), (Texts{"good"}));
    EXPECT_TRUE(processUnharmed());
}

TYPED_TEST(ValueNodes, ProviderNeverSeesItsOwnWritesButEveryConsumers)
{
    const auto name = this->unique("value");
    ProvidedNode provider(this->context, name, byteMeta, false, "0");
    RequiredNode consumer(this->otherContext(), name, byteMeta);
    Recorder byProvider;
    Recorder byConsumer;
    const auto providerGuard = provider.subscribeChanged(byProvider.texts());
    const auto consumerGuard = consumer.subscribeChanged(byConsumer.texts());

    // Sends the default "0", which is why the consumer's list starts with a value no write call
    // here contains.
    provider.publish();
    provider.write("1");
    consumer.write("2");
    provider.write("3");
    consumer.write("4");
    provider.write("5");

    ASSERT_TRUE(byProvider.waitFor("4"));
    ASSERT_TRUE(byConsumer.waitFor("5"));
    // The sides alternate, 1, 3, 5 from the provider and 2, 4 from the consumer, so an echo of a
    // side's own write would appear in its list straight away. The consumer does not see its own
    // writes either.
    EXPECT_EQ(byProvider.all(), (Texts{"2", "4"}));
    EXPECT_EQ(byConsumer.all(), (Texts{"0", "1", "3", "5"}));
    EXPECT_EQ(consumer.read(), "5");
}

TYPED_TEST(ValueNodes, PublishWritesOnceAndAFirstWriteReplacesTheDefault)
{
    const auto client = this->context->backendClient;
    const auto twice = this->unique("twice");
    Recorder onWire;
    // Subscribed before the node exists, so that every message on the wire is recorded, including
    // those a node would filter out as its own.
    const auto watch = rawSubscribe(client, twice, kx::commtest::payloadsTo(onWire));
    ProvidedNode node(this->context, twice, byteMeta, false, "0");
    node.publish();
    // The node is already published, so this call must send nothing. A second "0" on the wire
    // would also overwrite whatever a consumer had written in between.
    node.publish();
    node.write("9");
    ASSERT_TRUE(onWire.waitFor("9"));
    EXPECT_EQ(onWire.all(), (Texts{"0", "9"}));

    const auto early = this->unique("early");
    Recorder earlyWire;
    const auto earlyWatch = rawSubscribe(client, early, kx::commtest::payloadsTo(earlyWire));
    ProvidedNode written(this->context, early, byteMeta, false, "0");
    // A first write publishes the node by itself with the written value, so the default 0 never
    // reaches the wire.
    written.write("7");
    EXPECT_TRUE(written.published());
    // After that first write this has nothing to do; if it wrote the default, 7 would be lost.
    written.publish();
    written.write("8");
    ASSERT_TRUE(earlyWire.waitFor("8"));
    EXPECT_EQ(earlyWire.all(), (Texts{"7", "8"}));
}

TYPED_TEST(ValueNodes, UnpublishKeepsTheMetadataAndPublishWritesTheDefaultAgain)
{
    const auto name = this->unique("value");
    const auto client = this->context->backendClient;
    ProvidedNode provider(this->context, name, byteMeta, false, "1");
    RequiredNode consumer(this->otherContext(), name, byteMeta);
    Recorder events;
    const auto created = consumer.subscribeCreation(events.event("created"));
    const auto deleted = consumer.subscribeDeletion(events.event("deleted"));
    // The provider exists already, but its constructor writes only the metadata. The node counts
    // as available once it has a value.
    EXPECT_FALSE(consumer.available());

    provider.publish();
    ASSERT_TRUE(events.waitFor("created"));
    EXPECT_TRUE(consumer.available());
    // Takes away the value only. The metadata stays until the provider is destroyed, so the node
    // is still described while it has no value.
    provider.unpublish();
    ASSERT_TRUE(events.waitFor("deleted"));
    EXPECT_FALSE(consumer.available());
    EXPECT_FALSE(provider.published());
    EXPECT_TRUE(client->nodeExists(name + ".meta"));

    // Changes only what the next publish writes; nothing is sent at this point, as the event list
    // below confirms.
    provider.setDefault("2");
    provider.publish();
    ASSERT_TRUE(events.waitForCount(3));
    EXPECT_EQ(events.all(), (Texts{"created", "deleted", "created"}));
    EXPECT_EQ(consumer.read(), "2");
}

TYPED_TEST(ValueNodes, NewProviderReplacesWhatAStoppedOneLeftBehind)
{
    const auto name = this->unique("flag");
    const auto client = this->context->backendClient;
    // Key and metadata are planted directly through the client, as a provider that ended without
    // cleaning up would leave them. The extra member "old" would survive a merge.
    client->writeNode(name + ".meta", R"({"accessNodeType":{"type":"string"},"old":true})", true);
    client->writeNode(name, R"("stale")", true);
    Recorder metaMessages;
    // Subscribed after the planting, so the only message counted is the one from the new provider.
    const auto watch = rawSubscribe(client, name + ".meta", metaMessages.texts());

    LoggingFixture log;
    // The constructor does all the replacing: it writes the new metadata and removes the old
    // value. No publish call follows in this test.
    ProvidedNode provider(this->context, name, flagMeta, false, "false");

    EXPECT_THAT(log.output(), HasSubstr("Metadata for node '" + name + "' already exists"));
    // Replaced, not merged, and sent as written.
    EXPECT_EQ(client->readNode(name + ".meta"), flagMeta);
    ASSERT_TRUE(metaMessages.waitForCount(1));
    EXPECT_EQ(metaMessages.all(), (Texts{flagMeta}));
    // The stale value must go at once. Otherwise consumers would read "stale", a string, under a
    // boolean description until the first publish.
    EXPECT_FALSE(client->nodeExists(name));
    EXPECT_FALSE(provider.published());
}

TYPED_TEST(ValueNodes, DestroyedProviderTakesItsKeysAlong)
{
    const auto name = this->unique("value");
    const auto client = this->context->backendClient;
    {
        ProvidedNode provider(this->context, name, byteMeta, false, "1");
        provider.publish();
        EXPECT_TRUE(client->nodeExists(name));
    }
    // The end of the scope destroyed the provider, which removes the value and, unlike unpublish,
    // the metadata too.
    EXPECT_FALSE(client->nodeExists(name));
    EXPECT_FALSE(client->nodeExists(name + ".meta"));
}

TYPED_TEST(ValueNodes, PersistentNodePublishesTheStoredValueWithoutWritingItBack)
{
    const auto name = this->unique("persisted");
    {
        ProvidedNode first(this->context, name, byteMeta, true, "1");
        first.publish();
        // Publishing the default does not store it. Only a value that somebody wrote is kept.
        EXPECT_EQ(messageOf<CommunicationException>([&] { first.storedValue(); }), "No value stored");
        RequiredNode consumer(this->otherContext(), name, byteMeta);
        consumer.write("5");
        // The provider stores a consumer's write when the message reaches it, which is after write
        // has returned, so the test polls. messageOf gives "<nothing thrown>" once storedValue
        // succeeds.
        ASSERT_TRUE(waitUntil([&] { return messageOf<CommunicationException>([&] { first.storedValue(); }) ==
                                           "<nothing thrown>"; }));
        EXPECT_EQ(first.storedValue(), "5");
    }

    Recorder persisted;
    // Subscribed after 5 was stored, so any message here is a new write to the persistent store.
    const auto watch = rawSubscribe(this->context->persistentClient, name, persisted.texts());
    LoggingFixture log;
    // Same name as the destroyed node. The stored 5 outlived it and takes precedence over the
    // default 1 at publish.
    ProvidedNode second(this->context, name, byteMeta, true, "1");
    RequiredNode consumer(this->otherContext(), name, byteMeta);
    Recorder values;
    const auto guard = consumer.subscribeChanged(values.texts());
    second.publish();
    ASSERT_TRUE(values.waitFor("5"));
    EXPECT_THAT(log.output(), HasSubstr("Publish persistent value: " + name));

    // The watcher has an origin of its own: the provider's writes are kept.
    second.write("6");
    ASSERT_TRUE(persisted.waitFor("6"));
    // No 5 in the list: publishing the stored value did not write it to the store again.
    EXPECT_EQ(persisted.all(), (Texts{"6"}));
    EXPECT_EQ(second.storedValue(), "6");

    // Deletes the stored value but leaves the published 6 alone. Only the unpublish and publish
    // that follow bring the default 1 back.
    second.removePersistence();
    EXPECT_EQ(messageOf<CommunicationException>([&] { second.storedValue(); }), "No value stored");
    second.unpublish();
    second.publish();
    ASSERT_TRUE(values.waitFor("1"));
    EXPECT_EQ(values.all(), (Texts{"5", "6", "1"}));
}

TYPED_TEST(ValueNodes, StoredValueErrorsNameTheReason)
{
    ProvidedNode volatileNode(this->context, this->unique("volatile"), byteMeta, false, "1");
    // Both cases throw the same exception type, so the text is the only way to tell a node without
    // persistence from one that has nothing stored yet.
    EXPECT_EQ(messageOf<CommunicationException>([&] { volatileNode.storedValue(); }), "Node is not persistent");
    ProvidedNode persistentNode(this->context, this->unique("persistent"), byteMeta, true, "1");
    EXPECT_EQ(messageOf<CommunicationException>([&] { persistentNode.storedValue(); }), "No value stored");
}

TYPED_TEST(ValueNodes, StoredValueThatFailsTheSchemaGivesWayToTheDefault)
{
    const auto name = this->unique("persisted");
    // Written straight to the store, which bypasses the node's schema check. 300 lies above the
    // maximum of 255, as if the description had been narrowed after the value was stored.
    this->context->persistentClient->writeNode(name, "300", true);
    LoggingFixture log;
    ProvidedNode node(this->context, name, byteMeta, true, "1");
    node.publish();
    EXPECT_TRUE(node.published());
    // A bad stored value must not keep the node from being published; the default takes its place
    // and the log names the reason.
    EXPECT_EQ(node.read(), "1");
    EXPECT_THAT(log.output(),
                HasSubstr("Stored value of node '" + name + "' is not valid, publishing the default: " + name +
                          ": 300 is not valid. "));
}

TYPED_TEST(ValueNodes, InvalidValueIsNotPersisted)
{
    const auto name = this->unique("persisted");
    Recorder persisted;
    const auto watch = rawSubscribe(this->context->persistentClient, name, persisted.texts());
    ProvidedNode provider(this->context, name, byteMeta, true, "1");
    provider.publish();
    // A consumer with a looser copy of the description.
    RequiredNode careless(this->otherContext(), name, anyMeta);
    LoggingFixture log;
    // The consumer checks against its own copy of the description, which allows anything, so the
    // string goes out. The provider checks again with the byte schema before it stores.
    careless.write(R"("text")");
    careless.write("7");
    ASSERT_TRUE(persisted.waitFor("7"));
    // The string is absent, and so is the default 1 from the publish above.
    EXPECT_EQ(persisted.all(), (Texts{"7"}));
    EXPECT_THAT(log.output(), HasSubstr(R"(Tried to persist invalid value: "text")"));
}

TYPED_TEST(ValueNodes, FirstWriteThatFailsLeavesTheNodeUnpublished)
{
    const auto name = this->unique("value");
    ProvidedNode node(this->context, name, byteMeta, true, "1");
    // The value is refused before the node changes state. If it were marked as published here, the
    // publish below would do nothing and the node would stay without a value.
    EXPECT_THROW(node.write("300"), std::invalid_argument);
    EXPECT_FALSE(node.published());
    EXPECT_FALSE(this->context->backendClient->nodeExists(name));
    node.publish();
    EXPECT_EQ(node.read(), "1");
}

TYPED_TEST(ValueNodes, ConsumerWritesOnlyAPublishedValidValue)
{
    const auto name = this->unique("value");
    RequiredNode consumer(this->otherContext(), name, byteMeta);
    // A consumer may change a value but not create one, so the write fails as long as no provider
    // has published.
    EXPECT_THROW(consumer.write("2"), SetException);
    EXPECT_FALSE(consumer.available());
    EXPECT_FALSE(this->context->backendClient->nodeExists(name));

    ProvidedNode provider(this->context, name, byteMeta, false, "1");
    provider.publish();
    // The node exists now, so the schema decides: -1 is below the minimum of 0.
    EXPECT_THAT(messageOf<std::invalid_argument>([&] { consumer.write("-1"); }),
                StartsWith(name + ": -1 is not valid. "));
    consumer.write("2");
    EXPECT_EQ(provider.read(), "2");
}

TYPED_TEST(ValueNodes, GuardedProviderDecidesOnEveryRequest)
{
    const auto name = this->unique("guarded");
    const auto client = this->context->backendClient;
    ProvidedGuardedNode provider(this->context, name, byteMeta, false, "1");
    RequiredGuardedNode consumer(this->otherContext(), name, byteMeta);
    // Requests go through a separate key, name plus ".writeRequest", which exists only after the
    // provider has published. Until then the write fails at the consumer.
    EXPECT_THROW(consumer.write("2"), SetException);
    EXPECT_FALSE(client->nodeExists(name + ".writeRequest"));

    Recorder decisions;
    // The callback sees every request and its result decides. It runs before the schema check,
    // which is why 300 turns up among the decisions although it is never written.
    provider.publish([&](const std::string& value) {
        decisions.add(value);
        return value != "13";
    });
    Recorder byProvider;
    const auto guard = provider.subscribeChanged(byProvider.texts());
    // Refusal happens at the provider, later and out of the consumer's sight: write returns
    // normally for 13 and for 300.
    consumer.write("13");  // refused
    consumer.write("300"); // accepted, but fails the schema: dropped
    consumer.write("4");
    ASSERT_TRUE(byProvider.waitFor("4"));
    EXPECT_EQ(byProvider.all(), (Texts{"4"}));
    EXPECT_EQ(decisions.all(), (Texts{"13", "300", "4"}));
    EXPECT_EQ(provider.read(), "4");
    EXPECT_TRUE(processUnharmed());

    // Removes the request key as well, so a consumer's next write fails at once instead of going
    // unanswered.
    provider.unpublish();
    EXPECT_FALSE(client->nodeExists(name + ".writeRequest"));
    EXPECT_THROW(consumer.write("5"), SetException);
}

TYPED_TEST(ValueNodes, GuardedProviderAcceptsEverythingByDefault)
{
    const auto name = this->unique("guarded");
    ProvidedGuardedNode provider(this->context, name, byteMeta, false, "1");
    // Without a callback every request is accepted; the schema still applies.
    provider.publish();
    RequiredGuardedNode consumer(this->otherContext(), name, byteMeta);
    Recorder seen;
    // A plain required node is enough to watch a guarded value; only writing goes through the
    // request key.
    RequiredNode observer(this->otherContext(), name, byteMeta);
    const auto guard = observer.subscribeChanged(seen.texts());
    consumer.write("5");
    ASSERT_TRUE(seen.waitFor("5"));
    EXPECT_EQ(provider.read(), "5");
}

TYPED_TEST(ValueNodes, GuardedProviderStoppedWithoutUnpublishComesBack)
{
    const auto name = this->unique("guarded");
    const auto client = this->context->backendClient;
    {
        ProvidedGuardedNode provider(this->context, name, byteMeta, false, "1");
        // The scope ends without unpublish. The destructor removes value and metadata, but the
        // request key stays behind.
        provider.publish();
    }
    EXPECT_FALSE(client->nodeExists(name));
    EXPECT_FALSE(client->nodeExists(name + ".meta"));
    EXPECT_TRUE(client->nodeExists(name + ".writeRequest"));

    ProvidedGuardedNode again(this->context, name, byteMeta, false, "1");
    // Has to cope with the request key left from before; a publish that insisted on creating it
    // would fail here.
    ASSERT_NO_THROW(again.publish());
    Recorder seen;
    RequiredNode observer(this->otherContext(), name, byteMeta);
    const auto guard = observer.subscribeChanged(seen.texts());
    // A temporary node, gone at the end of the statement. The request has been sent by then, and
    // the provider handles it without the sender.
    RequiredGuardedNode(this->otherContext(), name, byteMeta).write("6");
    ASSERT_TRUE(seen.waitFor("6"));
}

TYPED_TEST(ValueNodes, BadMessagesLeaveTheProviderServing)
{
    const auto name = this->unique("guarded");
    const auto client = this->context->backendClient;
    ProvidedGuardedNode provider(this->context, name, byteMeta, false, "1");
    provider.publish();
    Recorder seen;
    const auto guard = provider.subscribeChanged(seen.texts());

    // Three messages sent past the node classes: JSON that is no envelope, a cut-off envelope, and
    // a request that the default decision accepts but the schema refuses.
    client->publishNode(name, "5");
    client->publishNode(name, R"({"payload":)");
    client->publishNode(name + ".writeRequest", R"("not a byte")");
    // An ordinary required node writes the value directly, not as a request. Its 9 serves as the
    // end marker and must be the only value the subscriber gets.
    RequiredNode(this->otherContext(), name, byteMeta).write("9");

    ASSERT_TRUE(seen.waitFor("9"));
    EXPECT_EQ(seen.all(), (Texts{"9"}));
    EXPECT_EQ(provider.read(), "9");
    EXPECT_TRUE(processUnharmed());
}

TYPED_TEST(ValueNodes, GuardReleaseNeverThrowsDuringShutdown)
{
    LoggingFixture log;
    // Held by pointer so that the channel can be destroyed before its guards.
    auto channel = std::make_unique<PubSubChannel>(*this->context, this->unique("channel"), PubSubProtocol::Plain);
    auto afterStop = channel->subscribeChanged([](PubSubMessage) {});
    auto afterTransport = channel->subscribeChanged([](PubSubMessage) {});
    // From here on the guards outlive the channel, so releasing them must not depend on it.
    channel.reset();

    // First stage: the transport is stopped, but the object still exists when the guard is
    // released.
    this->transport->stopAndJoin();
    EXPECT_NO_THROW(afterStop.reset());

    // Second stage: context and transport are both dropped, so the last guard finds no transport
    // to unsubscribe from. It must notice this, log it and return, since an exception while guards
    // are being destroyed would end the process.
    this->context.reset();
    this->transport.reset();
    EXPECT_NO_THROW(afterTransport.reset());
    EXPECT_THAT(log.output(),
                HasSubstr("trying to un-subscribe, but the transport is destructed already. That's fine"));
}
