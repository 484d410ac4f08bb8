// The typed value nodes and their two views, on every transport kind.

#include <memory>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/value.h>

#include "ZolTestSupport.h"
#include "kx/testing/Wait.h"
#include "support/Helpers.h"
#include "support/Recorder.h"
#include "support/TransportKinds.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/commframework/WireFormat.h"
#include "tarvel/zol/ValueNode.h"

using namespace tarvel::zol;
using kx::commtest::Latch;
using kx::commtest::messageOf;
using kx::commtest::Recorder;
using kx::commtest::TransportKindNames;
using kx::commtest::TransportKinds;
using kx::zoltest::CountingClient;
using ::testing::ElementsAre;

namespace {

// An empty "accessNodeType" puts no limit on the value, so the same schema serves integers, the
// text "abc" and a null document in the tests below.
const std::string noSchema =
    R"({"accessNodeType": {}, "permissions": {"read": [], "write": []}, "readOnly": false, "store": false})";
const std::string boolSchema =
    R"({"accessNodeType": {"type": "boolean"}, "permissions": {"read": [], "write": []}, "readOnly": true, "store": false})";
// With a maximum of 10, writing 4 passes while 11 and 12 are refused.
const std::string smallIntSchema =
    R"({"accessNodeType": {"type": "integer", "maximum": 10}, "permissions": {"read": [], "write": []}, "readOnly": false, "store": false})";

// Returns a slot that turns a value into text and adds it to `recorder`. A string is kept as it
// is; other types go through std::to_string, so the integer 7 is recorded as "7" and the bool
// false as "0", not "false". The slot holds a reference, so the recorder has to be alive whenever
// the slot is called.
template <typename T>
std::function<void(const T&)> recordInto(Recorder& recorder)
{
    return [&recorder](const T& value) {
        if constexpr (std::is_same_v<T, std::string>) {
            recorder.add(value);
        } else {
            recorder.add(std::to_string(value));
        }
    };
}

} // namespace

// Runs each test once per transport kind. The base class depends on `Kind`, so members such as
// `context` and `unique` have to be reached through `this->`.
template <typename Kind>
class TypedValueNode : public kx::commtest::TransportTest<Kind>
{
protected:
    /// The provider's context, with its subscriptions counted.
    std::shared_ptr<tarvel::commframework::TransportContext> providerContext()
    {
        // This call fills `client`, so a test has to run providerContext() before it looks at the
        // counts or sets failReads. A second call would replace the client, and the counts of the
        // first context would no longer be visible here.
        return kx::zoltest::countedContext(this->context, client);
    }

    /// Waits until `recorder` holds the marker value a consumer writes, so
    /// everything delivered before it has arrived too.
    template <typename C>
    void writeMarker(const std::string& name, const ConverterValue<C>& marker)
    {
        // The consumer lives on the other context, so the provider hears the marker through the
        // back end and not as a write of its own.
        RequiredValueNode<C> consumer(this->otherContext(), name, noSchema);
        consumer.write(marker);
    }

    // Null until providerContext() has run.
    std::shared_ptr<CountingClient> client;
};
TYPED_TEST_SUITE(TypedValueNode, TransportKinds, TransportKindNames);

// A read works before the node is published or written and gives the converter's default: false
// for a bool, null for a JSON value. Publishing does not change that value.
TYPED_TEST(TypedValueNode, ABoolNodeNeverWrittenReadsItsDefault)
{
    ProvidedReadOnlyValueNode<BoolConverter> node(this->context, this->unique("flag"), boolSchema, false);
    EXPECT_FALSE(node.published());
    EXPECT_FALSE(node.read());
    EXPECT_EQ(node.genericRead(), "false");
    node.publish();
    EXPECT_TRUE(node.published());
    EXPECT_EQ(node.genericRead(), "false");

    ProvidedValueNode<JsonValueConverter> json(this->context, this->unique("doc"), noSchema, false);
    EXPECT_EQ(json.genericRead(), "null");
    EXPECT_TRUE(json.read().isNull());
}

