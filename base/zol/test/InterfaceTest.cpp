// Interfaces: names, aliases, peers, the node directory and the relayed
// connection events, on every transport kind.

#include <memory>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZolTestSupport.h"
#include "support/AliasTestProvider.h"
#include "support/Helpers.h"
#include "support/Recorder.h"
#include "support/TransportKinds.h"
#include "tarvel/commframework/AliasServiceClient.h"
#include "tarvel/commframework/IBackendClient.h"
#include "tarvel/system/test/LoggingFixture.h"
#include "tarvel/zol/Interface.h"
#include "tarvel/zol/ValueNode.h"

using namespace tarvel::zol;
using kx::commtest::AliasTestProvider;
using kx::commtest::messageOf;
using kx::commtest::Recorder;
using kx::commtest::TransportKindNames;
using kx::commtest::TransportKinds;
using kx::zoltest::AliasTransport;
using kx::zoltest::FixedAliasClient;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Shared by the value nodes of these tests. The node type is left as an empty object, so the text
// does not name the int that the nodes carry.
const std::string meta = R"({"accessNodeType": {}, "permissions": {"read": [], "write": []}, "readOnly": false, "store": false})";

} // namespace

// The suite runs once for each transport kind. The base class depends on the template parameter,
// so inherited members such as transport and context must be reached through this->.
template <typename Kind>
class InterfaceTest : public kx::commtest::TransportTest<Kind>
{
protected:
    // Wraps the fixture's transport so that interfaces built on the result see the given alias
    // client. The fixture's own transport stays without one, and tests use it directly for that
    // case.
    std::shared_ptr<tarvel::commframework::ITransport> withAliases(
        std::shared_ptr<tarvel::commframework::IAliasServiceClient> aliases)
    {
        return std::make_shared<AliasTransport>(this->transport, std::move(aliases));
    }

    // Collects the log while a test runs; output() is how the tests check whether an alias lookup
    // was reported.
    tarvel::system::test::LoggingFixture logs;
};
TYPED_TEST_SUITE(InterfaceTest, TransportKinds, TransportKindNames);

// The third constructor argument decides: false makes a provided interface, while true, or leaving
// it out, makes a required one.
TYPED_TEST(InterfaceTest, AProvidedInterfaceKeepsItsNameWithoutAskingForAliases)
{
    // This client would answer "other:iface", so an unchanged name together with an empty list of
    // questions shows that no lookup took place.
    const auto aliases = std::make_shared<FixedAliasClient>("other:iface");
    Interface iface(this->withAliases(aliases), "unit:conf", false);
    EXPECT_EQ(iface.name(), "unit:conf");
    EXPECT_EQ(iface.remotePeer(), "127.0.0.1");
    EXPECT_THAT(aliases->asked, IsEmpty());
    EXPECT_THAT(this->logs.output(), Not(HasSubstr("initial interface alias")));
}

TYPED_TEST(InterfaceTest, ARequiredInterfaceKeepsItsNameWhenNothingResolves)
{
    const auto aliases = std::make_shared<FixedAliasClient>("");
    Interface iface(this->withAliases(aliases), "a/b/../c:status");
    // The question is asked with the normalised name, where "b/.." cancels out and a/b/../c
    // becomes a/c. The log line below keeps the name as it was passed in, on both sides of the
    // arrow.
    EXPECT_THAT(aliases->asked, ElementsAre("a/c:status"));
    EXPECT_EQ(iface.name(), "a/c:status");
    EXPECT_THAT(this->logs.output(),
                HasSubstr("libTarvelZOL: initial interface alias: a/b/../c:status -> a/b/../c:status"));

    // Without an alias client the normalised name stands for itself.
    Interface plain(this->transport, "a/b/../c:status", true);
    EXPECT_EQ(plain.name(), "a/c:status");
}

TYPED_TEST(InterfaceTest, ARequiredInterfaceIsResolvedByTheAliasServer)
{
    // The alias server must be up before the interface is constructed, since the lookup happens in
    // the constructor.
    AliasTestProvider aliasServer(this->otherContext(), {{"lgb@unit.1:service", "logbook:service"}}, {});
    const auto transport = this->withAliases(
        std::make_shared<tarvel::commframework::AliasServiceClient>(this->transport->createTransportContext("127.0.0.1")));
    // One construction costs one call to the alias server, and the interface then carries the
    // resolved name, not the one it was asked for.
    Interface iface(transport, "lgb@unit.1:service", true);
    EXPECT_EQ(iface.name(), "logbook:service");
    EXPECT_EQ(iface.remotePeer(), "127.0.0.1");
    EXPECT_EQ(aliasServer.calls(), 1U);
    EXPECT_THAT(this->logs.output(), HasSubstr("initial interface alias: lgb@unit.1:service -> logbook:service"));

    // The name is also checked for a provided interface, so a malformed one throws before any
    // object exists.
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { Interface(transport, "not an interface", false); }),
              "\"not an interface\" is invalid format for bindingInfo");
}

TYPED_TEST(InterfaceTest, AnInterfaceOfAnotherDeviceBuildsItsNodesOnThatDevicesServer)
{
    if constexpr (std::string_view(TypeParam::name).substr(0, 6) != "memory") {
        GTEST_SKIP() << "the in-memory transport keeps a store per peer; Redis would connect to the address";
    }
    const auto aliases = std::make_shared<FixedAliasClient>("sensor@10.0.0.2:env");
    Interface iface(this->withAliases(aliases), "sensor:env");
    EXPECT_EQ(iface.name(), "sensor:env");
    EXPECT_EQ(iface.remotePeer(), "10.0.0.2");
    // The node has to be built with the interface's own context. The name no longer holds the
    // address, so the fixture's context would put the node into the local store.
    ProvidedValueNode<IntConverter> node(iface.transportContext(), iface.name() + ":temperature", meta, false);
    node.write(21);
    EXPECT_TRUE(this->transport->createTransportContext("10.0.0.2")->backendClient->nodeExists(node.name()));
    EXPECT_FALSE(this->context->backendClient->nodeExists(node.name()));
}

