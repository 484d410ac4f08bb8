// The component link, the component's data-distribution handle, the routing
// of the inter-component communication and two devices kept in step, all in
// one process against a private redis-server. Peers "<component>@127.0.0.1"
// are other components on the same server, so every message crosses Redis.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <json/value.h>

#include "DdTestSupport.h"
#include "kx/testing/RedisServer.h"
#include "kx/testing/Wait.h"
#include "tarvel/commframework/Exceptions.h"
#include "tarvel/commframework/RequiredFunctionNode.h"
#include "tarvel/commframework/RequiredNode.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/system/CyclicThread.h"
#include "tarvel/system/JsonUtility.h"
#include "tarvel/system/ProtectedRun.h"
#include "tarvel/system/test/LoggingFixture.h"
#include "tarvel/zol/dd/ComponentLink.h"
#include "tarvel/zol/dd/Distributor.h"
#include "tarvel/zol/dd/InterComponentCom.h"
#include "tarvel/zol/dd/Proxy.h"
#include "tarvel/zol/dd/RemoteDeviceController.h"

using namespace tarvel::zol;
using namespace tarvel::zol::dd;
using kx::ddtest::Device;
using kx::testing::waitUntil;
using tarvel::system::JsonUtility;
using namespace std::chrono_literals;

namespace {

// Gives a message as one comparable string: its JSON form, plus " from <origin>" when an origin is
// set. The JSON form leaves the origin out, so without this suffix two messages that differ only
// in origin would compare equal.
std::string wire(const DDMessage& message)
{
    std::string text = JsonUtility::toJsonString(JsonMessageUtil::fromDDMessage(message));
    if (message.origin) {
        text += " from " + *message.origin;
    }
    return text;
}

// Builds the text wire() gives for a node message without an origin. The topic is turned into its
// type by parsing a one-member document with toDDMessage, so a misspelt topic becomes the
// undefined type and the expected text then matches no real message.
std::string update(const std::string& topic, const std::string& ifName, const std::string& node,
                   const std::string& value)
{
    return wire(DDMessage(JsonMessageUtil::toDDMessage(JsonUtility::toJsonValue(R"({"topic":")" + topic + "\"}")).type,
                          ifName, node, value));
}