// Follows the order in which a read looks for its value: the back end first, then the persistent
// store if the node has persistence (last constructor argument true), then the default.
TYPED_TEST(TypedValueNode, AnUnreachableBackEndReadsTheStoredValueThenTheDefault)
{
    const std::string name = this->unique("stored");
    const auto context = this->providerContext();
    ProvidedValueNode<IntConverter> node(context, name, noSchema, true);
    ProvidedValueNode<IntConverter> plain(context, this->unique("plain"), noSchema, false);
    // The 3 differs from the default, so the 0 read further down shows that the default was used
    // and not the back end's value.
    plain.write(3);
    node.write(5);
    EXPECT_EQ(node.read(), 5);
    // The stored copy may appear some time after write() returns. Reading a key that is not there
    // yet can throw, which counts here as "not yet" and keeps the wait going.
    ASSERT_TRUE(kx::testing::waitUntil([&] {
        try {
            return this->context->persistentClient->readNode(name) == "5";
        } catch (const tarvel::commframework::CommunicationException&) {
            return false;
        }
    }));

    // This fails reads through the counted main client alone. The persistent client is shared with
    // the base context and keeps answering.
    this->client->failReads = true;
    EXPECT_EQ(node.genericRead(), "5");
    // The 6 is put into the store behind the node's back, so reading 6 proves that the value comes
    // from the store and not from a remembered 5.
    this->context->persistentClient->writeNode(name, "6", true);
    EXPECT_EQ(node.read(), 6);
    this->context->persistentClient->writeNode(name, "", true);
    EXPECT_EQ(node.genericRead(), "0");
    // Without persistence the default follows at once.
    EXPECT_EQ(plain.genericRead(), "0");

    // The main back end was not touched by the direct writes to the store, so both nodes read
    // their own last written values again.
    this->client->failReads = false;
    EXPECT_EQ(plain.read(), 3);
    EXPECT_EQ(node.read(), 5);
}

// A write through one view is told at once to the slots of the other: write(5) reaches
// genericChanged as "5", and genericWrite("7") reaches changed as 7. The view that was written
// through stays silent.
TYPED_TEST(TypedValueNode, ALocalWriteNotifiesOnlyTheOtherView)
{
    const std::string name = this->unique("level");
    ProvidedValueNode<IntConverter> node(this->context, name, noSchema, false);
    Recorder typed;
    Recorder generic;
    node.changed.connect(recordInto<std::int64_t>(typed), false);
    node.genericChanged.connect(recordInto<std::string>(generic), false);

    node.write(5);
    EXPECT_THAT(generic.all(), ElementsAre("5"));
    node.genericWrite("7");
    EXPECT_THAT(typed.all(), ElementsAre("7"));
    EXPECT_EQ(node.read(), 7);

    // Nothing of the node's own writes comes back later through the back
    // end: the marker, written by another component, arrives first.
    this->template writeMarker<IntConverter>(name, 99);
    ASSERT_TRUE(typed.waitFor("99"));
    ASSERT_TRUE(generic.waitFor("99"));
    // An echo of the node's own writes would show up as an extra entry before 99, for example a 5
    // in the typed list. The marker appears in both lists because a foreign write is told to both
    // views.
    EXPECT_THAT(typed.all(), ElementsAre("7", "99"));
    EXPECT_THAT(generic.all(), ElementsAre("5", "99"));
}

TYPED_TEST(TypedValueNode, ABoolWriteReachesTheJsonViewAsText)
{
    ProvidedReadOnlyValueNode<BoolConverter> node(this->context, this->unique("on"), boolSchema, false);
    Recorder generic;
    Recorder typed;
    node.genericChanged.connect(recordInto<std::string>(generic), false);
    node.changed.connect(recordInto<bool>(typed), false);
    node.write(true);
    node.genericWrite("false");
    // The JSON view gets the JSON text "true", while the typed slot gets a bool that recordInto()
    // turns into "0".
    EXPECT_THAT(generic.all(), ElementsAre("true"));
    EXPECT_THAT(typed.all(), ElementsAre("0"));
}

// The schema is checked before the value is stored or told, for both views. After 4 is accepted,
// the refused 11 and 12 leave the value at 4 and the recorder with its single entry.
TYPED_TEST(TypedValueNode, ARefusedWriteChangesAndTellsNothing)
{
    ProvidedValueNode<IntConverter> node(this->context, this->unique("limited"), smallIntSchema, false);
    Recorder generic;
    node.genericChanged.connect(recordInto<std::string>(generic), false);
    node.write(4);
    EXPECT_THROW(node.write(11), std::invalid_argument);
    EXPECT_THROW(node.genericWrite("12"), std::invalid_argument);
    EXPECT_EQ(node.read(), 4);
    EXPECT_THAT(generic.all(), ElementsAre("4"));
}

// Text that fits the schema but not the converter is stored first and throws afterwards, when it
// is converted for the typed view. Unlike a schema refusal, this exception therefore does not mean
// that the node kept its old value.
TYPED_TEST(TypedValueNode, TextTheConverterRefusesIsWrittenButNotTold)
{
    ProvidedValueNode<IntConverter> node(this->context, this->unique("text"), noSchema, false);
    Recorder typed;
    node.changed.connect(recordInto<std::int64_t>(typed), false);
    EXPECT_THROW(node.genericWrite(R"("abc")"), Json::LogicError);
    EXPECT_EQ(node.genericRead(), R"("abc")");
    EXPECT_EQ(typed.size(), 0U);
}

