// Adapters and the standard creator: connections made, undone in reverse
// order, and the order in which a process's objects come and go.

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/value.h>

#include "ZolTestSupport.h"
#include "support/Recorder.h"
#include "support/TransportKinds.h"
#include "tarvel/commframework/RequiredFunctionNode.h"
#include "tarvel/system/Signals.h"
#include "tarvel/zol/BindingInfo.h"
#include "tarvel/zol/ValueNode.h"
#include "tarvel/zol/app/Adapter.h"
#include "tarvel/zol/app/Main.h"

using namespace tarvel::zol;
using kx::commtest::Recorder;
using kx::commtest::TransportKindNames;
using kx::commtest::TransportKinds;
using tarvel::system::signals::AssignAlways;
using tarvel::system::signals::AssignOnlyOnChange;
using tarvel::system::signals::Value;
using ::testing::ElementsAre;

namespace {

// Exercises adapters between program objects and nodes, then the creator that builds a process's
// objects. Values flow both ways: a node's change reaches a member function through
// create_callback, and an assigned Value is written to its node. The typed tests repeat this for
// the transport kinds and use an inner block to end the adapter, checking that its connections end
// with it. The creator tests need no transport; they record constructor and destructor calls in
// one global log and compare the order.
const std::string meta = R"({"accessNodeType": {}, "permissions": {"read": [], "write": []}, "readOnly": false, "store": false})";
// Differs from the plain meta in its integer type with a maximum of 10, so a write of 11 is
// refused.
const std::string smallIntMeta =
    R"({"accessNodeType": {"type": "integer", "maximum": 10}, "permissions": {"read": [], "write": []}, "readOnly": false, "store": false})";

/// A program object with a setter.
struct Fan
{
    std::vector<std::int64_t> speeds;
    void SetSpeed(std::int64_t speed) { speeds.push_back(speed); }
    // Returns a result, so create_callback is tried with a value-returning member as well as a
    // void one.
    int Double(int value) { return 2 * value; }
};

/// Records its own publication and unpublication in a shared log.
struct LoggingFunctionNode
{
    std::string name;
    // Not owned. Both nodes point to the same log, which makes the order between them visible.
    std::vector<std::string>* log;
    // The function is dropped, so the test can publish an empty std::function.
    void publish(std::function<int(int)>) { log->push_back("publish " + name); }
    void unpublish() { log->push_back("unpublish " + name); }
};

/// An adapter that exposes the base's operations.
class TestAdapter : public app::Adapter
{
public:
    using Adapter::connect;
    using Adapter::connect_accessnode;
    using Adapter::publish;
};

} // namespace

template <typename Kind>
class AdapterTest : public kx::commtest::TransportTest<Kind>
{
};
TYPED_TEST_SUITE(AdapterTest, TransportKinds, TransportKindNames);

TYPED_TEST(AdapterTest, ACallbackCallsTheMemberFunction)
{
    Fan fan;
    // The callback works on this very object, not on a copy: the speed shows up in fan.speeds.
    const auto setSpeed = app::Adapter::create_callback(fan, &Fan::SetSpeed);
    setSpeed(3);
    EXPECT_THAT(fan.speeds, ElementsAre(3));
    EXPECT_EQ(app::Adapter::create_callback(fan, &Fan::Double)(21), 42);
}

TYPED_TEST(AdapterTest, AnAccessNodeFeedsTheCallbackUntilTheAdapterGoes)
{
    const std::string name = this->unique("speed");
    ProvidedValueNode<IntConverter> node(this->context, name, meta, false);
    // Gives the node a value before connecting, for the immediate call to deliver.
    node.write(1);
    Fan fan;
    Recorder other;
    // A subscriber independent of the adapter. Connected without an immediate call, it sees 2 and
    // 3 but not 1, and it must go on receiving after the adapter is gone.
    node.changed.connect([&](const std::int64_t& v) { other.add(std::to_string(v)); }, false);
    {
        TestAdapter adapter;
        adapter.connect_accessnode(node, app::Adapter::create_callback(fan, &Fan::SetSpeed), true);
        EXPECT_THAT(fan.speeds, ElementsAre(1));
        // Written as JSON text; the node converts it, and the callback receives the integer 2.
        node.genericWrite("2");
        EXPECT_THAT(fan.speeds, ElementsAre(1, 2));
    }
    node.genericWrite("3");
    EXPECT_THAT(fan.speeds, ElementsAre(1, 2));
    EXPECT_THAT(other.all(), ElementsAre("2", "3"));
}

TYPED_TEST(AdapterTest, AValueIsWrittenToItsNodeUntilTheAdapterGoes)
{
    ProvidedValueNode<IntConverter> node(this->context, this->unique("level"), meta, false);
    Value<int, AssignOnlyOnChange<2>> level(4);
    {
        TestAdapter adapter;
        // The immediate write makes the node readable as 4 before the first assignment. The int is
        // widened to the node's 64-bit type.
        adapter.connect(level, node, true);
        EXPECT_EQ(node.read(), 4);
        level = 5;
        EXPECT_EQ(node.read(), 5);
    }
    level = 6;
    // The end of the adapter stops further writes but leaves the last written value in the node.
    EXPECT_EQ(node.read(), 5);

    // Without write-now the node waits for the first assignment.
    ProvidedValueNode<IntConverter> late(this->context, this->unique("late"), meta, false);
    const Value<int, AssignAlways> constant(9);
    TestAdapter adapter;
    adapter.connect(constant, late, false);
    EXPECT_FALSE(late.published());
}