// Counts hits of needle in text. The search resumes one character after a hit rather than after
// its end, so overlapping hits count too: "aa" occurs twice in "aaa".
int occurrences(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

/// Records messages as wire text (with their origin).
class Messages
{
public:
    // Meant to be called from signal callbacks while the test thread polls the same object, hence
    // the lock around the vector.
    void add(const DDMessage& message)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.push_back(wire(message));
    }
    // Returns a copy made under the lock, so callers can walk it while further messages come in.
    // has() and hasTopic() both go through it and must not hold the lock themselves, as the mutex
    // is not recursive.
    std::vector<std::string> all() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }
    // Needs the whole text to match, origin included: a message recorded with " from peerX" is not
    // found by its text without that suffix.
    bool has(const std::string& text) const
    {
        for (const auto& t : all()) {
            if (t == text) {
                return true;
            }
        }
        return false;
    }
    // Looks for the quoted topic with its closing quote, so "fullUpdate" does not match a recorded
    // "fullUpdateRequest". It depends on the JSON text having no space after the colon.
    bool hasTopic(const std::string& topic) const
    {
        for (const auto& t : all()) {
            if (t.find("\"topic\":\"" + topic + "\"") != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

class DataDistribution : public ::testing::Test
{
protected:
    // One set of servers is shared by the tests of a suite, which is why tests take unique
    // component names. Routing inherits this pair of functions, so its suite fills and empties the
    // same static pointer for itself.
    static void SetUpTestSuite() { servers = std::make_unique<kx::testing::RedisServers>(); }
    static void TearDownTestSuite() { servers.reset(); }

    // Creates a Redis transport and also keeps it in the fixture, so that TearDown can stop its
    // callbacks even when the test has handed it to a device.
    std::shared_ptr<tarvel::commframework::ITransport> makeTransport()
    {
        auto transport = tarvel::commframework::createTransporter(tarvel::commframework::Transporters::redis,
                                                                  tarvel::system::protectedRun, 3);
        transports.push_back(transport);
        return transport;
    }

    // Calls the device's whoami function from the outside through a new required node and returns
    // the result as text. With a device built with 2, argument 5 gives "10"; with 3 it gives "15".
    // If no result arrives in time, a TimeoutException leaves this function.
    std::string call(Device& device, int argument, std::chrono::milliseconds timeout = 5s)
    {
        tarvel::commframework::RequiredFunctionNode caller(
            device.transport->createTransportContext("127.0.0.1"), device.component.name() + ":values:whoami",
            timeout, "{}");
        Json::Value args(Json::objectValue);
        args["value"] = argument;
        return caller.call(args);
    }

    // Runs after the test body's locals are gone but before the fixture's members are destroyed.
    // Stopping callback processing here means that the members of a derived fixture such as
    // Routing are torn down with the transports already quiet.
    void TearDown() override
    {
        for (auto& transport : transports) {
            transport->stopCallbackProcessing();
        }
    }

    static std::unique_ptr<kx::testing::RedisServers> servers;
    std::vector<std::shared_ptr<tarvel::commframework::ITransport>> transports;
};

std::unique_ptr<kx::testing::RedisServers> DataDistribution::servers;

} // namespace

// --- the component link

TEST_F(DataDistribution, LocalEventsLeaveAsMessagesAndOnlyTheMastersResultCounts)
{
    // The device multiplies by 2, so the calls below expect "10" for 5 and "12" for 6.
    Device device(makeTransport(), kx::zoltest::uniqueComponentName("link"), 2);
    Messages out;
    {
        // Lives in an inner block so that its destruction can be observed: the last call of the
        // test is made with no link left. It starts as a slave, since setAsMaster comes only
        // later.
        ComponentLink link(device.component.name(), {});
        link.newUpdateSignal.connect([&](const DDMessage& m) { out.add(m); });
        link.addInterface(device.values);
        // Added a second time on purpose. Were the node's signals connected twice, the write below
        // would be recorded as two messages and the exact comparison would fail.
        link.addInterface(device.values);

        device.values.counter->write(4);
        EXPECT_EQ(out.all(), std::vector<std::string>{update("valueUpdate", "values", "counter", "4")})
            << "one message per event although the interface was added twice";

        device.values.counter->unpublish();
        EXPECT_TRUE(out.has(update("unpublishValue", "values", "counter", "")));

        // Empties the record so that the topic checks below see only what the call produces.
        out.clear();
        // The short timeout keeps the test quick, because this call is expected to run into it.
        // The handler does run, as the run count of 1 shows, but a slave's result neither goes out
        // as a message nor reaches the caller.
        EXPECT_THROW(call(device, 5, 800ms), tarvel::commframework::TimeoutException)
            << "a slave drops its own result";
        EXPECT_TRUE(out.hasTopic("functionCallTrigger"));
        EXPECT_FALSE(out.hasTopic("functionCallResult"));
        EXPECT_EQ(device.values.handlerRuns, 1);

        link.setAsMaster(true);
        EXPECT_EQ(call(device, 5), "10");
        EXPECT_TRUE(out.hasTopic("functionCallResult"));
    }
    EXPECT_EQ(call(device, 6), "12") << "a link that goes gives the function node its own wiring back";
}

TEST_F(DataDistribution, IncomingMessagesAreAppliedAndTheMasterPassesThemOn)
{
    Device device(makeTransport(), kx::zoltest::uniqueComponentName("apply"), 2);
    ComponentLink link(device.component.name(), {});
    Messages out;
    link.newUpdateSignal.connect([&](const DDMessage& m) { out.add(m); });
    link.addInterface(device.values);

    DDMessage request(DDMessageType::fullUpdateRequest);
    // The origin names the peer a message came from. It is set by hand here because the link is
    // driven directly, without the inter-component communication in front of it.
    request.origin = "peerX";
    link.onNewMessage(request);
    EXPECT_TRUE(out.all().empty()) << "a slave does not answer a full update request";

    DDMessage change(DDMessageType::valueUpdate, "values", "counter", "7");
    change.origin = "peerX";
    link.onNewMessage(change);
    EXPECT_EQ(device.values.counter->read(), 7);
    EXPECT_TRUE(out.all().empty()) << "a slave neither echoes nor passes on";

    link.setAsMaster(true);
    // Only the payload is replaced; type and origin stay, so the text expected below still ends in
    // " from peerX".
    change.payload = JsonMessageUtil::packNodeUpdate("values", "counter", "8");
    link.onNewMessage(change);
    EXPECT_EQ(device.values.counter->read(), 8);
    EXPECT_EQ(out.all(), std::vector<std::string>{wire(change)}) << "the master passes it on with its origin";

    out.clear();
    link.onNewMessage(request);
    // The answer carries the origin of the request and the value 8, the last one applied to the
    // node.
    DDMessage full(DDMessageType::fullUpdate, JsonMessageUtil::packNodeUpdateVector({{"values", "counter", "8"}}));
    full.origin = "peerX";
    EXPECT_EQ(out.all(), std::vector<std::string>{wire(full)});

    out.clear();
    // Sent without an origin and while the link is master, yet the record has to stay empty:
    // unlike a value update, an unpublication is applied but not passed on.
    link.onNewMessage(DDMessage(DDMessageType::unpublishValue, "values", "counter", ""));
    EXPECT_FALSE(device.values.counter->published());
    EXPECT_TRUE(out.all().empty()) << "an unpublication received is not sent again";
    link.onNewMessage(request);
    // With the only value node unpublished, the answer is still sent, with an empty array as
    // payload and not null.
    DDMessage empty(DDMessageType::fullUpdate, Json::Value(Json::arrayValue));
    empty.origin = "peerX";
    EXPECT_EQ(out.all(), std::vector<std::string>{wire(empty)}) << "a full update lists only published nodes";

    tarvel::system::test::LoggingFixture logs;
    // A node that the link does not know is reported in the log with its full name and the value,
    // and no exception reaches the caller.
    link.onNewMessage(DDMessage(DDMessageType::valueUpdate, "values", "missing", "1"));
    EXPECT_NE(logs.output().find("Could not find node " + device.component.name() +
                                 ":values:missing to synchronize with value 1"),
              std::string::npos);
}

TEST_F(DataDistribution, AFullUpdateReadsThePublishedValuesAtOnceAndAVanishedKeyGetsTheNodesOwnAnswer)
{
    Device device(makeTransport(), kx::zoltest::uniqueComponentName("readall"), 2);
    // A second value node under the same interface name, created directly on the transport, so
    // that the full update has two values to read.
    ProvidedValueNode<IntConverter> level(device.transport->createTransportContext("127.0.0.1"),
                                          device.component.name() + ":values:level", kx::ddtest::intMeta, false);
    ComponentLink link(device.component.name(), {});
    Messages out;
    link.newUpdateSignal.connect([&](const DDMessage& m) { out.add(m); });
    link.addInterface(device.values);
    // Added one by one because it is not part of device.values. The cast hands it over as its
    // generic base.
    link.addNode(static_cast<GenericProvidedValueNode&>(level));
    link.setAsMaster(true);
    device.values.counter->write(5);
    level.write(9);
    // Gone behind the node's back: the node's own read answers its default.
    servers->framework().command("DEL " + level.name());
    // Sets the server's command counters to zero. It has to come after the writes and the deletion
    // and before the request, so that the statistics read below cover the full update alone.
    servers->framework().command("CONFIG RESETSTAT");
    out.clear();

    DDMessage request(DDMessageType::fullUpdateRequest);
    request.origin = "peerX";
    link.onNewMessage(request);
    // The key of level is deleted but the node still counts as published, so it stays in the list
    // with 0, its default, and not with the 9 written earlier.
    DDMessage full(DDMessageType::fullUpdate,
                   JsonMessageUtil::packNodeUpdateVector({{"values", "counter", "5"}, {"values", "level", "0"}}));
    full.origin = "peerX";
    EXPECT_EQ(out.all(), std::vector<std::string>{wire(full)});
    // INFO commandstats lists a call count per command. One MGET for two nodes shows that the
    // values were fetched together. The comma in the searched text ends the number, so 10 or more
    // calls would not match.
    const std::string stats = servers->framework().command("INFO commandstats");
    EXPECT_NE(stats.find("cmdstat_mget:calls=1,"), std::string::npos) << stats;
}

TEST_F(DataDistribution, AFullComponentUpdateDescribesEveryNodeOnSlaveAndMaster)
{
    Device device(makeTransport(), kx::zoltest::uniqueComponentName("describe"), 2);
    ComponentLink link(device.component.name(), {});
    Messages out;
    link.newUpdateSignal.connect([&](const DDMessage& m) { out.add(m); });
    link.addInterface(device.values);

    FullComponentUpdate expected;
    // The counter has not been written yet, so it is expected without a value. It still has to
    // appear with its metadata, unlike in a plain full update, which lists published nodes only.
    expected.valueNodeUpdates.push_back({"values", "counter", std::nullopt, kx::ddtest::intMeta});
    expected.functionNodeUpdates.push_back({"values", "whoami", true, "{}"});
    // The link is still a slave here. It answers all the same, whereas a plain full update request
    // is left to the master. The request has no origin, so neither has the answer.
    link.onNewMessage(DDMessage(DDMessageType::fullComponentUpdateRequest));
    EXPECT_EQ(out.all(),
              std::vector<std::string>{wire(DDMessage(DDMessageType::fullComponentUpdate,
                                                      JsonMessageUtil::fromFullComponentUpdate(expected)))});

    out.clear();
    link.setAsMaster(true);
    device.values.counter->write(3);
    expected.valueNodeUpdates[0].value = "3";
    link.onNewMessage(DDMessage(DDMessageType::fullComponentUpdateRequest));
    // Searches the record instead of comparing all of it, because the write of 3 above has already
    // left a value update there.
    EXPECT_TRUE(out.has(wire(
        DDMessage(DDMessageType::fullComponentUpdate, JsonMessageUtil::fromFullComponentUpdate(expected)))));
}

TEST_F(DataDistribution, ACallFromASlaveRunsOnTheMasterWhoseResultGoesOut)
{
    Device device(makeTransport(), kx::zoltest::uniqueComponentName("trigger"), 2);
    ComponentLink link(device.component.name(), {});
    link.setAsMaster(true);
    link.addInterface(device.values);
    Messages out;
    link.newUpdateSignal.connect([&](const DDMessage& m) { out.add(m); });

    // The payload holds the call's ID beside its arguments. The trigger is given to the link as if
    // a slave peer had sent it; no caller on this device is involved.
    DDMessage trigger(DDMessageType::functionCallTrigger, "values", "whoami",
                      R"({"callID":"c1","args":{"value":4}})");
    trigger.origin = "peerX";
    link.onNewMessage(trigger);
    EXPECT_EQ(device.values.handlerRuns, 1);
    const auto messages = out.all();
    // Exactly two messages, and in this order: the result first, then the trigger itself.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("functionCallResult"), std::string::npos);
    // The routing leaves out the peer named as origin when the master sends a message. A result
    // that kept "peerX" would therefore miss the very peer that asked for it.
    EXPECT_EQ(messages[0].find(" from "), std::string::npos) << "a result goes to every peer, its origin too";
    EXPECT_EQ(messages[1], wire(trigger)) << "the trigger is passed on to the other peers";
}

// --- the component's handle

TEST_F(DataDistribution, TheHandleRunsDataDistributionAndTheMasterNodeFollowsTheRole)
{
    Device device(makeTransport(), kx::zoltest::uniqueComponentName("handle"), 2);
    // Watches the role from the outside, as another process would, through the component's
    // published master node.
    RequiredReadOnlyValueNode<BoolConverter> master(device.transport->createTransportContext("127.0.0.1"),
                                                    device.component.name() + ":component:master",
                                                    ProvidedComponentInterface::masterMetadata);
    EXPECT_TRUE(master.read());
    device.component.set_data_distribution_master(false);
    EXPECT_FALSE(master.read()) << "the node follows the role without data distribution";
    device.component.set_data_distribution_master(true);

    // The component was master before this call and reads as slave after it: starting data
    // distribution takes the role away until it is set again.
    auto handle = device.component.start_data_distribution({"peer@127.0.0.1"}, {});
    ASSERT_TRUE(handle);
    EXPECT_FALSE(master.read());
    // An empty handle is the answer to a second start; the running data distribution is left as it
    // is.
    EXPECT_FALSE(device.component.start_data_distribution({"peer@127.0.0.1"}, {})) << "it runs already";
    device.component.set_data_distribution_master(true);
    EXPECT_TRUE(master.read());
    // Puts the role back to slave before the handles go. Otherwise the final check, that the node
    // reads true once data distribution has ended, would hold without anything having happened.
    device.component.set_data_distribution_master(false);

    // Copies share ownership. Resetting the first handle changes nothing, and only the reset of
    // the last copy ends data distribution and makes the component master again.
    auto copy = handle;
    handle.reset();
    EXPECT_FALSE(master.read()) << "another copy still holds it";
    copy.reset();
    EXPECT_TRUE(master.read());
    EXPECT_EQ(call(device, 3), "6") << "the function answers its callers again";
    // The handle returned here is a temporary that does not outlive the statement, so the explicit
    // stop that follows comes when no handle is left.
    EXPECT_TRUE(device.component.start_data_distribution({}, {})) << "it can start again";
    device.component.stop_data_distribution();
}

// --- routing between the device and its peers

class Routing : public DataDistribution
{
protected:
    /// A peer's channel, as the peer's own device publishes it.
    struct Peer
    {
        // Plays the peer's side of a channel. The master writes to trigger, which is recorded in
        // received, and the peer answers by writing to update.
        Peer(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name)
            : channel(std::move(transport), name + ":_dataDistribution_")
        {
            // Connected before trigger is published, so the callback is in place by the time the
            // node can be written.
            channel.trigger->changed.connect(
                [this](const Json::Value& v) { received.add(JsonMessageUtil::toDDMessage(v)); }, false);
            channel.trigger->publish();
            channel.update->publish();
        }
        // Outlives the channel, whose callbacks write into it.
        Messages received;
        ProvidedDataDistributionInterface channel;
    };

    // The list given to start() holds one peer twice and two texts that have to be rejected,
    // "bad@" with no address and "a@b@c" with two separators. The tests thus also show that such
    // entries do not disturb the valid ones. No mastership is set, so a test begins as a slave.
    Routing()
        : transport(makeTransport()), name(kx::zoltest::uniqueComponentName("route")),
          x(transport, name + "X"), y(transport, name + "Y"), own(transport, name + ":_dataDistribution_")
    {
        com = std::make_unique<InterComponentCom>(_data());
        com->incomingSignal.connect([this](const DDMessage& m) { incoming.add(m); });
        com->start(name, {xKey(), yKey(), xKey(), "bad@", "a@b@c"});
        // Records what the tested component writes to its own channel, which is the way a slave
        // reaches its master.
        own.update->changed.connect([this](const Json::Value& v) { sent.add(JsonMessageUtil::toDDMessage(v)); },
                                    false);
    }

    // Drops the communication object first, while the recorders and channels that its signal and
    // controllers use still exist.
    ~Routing() override { com.reset(); }

    // The form in which a peer is listed, looked up with remoteController() and named as the
    // origin of its messages.
    std::string xKey() const { return name + "X@127.0.0.1"; }
    std::string yKey() const { return name + "Y@127.0.0.1"; }

    std::unique_ptr<InterComponentComData> _data()
    {
        auto data = std::make_unique<InterComponentComData>();
        data->tick = std::make_unique<tarvel::system::CyclicTick>();
        data->componentName = name;
        data->transport = transport;
        return data;
    }

    std::shared_ptr<tarvel::commframework::ITransport> transport;
    // Declared before the channels because their names are built from it: members are initialised
    // in declaration order, whatever the order in the constructor.
    std::string name;
    // Outlive the channels and the link whose callbacks write into them.
    Messages incoming;
    Messages sent;
    Peer x;
    Peer y;
    // The far end of the tested component's own channel. Through it a test acts as the master,
    // writing to own.trigger and watching own.update.
    RequiredDataDistributionInterface own;
    std::unique_ptr<InterComponentCom> com;
};

TEST_F(Routing, TheMasterSendsToEveryPeerButTheOrigin)
{
    EXPECT_TRUE(com->remoteController(xKey()));
    EXPECT_FALSE(com->remoteController("bad@")) << "rejected peer texts get no controller";
    com->setMastership(true);

    // Carries peer X as origin, so it may reach Y only. The full update below has the same origin
    // and still goes to both.
    DDMessage change(DDMessageType::valueUpdate, "values", "counter", "1");
    change.origin = xKey();
    com->onTrigger(change);
    DDMessage full(DDMessageType::fullUpdate, Json::Value(Json::arrayValue));
    full.origin = xKey();
    com->onTrigger(full);
    // Has no origin, so both peers must get it. It is sent last and waited for, which gives the
    // earlier messages time to arrive before the check that X did not get its own change back.
    const DDMessage plain(DDMessageType::valueUpdate, "values", "counter", "2");
    com->onTrigger(plain);

    EXPECT_TRUE(waitUntil([&] { return x.received.has(wire(plain)) && y.received.has(wire(plain)); }));
    // The expected text is rebuilt from type and payload because the origin is not part of what
    // travels: received copies have none.
    EXPECT_FALSE(x.received.has(wire(DDMessage(change.type, change.payload)))) << "not back to its origin";
    EXPECT_TRUE(y.received.has(wire(DDMessage(change.type, change.payload))));
    EXPECT_TRUE(x.received.has(wire(DDMessage(full.type, full.payload)))) << "a full update goes to all";
    EXPECT_TRUE(y.received.has(wire(DDMessage(full.type, full.payload))));
    EXPECT_TRUE(waitUntil([&] { return x.received.hasTopic("init"); })) << "the master says hello";
    EXPECT_TRUE(sent.all().empty()) << "the master's own outbox stays unused";

    // A peer's message reaches the link only on the master, with its origin.
    x.channel.update->write(JsonMessageUtil::fromDDMessage(plain));
    // The peer's message has no origin on the wire. The communication object adds it, using the
    // peer's key from the list, before the link sees the message.
    EXPECT_TRUE(waitUntil([&] { return incoming.has(wire(plain) + " from " + xKey()); }));
}

TEST_F(Routing, ASlaveSendsOnItsOwnChannelAndDropsPeerMessages)
{
    const DDMessage plain(DDMessageType::valueUpdate, "values", "counter", "3");
    com->onTrigger(plain);
    EXPECT_TRUE(waitUntil([&] { return sent.has(wire(plain)); }));

    // Written by a peer while this component is a slave, so it must not come in. The marker is
    // written afterwards through the component's own channel; its arrival ends the wait before the
    // absence is checked.
    x.channel.update->write(JsonMessageUtil::fromDDMessage(plain));
    const DDMessage marker(DDMessageType::valueUpdate, "values", "counter", "4");
    own.trigger->write(JsonMessageUtil::fromDDMessage(marker));
    EXPECT_TRUE(waitUntil([&] { return incoming.has(wire(marker)); })) << "what the master writes arrives";
    EXPECT_FALSE(incoming.has(wire(plain) + " from " + xKey()));
    EXPECT_FALSE(x.received.hasTopic("init")) << "a slave says no hello";
}

TEST_F(Routing, AWellFormedInjectionIsWatchedAndConfirmedAMalformedOneIgnored)
{
    tarvel::system::test::LoggingFixture logs;
    const std::string proxy = name + "P@127.0.0.1";
    // Takes the master's place and asks this component to watch one more peer, which was not in
    // the list given to start().
    own.trigger->write(JsonMessageUtil::fromDDMessage(DDMessage(DDMessageType::injectProxy, Json::Value(proxy))));
    EXPECT_TRUE(waitUntil([&] { return sent.hasTopic("injectProxyConfirm"); }));
    // The confirmation repeats the peer text unchanged; the side that injects compares it with the
    // name it sent.
    EXPECT_TRUE(sent.has(wire(DDMessage(DDMessageType::injectProxyConfirm, Json::Value(proxy)))));
    EXPECT_TRUE(com->remoteController(proxy));

    // Two payloads that fail for different reasons: an object is not a peer text at all, and the
    // second is a text with one separator too many. Each leaves its own log line, checked at the
    // end.
    for (const char* payload : {R"({"name": "x@127.0.0.1"})", R"("a@b@127.0.0.1")"}) {
        own.trigger->write(JsonMessageUtil::fromDDMessage(
            DDMessage(DDMessageType::injectProxy, JsonUtility::toJsonValue(payload))));
    }
    const DDMessage marker(DDMessageType::init);
    own.trigger->write(JsonMessageUtil::fromDDMessage(marker));
    // The injected proxy answers the marker with a full update request of its own: wait for that too,
    // so that the count below only shows what the malformed injections may have added.
    EXPECT_TRUE(waitUntil([&] { return incoming.has(wire(marker)) && sent.hasTopic("fullUpdateRequest"); }));
    EXPECT_FALSE(com->remoteController("a@b@127.0.0.1"));
    EXPECT_EQ(sent.all().size(), 2u) << "one confirmation, one full update request; nothing for the malformed";
    EXPECT_NE(logs.output().find("ignoring proxy injection whose payload is not a string"), std::string::npos);
    EXPECT_NE(logs.output().find("remote component a@b@127.0.0.1 has wrong format and is ignored"),
              std::string::npos);
}

// --- two devices kept in step

TEST_F(DataDistribution, TwoDevicesStayInStepAndSwitchRoles)
{
    const std::string base = kx::zoltest::uniqueComponentName("pair");
    // The factors differ, 2 for A and 3 for B, so a call's result tells whose handler produced it:
    // 5 gives "10" from A and "15" from B.
    Device a(makeTransport(), base + "A", 2);
    Device b(makeTransport(), base + "B", 3);
    // Written before data distribution starts, so no value update is sent for it. B can learn the
    // 11 only from the full update that follows the handshake.
    a.values.counter->write(11);
    auto handleA = a.component.start_data_distribution({base + "B@127.0.0.1"}, {});
    auto handleB = b.component.start_data_distribution({base + "A@127.0.0.1"}, {});
    b.component.set_data_distribution_master(false);
    a.component.set_data_distribution_master(true);

    // Allows more time than the other waits because hello, request and full update have to pass
    // through both devices first. The check for publication comes first, as B's counter has not
    // been written by B.
    EXPECT_TRUE(waitUntil([&] { return b.values.counter->published() && b.values.counter->read() == 11; }, 20s))
        << "the slave gets the master's values";
    a.values.counter->write(12);
    EXPECT_TRUE(waitUntil([&] { return b.values.counter->read() == 12; }));
    b.values.counter->write(13);
    EXPECT_TRUE(waitUntil([&] { return a.values.counter->read() == 13; }));

    // B's own handler would give "15". It runs as well, as the counts below show, but its result
    // is dropped and the master's "10" reaches the caller.
    EXPECT_EQ(call(b, 5), "10") << "a call on the slave is answered by the master";
    EXPECT_TRUE(waitUntil([&] { return b.values.handlerRuns == 1 && a.values.handlerRuns == 1; }));
    EXPECT_EQ(call(a, 5), "10");
    EXPECT_TRUE(waitUntil([&] { return b.values.handlerRuns == 2; })) << "the master repeats the call to slaves";

    // Roles switch: the new master's values win.
    a.component.set_data_distribution_master(false);
    b.component.set_data_distribution_master(true);
    b.values.counter->write(20);
    EXPECT_TRUE(waitUntil([&] { return a.values.counter->read() == 20; }));
    // The same call on A now gives B's result, 5 times 3, which shows that A's own answer of "10"
    // is dropped since the switch.
    EXPECT_EQ(call(a, 5), "15");

    handleB.reset();
    handleA.reset();
}

TEST_F(Routing, APeersChannelResetsWhenItGoesAndReportsWriteFailuresOnlyAfterASuccess)
{
    tarvel::system::test::LoggingFixture logs;
    // A controller on its own, with no communication object and no ticks from outside, so the test
    // decides when cyclic() runs.
    auto controller = createRemoteDeviceController(transport, name + "Z@127.0.0.1:_dataDistribution_");
    auto& rdc = static_cast<RemoteDeviceController&>(*controller);
    controller->onTrigger(DDMessage(DDMessageType::init));
    EXPECT_EQ(logs.output().find("Error while trying to set remote dd if"), std::string::npos)
        << "a peer that was never reached fails silently";

    {
        Peer z(transport, name + "Z");
        controller->onTrigger(DDMessage(DDMessageType::init));
        EXPECT_TRUE(waitUntil([&] { return z.received.hasTopic("init"); }));
        // One tick takes the state machine from its unknown state to waiting for a request.
        // Without it the full update request written next would come in a state that is not
        // waiting for one.
        controller->cyclic();
        z.channel.update->write(JsonMessageUtil::fromDDMessage(DDMessage(DDMessageType::fullUpdateRequest)));
        EXPECT_TRUE(waitUntil([&] { return rdc.stateMachine().current() == rdc.context().waitForFullUpdateConfirm.get(); }));
    }
    // Peer z has left its block, which took its nodes away. The controller notices without a
    // further tick or message.
    EXPECT_TRUE(waitUntil([&] { return rdc.stateMachine().current() == rdc.context().unknownState.get(); }))
        << "the peer's update node went: the channel starts over";
    controller->onTrigger(DDMessage(DDMessageType::init));
    EXPECT_EQ(logs.output().find("Error while trying to set remote dd if"), std::string::npos)
        << "the reset forgot the earlier success";

    // The peer returns under the same name and the first message gets through. Once its trigger is
    // unpublished the next write fails, and now the failure is logged because a success came
    // before it.
    Peer again(transport, name + "Z");
    controller->onTrigger(DDMessage(DDMessageType::init));
    again.channel.trigger->unpublish();
    controller->onTrigger(DDMessage(DDMessageType::init));
    EXPECT_NE(logs.output().find("Error while trying to set remote dd if " + name + "Z:_dataDistribution_ with: "),
              std::string::npos);
}

TEST_F(DataDistribution, AProxyLinkMirrorsWhatAFullComponentUpdateDescribes)
{
    auto transport = makeTransport();
    const std::string name = kx::zoltest::uniqueComponentName("mirror");
    auto link = createComponentLink(DDMode::proxy, name, {}, transport);
    auto& proxyLink = static_cast<ProxyComponentLink&>(*link);
    const auto context = transport->createTransportContext("127.0.0.1");
    // These nodes look at the mirrored component as a client would, by name only, so they show
    // what the proxy link has really put on the server.
    tarvel::commframework::RequiredNode counter(context, name + ":values:counter", kx::ddtest::intMeta);
    tarvel::commframework::RequiredNode hidden(context, name + ":values:hidden", kx::ddtest::intMeta);
    tarvel::commframework::RequiredFunctionNode whoami(context, name + ":values:whoami", 1s, "{}");

    FullComponentUpdate update;
    // Three cases in one update: a value node with a value, one without, and a function that
    // exists but is not published.
    update.valueNodeUpdates.push_back({"values", "counter", std::string("5"), kx::ddtest::intMeta});
    update.valueNodeUpdates.push_back({"values", "hidden", std::nullopt, kx::ddtest::intMeta});
    update.functionNodeUpdates.push_back({"values", "whoami", false, "{}"});
    link->onNewMessage(
        DDMessage(DDMessageType::fullComponentUpdate, JsonMessageUtil::fromFullComponentUpdate(update)));
    // Two value nodes and one function node, counted whether or not they have a value or are
    // published.
    EXPECT_EQ(proxyLink.mirrorCount(), 3u);
    EXPECT_EQ(counter.read(), "5");
    EXPECT_FALSE(hidden.available()) << "an entry without value creates the node but writes nothing";
    EXPECT_FALSE(whoami.callable());

    // Sends the same three nodes again with a new value and the function now published, to tell
    // updating from creating.
    update.valueNodeUpdates[0].value = "6";
    update.functionNodeUpdates[0].published = true;
    link->onNewMessage(
        DDMessage(DDMessageType::fullComponentUpdate, JsonMessageUtil::fromFullComponentUpdate(update)));
    EXPECT_EQ(proxyLink.mirrorCount(), 3u) << "known nodes are updated, not created again";
    EXPECT_EQ(counter.read(), "6");
    EXPECT_TRUE(whoami.callable());

    link->onNewMessage(DDMessage(DDMessageType::unpublishFunctionCall, "values", "whoami", ""));
    EXPECT_FALSE(whoami.callable());
    // No full component update has described a node called "other". The message for whoami after
    // it still has to take effect.
    link->onNewMessage(DDMessage(DDMessageType::publishFunctionCall, "values", "other", ""));
    link->onNewMessage(DDMessage(DDMessageType::publishFunctionCall, "values", "whoami", ""));
    EXPECT_TRUE(whoami.callable());

    // Removes the mirrors themselves, not just their values: the count falls to zero and clients
    // see neither the value nor the function.
    link->onNewMessage(DDMessage(DDMessageType::removeProxyNodes));
    EXPECT_EQ(proxyLink.mirrorCount(), 0u);
    EXPECT_FALSE(counter.available());
    EXPECT_FALSE(whoami.callable());
}

TEST_F(DataDistribution, TheDistributorLogsOnlyRoleChangesButAppliesEveryCall)
{
    Device device(makeTransport(), kx::zoltest::uniqueComponentName("roles"), 2);
    RequiredDataDistributionInterface channel(device.transport, device.component.name() + ":_dataDistribution_");
    tarvel::system::test::LoggingFixture logs;
    // Built directly under the device's name, without the component's handle, so the test controls
    // when it starts and which role it is given.
    Distributor distributor(device.transport, device.component.name(), {}, {});
    distributor.setAsMaster(true);
    EXPECT_EQ(logs.output().find("Set data distribution mastership"), std::string::npos) << "not started yet";

    distributor.start(device.component.componentIntrospection());
    tarvel::commframework::RequiredNode outbox(device.transport->createTransportContext("127.0.0.1"),
                                               device.component.name() + ":_dataDistribution_:update", "{}");
    ASSERT_TRUE(outbox.available());
    distributor.setAsMaster(false);
    distributor.setAsMaster(true);
    distributor.setAsMaster(true);
    // After the start the role goes to false, true and true again. The repeated call adds no log
    // line, so the text for true occurs once.
    const std::string text = logs.output();
    EXPECT_NE(text.find("Set data distribution mastership to false"), std::string::npos);
    EXPECT_EQ(occurrences(text, "Set data distribution mastership to true"), 1);

    // Giving up the master role re-publishes the outbox: watchers see it go.
    std::atomic<int> deletions{0};
    channel.update->deleted.connect([&] { ++deletions; }, false);
    distributor.setAsMaster(false);
    EXPECT_TRUE(waitUntil([&] { return deletions >= 1; }));
    // The outbox has to be back after the deletion was seen: it is published again and not merely
    // taken away.
    EXPECT_TRUE(outbox.available());
}