TYPED_TEST(TypedValueNode, OnlyUnpublishTellsItsObservers)
{
    ProvidedValueNode<IntConverter> node(this->context, this->unique("gone"), noSchema, false);
    int unpublished = 0;
    node.unpublished.connect([&] { ++unpublished; });
    node.publish();
    node.unpublishWithoutNotification();
    EXPECT_FALSE(node.published());
    EXPECT_EQ(unpublished, 0);
    node.publish();
    node.unpublish();
    // The node is already unpublished here, yet the signal fires again, which is why the count
    // below is 2.
    node.unpublish();
    EXPECT_EQ(unpublished, 2);
    EXPECT_FALSE(node.published());
}

// Back-end subscriptions are made lazily, one per observed view and not one per slot, and they end
// with the node.
TYPED_TEST(TypedValueNode, SubscribesAtTheBackEndOnlyForObservedViews)
{
    const std::string name = this->unique("lazy");
    auto node = std::make_unique<ProvidedValueNode<IntConverter>>(this->providerContext(), name, noSchema, false);
    node->publish();
    node->write(1);
    // Publishing and writing alone need no subscription.
    EXPECT_EQ(this->client->changeSubscriptions(name), 0);

    Recorder typed;
    node->changed.connect(recordInto<std::int64_t>(typed), true);
    // The second slot shares the subscription made for the first, so the count stays at 1. It asks
    // for no immediate call, so the value 1 is recorded once.
    node->changed.connect(recordInto<std::int64_t>(typed), false);
    EXPECT_EQ(this->client->changeSubscriptions(name), 1);
    node->genericChanged.connect([](const std::string&) {}, false);
    EXPECT_EQ(this->client->changeSubscriptions(name), 2);
    EXPECT_THAT(typed.all(), ElementsAre("1"));

    this->template writeMarker<IntConverter>(name, 2);
    // The three entries are the immediate 1 and then the marker 2, delivered once to each of the
    // two typed slots.
    ASSERT_TRUE(typed.waitForCount(3));
    EXPECT_THAT(typed.all(), ElementsAre("1", "2", "2"));

    node.reset();
    EXPECT_EQ(this->client->changeSubscriptions(name), 0);
    // Two made and none live shows that each view subscribed once and that no subscription was
    // ended and made again on the way.
    EXPECT_EQ(this->client->changeSubscriptionsMade(name), 2);
}

TYPED_TEST(TypedValueNode, AChangeDuringTheImmediateCallArrivesAfterIt)
{
    KX_NEEDS_WORKERS();
    const std::string name = this->unique("ordered");
    ProvidedValueNode<IntConverter> node(this->context, name, noSchema, false);
    node.write(1);
    RequiredValueNode<IntConverter> consumer(this->otherContext(), name, noSchema);

    Recorder order;
    Latch slowSlot;
    // The immediate call runs inside connect() and blocks on the latch, so connect() needs a
    // thread of its own. That leaves the test thread free to write the 2 meanwhile.
    std::thread connecting([&] {
        node.changed.connect(
            [&](const std::int64_t& v) {
                order.add("slot " + std::to_string(v));
                if (v == 1) {
                    slowSlot.wait();
                }
            },
            true);
    });
    ASSERT_TRUE(order.waitFor("slot 1"));
    consumer.write(2);
    order.add("written");
    // The change waits for the slot's immediate call to end.
    EXPECT_FALSE(order.waitFor("slot 2", std::chrono::milliseconds(200)));
    // The latch has to be opened before join(), because the connecting thread cannot return from
    // connect() while its slot waits.
    slowSlot.open();
    connecting.join();
    ASSERT_TRUE(order.waitFor("slot 2"));
    EXPECT_THAT(order.all(), ElementsAre("slot 1", "written", "slot 2"));
}

// A write through one view calls the signal of the other, so a slot of genericChanged may not use
// write(), and a slot of changed may not use genericWrite(). Connecting to the signal that is
// running is refused with the same message.
TYPED_TEST(TypedValueNode, ASlotCannotWriteThroughTheSignalCallingIt)
{
    const std::string rule = "a slot must not connect to, or write through, the signal that is calling it";
    ProvidedValueNode<IntConverter> node(this->context, this->unique("loop"), noSchema, false);
    std::vector<std::string> refused;
    node.genericChanged.connect(
        [&](const std::string& text) {
            if (text == "1") {
                refused.push_back(messageOf<tarvel::system::LogicError>([&] { node.write(5); }));
                refused.push_back(messageOf<tarvel::system::LogicError>(
                    [&] { node.genericChanged.connect([](const std::string&) {}, false); }));
            }
        },
        false);
    node.changed.connect(
        [&](const std::int64_t& value) {
            if (value == 2) {
                refused.push_back(messageOf<tarvel::system::LogicError>([&] { node.genericWrite("6"); }));
                // Through the other view is fine: it notifies the JSON view.
                node.write(3);
            }
        },
        false);

    node.write(1);
    EXPECT_THAT(refused, ElementsAre(rule, rule));
    // The refused write(5) left no trace: the refusal comes before the value is stored.
    EXPECT_EQ(node.read(), 1);
    // This calls the typed slot with 2. Its genericWrite("6") is refused, but its write(3) goes
    // through and tells genericChanged "3", which the first slot ignores, so the chain ends with
    // the value 3.
    node.genericWrite("2");
    EXPECT_THAT(refused, ElementsAre(rule, rule, rule));
    EXPECT_EQ(node.read(), 3);
}