TYPED_TEST(InterfaceTest, ListsNodesByKindAndName)
{
    Interface iface(this->transport, "comp:iface", false);
    ProvidedValueNode<IntConverter> value(iface.transportContext(), "comp:iface:b", meta, false);
    RequiredValueNode<IntConverter> required(iface.transportContext(), "comp:iface:a", meta);
    kx::zoltest::DoublingFunctionNode function(iface.transportContext(), "comp:iface:c");
    Recorder added;
    iface.nodeAdded.connect([&](const std::string& name) { added.add(name); });
    // Added in the order b, a, c. The nodeAdded signal reports that order, whereas the directory
    // lists the names sorted as a, b, c.
    iface.add_node(value);
    iface.add_node(required);
    iface.add_node(function);

    const auto& directory = iface.interfaceIntrospection();
    EXPECT_THAT(added.all(), ElementsAre("comp:iface:b", "comp:iface:a", "comp:iface:c"));
    EXPECT_THAT(directory.accessNodes(), ElementsAre("comp:iface:a", "comp:iface:b", "comp:iface:c"));
    EXPECT_THAT(directory.providedValueNodes(), ElementsAre("comp:iface:b"));
    EXPECT_THAT(directory.providedFunctionNodes(), ElementsAre("comp:iface:c"));
    // Addresses are compared: the directory hands out the very objects that were added, not
    // copies, so a node has to live as long as it is listed.
    EXPECT_EQ(&directory.providedValueNode("comp:iface:b"), &value);
    EXPECT_EQ(&directory.providedFunctionNode("comp:iface:c"), &function);
    EXPECT_EQ(&directory.accessNode("comp:iface:a"), &required);
    // Node a is listed as an access node, but it is a required one, so the lookup among provided
    // value nodes throws.
    EXPECT_EQ(messageOf<std::out_of_range>([&] { directory.providedValueNode("comp:iface:a"); }), "map::at");

    Recorder removed;
    iface.nodeRemoved.connect([&](const std::string& name) {
        // Still listed while the signal runs.
        removed.add(name + (directory.accessNodes().size() == 3 ? " listed" : " gone"));
    });
    iface.remove_node(value);
    iface.remove_node(function);
    EXPECT_THAT(removed.all(), ElementsAre("comp:iface:b listed", "comp:iface:c gone"));
    EXPECT_THAT(directory.accessNodes(), ElementsAre("comp:iface:a"));
    EXPECT_THAT(directory.providedValueNodes(), IsEmpty());
    EXPECT_THAT(directory.providedFunctionNodes(), IsEmpty());
    // The nodes are declared after the interface and so are destroyed before it; the last one is
    // taken out of the directory first.
    iface.remove_node(required);
}

TYPED_TEST(InterfaceTest, ASecondNodeOfTheSameNameIsAnnouncedButNotListed)
{
    Interface iface(this->transport, "comp:iface", false);
    RequiredValueNode<IntConverter> first(iface.transportContext(), "comp:iface:x", meta);
    RequiredValueNode<IntConverter> second(iface.transportContext(), "comp:iface:x", meta);
    int added = 0;
    iface.nodeAdded.connect([&](const std::string&) { ++added; });
    iface.add_node(first);
    // The signal fires for this node as well, but the entry for the name keeps pointing to the
    // first node.
    iface.add_node(second);
    EXPECT_EQ(added, 2);
    EXPECT_EQ(&iface.interfaceIntrospection().accessNode("comp:iface:x"), &first);
    // Removal goes by name, not by object: removing the second node takes out the entry that
    // belongs to the first, and the directory ends up empty.
    iface.remove_node(second);
    EXPECT_THAT(iface.interfaceIntrospection().accessNodes(), IsEmpty());
}

TYPED_TEST(InterfaceTest, ConnectionEventsReachTheInterfaceMovedTo)
{
    // The test raises the events on this client itself. That works because the transport gives the
    // interface the same back-end client for the same address.
    const auto client = this->transport->createTransportContext("127.0.0.1")->backendClient;
    Recorder events;
    Interface original(this->transport, "comp:iface", false);
    // Connected before the move. The slot has to travel with the signal into the new interface.
    original.backendReconnected.connect(events.event("reconnected (slot moved along)"));
    Interface moved(std::move(original));
    moved.backendConnectionLost.connect(events.event("lost"));
    client->connectionLost();
    client->reconnected();
    EXPECT_THAT(events.all(), ElementsAre("lost", "reconnected (slot moved along)"));
    EXPECT_EQ(moved.name(), "comp:iface");

    Interface assigned(this->transport, "other:iface", false);
    assigned.backendConnectionLost.connect(events.event("lost (old slot of the target)"));
    // Move assignment replaces the target's signals with those of the source. The next loss
    // therefore adds a single "lost", from the slot connected to moved, and the target's old slot
    // stays silent.
    assigned = std::move(moved);
    client->connectionLost();
    EXPECT_THAT(events.all(), ElementsAre("lost", "reconnected (slot moved along)", "lost"));
    EXPECT_EQ(assigned.name(), "comp:iface");
}