TYPED_TEST(AdapterTest, AnEmptyOptionalUnpublishesTheNode)
{
    ProvidedValueNode<IntConverter> node(this->context, this->unique("maybe"), meta, false);
    Value<std::optional<std::int64_t>, AssignAlways> maybe(std::optional<std::int64_t>(7));
    TestAdapter adapter;
    adapter.connect(maybe, node, true);
    EXPECT_TRUE(node.published());
    EXPECT_EQ(node.read(), 7);
    // The empty optional withdraws the node but keeps the connection, which is why assigning 8
    // publishes it again.
    maybe = std::optional<std::int64_t>();
    EXPECT_FALSE(node.published());
    maybe = std::optional<std::int64_t>(8);
    EXPECT_TRUE(node.published());
    EXPECT_EQ(node.read(), 8);
}

TYPED_TEST(AdapterTest, AFailedFirstWriteLeavesNothingConnected)
{
    ProvidedValueNode<IntConverter> node(this->context, this->unique("limited"), smallIntMeta, false);
    // One above the maximum of 10 in smallIntMeta, so the immediate write inside connect throws.
    Value<int, AssignAlways> level(11);
    TestAdapter adapter;
    EXPECT_THROW(adapter.connect(level, node, true), std::invalid_argument);
    // A valid value on purpose: if the failed connect had left a connection, 3 would be accepted
    // and the node published.
    level = 3;
    EXPECT_FALSE(node.published());
}

TYPED_TEST(AdapterTest, AValueGoneBeforeTheAdapterIsHarmless)
{
    ProvidedValueNode<IntConverter> node(this->context, this->unique("shortLived"), meta, false);
    TestAdapter adapter;
    {
        Value<int, AssignAlways> level(1);
        adapter.connect(level, node, true);
    }
    // The 1 was written during connect and stays in the node although its source no longer exists.
    EXPECT_EQ(node.read(), 1);
}

TYPED_TEST(AdapterTest, UndoesTheLatestConnectionFirst)
{
    std::vector<std::string> log;
    LoggingFunctionNode first{"first", &log};
    LoggingFunctionNode second{"second", &log};
    {
        TestAdapter adapter;
        adapter.publish(first, std::function<int(int)>());
        adapter.publish(second, std::function<int(int)>());
    }
    // Last in, first out: an object connected later may depend on an earlier one, so it is
    // withdrawn first.
    EXPECT_THAT(log, ElementsAre("publish first", "publish second", "unpublish second", "unpublish first"));
}

TYPED_TEST(AdapterTest, APublishedFunctionAnswersCallsUntilTheAdapterGoes)
{
    const std::string name = this->unique("double");
    kx::zoltest::DoublingFunctionNode node(this->context, name);
    // The caller uses another context than the node, so the call goes from one to the other.
    tarvel::commframework::RequiredFunctionNode caller(this->otherContext(), name, std::chrono::seconds(5), "{}");
    Fan fan;
    Json::Value args;
    args["value"] = 21;
    {
        TestAdapter adapter;
        adapter.publish(node, app::Adapter::create_callback(fan, &Fan::Double));
        // The 21 in the arguments reaches Fan::Double, and the result 42 comes back as JSON text.
        EXPECT_EQ(caller.call(args), "42");
    }
    EXPECT_FALSE(node.published());
    // With the function unpublished, the same call that succeeded before must now raise an error.
    EXPECT_THROW(caller.call(args), tarvel::commframework::SetException);
}

namespace {

// Global because the creator constructs the objects itself and offers the test no place to pass a
// log. It must be cleared before each sequence is recorded.
std::vector<std::string> lifeLog;

struct LoggedComponent
{
    LoggedComponent(std::shared_ptr<tarvel::commframework::ITransport>, const std::string& name,
                    const BindingInfo& bindings)
    {
        // Looking up "peer" proves that name and bindings both arrived: "demo" and "other:iface"
        // give "component demo other:iface".
        lifeLog.push_back("component " + name + " " + bindings.getBindingForInterface("peer"));
    }
    ~LoggedComponent() { lifeLog.push_back("~component"); }
};

struct LoggedLogic
{
    LoggedLogic() { lifeLog.push_back("logic"); }
    ~LoggedLogic() { lifeLog.push_back("~logic"); }
};

template <bool fails>
struct LoggedAdapter
{
    LoggedAdapter(LoggedLogic&, LoggedComponent&)
    {
        // Logged before the throw, so the failing case still shows that the adapter was reached
        // after component and logic.
        lifeLog.push_back("adapter");
        if (fails) {
            throw std::runtime_error("adapter failed");
        }
    }
    // Does not run when the constructor throws, since C++ destroys only fully constructed objects.
    ~LoggedAdapter() { lifeLog.push_back("~adapter"); }
};

} // namespace

TEST(BasicCreator, BuildsComponentLogicAdapterAndDestroysThemInReverse)
{
    lifeLog.clear();
    const BindingInfo bindings{{"peer", "other:iface"}};
    // Held through the base type, so reset() must reach the derived destructor for the log to be
    // complete. The null transport is enough because LoggedComponent ignores it.
    std::unique_ptr<app::CreatorBase> creator =
        std::make_unique<app::BasicCreator<LoggedLogic, LoggedComponent, LoggedAdapter<false>>>(nullptr, "demo",
                                                                                                bindings);
    creator.reset();
    EXPECT_THAT(lifeLog, ElementsAre("component demo other:iface", "logic", "adapter", "~adapter", "~logic",
                                     "~component"));

    lifeLog.clear();
    using Failing = app::BasicCreator<LoggedLogic, LoggedComponent, LoggedAdapter<true>>;
    EXPECT_THROW(Failing(nullptr, "demo", bindings), std::runtime_error);
    // No "~adapter" here: its construction did not finish, but logic and component were complete
    // and are unwound in reverse order.
    EXPECT_THAT(lifeLog, ElementsAre("component demo other:iface", "logic", "adapter", "~logic", "~component"));
}