// With the immediate flag set, a new slot is called at once only if its signal matches the present
// state: deleted while the node is absent, created while it is there.
TYPED_TEST(TypedValueNode, ARequiredNodeTellsCreationAndDeletion)
{
    const std::string name = this->unique("remote");
    RequiredValueNode<BoolConverter> consumer(this->otherContext(), name, boolSchema);
    Recorder events;
    consumer.created.connect(events.event("created (late)"), true);
    consumer.deleted.connect(events.event("deleted (late)"), true);
    EXPECT_THAT(events.all(), ElementsAre("deleted (late)"));

    ProvidedReadOnlyValueNode<BoolConverter> provider(this->context, name, boolSchema, false);
    provider.publish();
    ASSERT_TRUE(events.waitFor("created (late)"));
    consumer.created.connect(events.event("created (present)"), true);
    consumer.deleted.connect(events.event("deleted (present)"), true);
    EXPECT_TRUE(events.waitFor("created (present)"));
    EXPECT_THAT(events.all(), ElementsAre("deleted (late)", "created (late)", "created (present)"));

    provider.unpublish();
    // Three events are already recorded, and the unpublish reaches both slots of `deleted`, which
    // makes five. The order of those two is not fixed, hence the unordered comparison.
    ASSERT_TRUE(events.waitForCount(5));
    const auto all = events.all();
    EXPECT_THAT(std::vector<std::string>(all.begin() + 3, all.end()),
                ::testing::UnorderedElementsAre("deleted (late)", "deleted (present)"));
}

TYPED_TEST(TypedValueNode, ARequiredNodeReadsWritesAndHearsTheProvider)
{
    const std::string name = this->unique("setting");
    RequiredReadOnlyValueNode<IntConverter> consumer(this->otherContext(), name, noSchema);
    Recorder seen;
    // The provider is not there yet: no immediate value, but a connection.
    consumer.changed.connect(recordInto<std::int64_t>(seen), true);
    EXPECT_THROW(consumer.read(), tarvel::commframework::GetException);
    // The write is reached through a reference to the base view. It throws SetException while
    // there is no provider, and the same reference delivers the 8 once the provider exists.
    ValueNode<std::int64_t>& typedView = consumer;
    EXPECT_THROW(typedView.write(1), tarvel::commframework::SetException);

    ProvidedValueNode<IntConverter> provider(this->context, name, noSchema, false);
    Recorder providerSeen;
    provider.changed.connect(recordInto<std::int64_t>(providerSeen), false);
    provider.write(4);
    // The slot was connected before the provider existed and still hears its first value, without
    // being connected again.
    ASSERT_TRUE(seen.waitFor("4"));
    EXPECT_EQ(consumer.read(), 4);

    typedView.write(8);
    ASSERT_TRUE(providerSeen.waitFor("8"));
    EXPECT_EQ(provider.read(), 8);
}

// Destroying a node that was not explicitly unpublished still removes its value key and its meta
// key and ends the subscriptions of both views.
TYPED_TEST(TypedValueNode, DestroyingANodeEndsItsSubscriptionsAndRemovesItsKeys)
{
    const std::string name = this->unique("temporary");
    auto node = std::make_unique<ProvidedValueNode<IntConverter>>(this->providerContext(), name, noSchema, false);
    node->write(1);
    Recorder generic;
    node->genericChanged.connect(recordInto<std::string>(generic), true);
    node->changed.connect([](const std::int64_t&) {}, false);
    // The uncounted client is held separately, so the keys can still be checked after the node is
    // gone.
    const auto backend = this->context->backendClient;
    EXPECT_TRUE(backend->nodeExists(name));
    EXPECT_TRUE(backend->nodeExists(tarvel::commframework::wire::metaKey(name)));

    node.reset();
    EXPECT_EQ(this->client->changeSubscriptions(name), 0);
    EXPECT_FALSE(backend->nodeExists(name));
    EXPECT_FALSE(backend->nodeExists(tarvel::commframework::wire::metaKey(name)));
    // The single entry is the immediate call made at connect time; removing the node told the slot
    // no further change.
    EXPECT_THAT(generic.all(), ElementsAre("1"));
}
