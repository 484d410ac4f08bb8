// Wire form of data-distribution messages, the channel state machines driven
// by scripted ticks and messages, peer-name parsing and the last-entry
// notificator. No server involved.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <json/value.h>

#include "tarvel/system/JsonUtility.h"
#include "tarvel/system/test/LoggingFixture.h"
#include "tarvel/zol/dd/Distributor.h"
#include "tarvel/zol/dd/InterComponentCom.h"
#include "tarvel/zol/dd/LocalDeviceController.h"
#include "tarvel/zol/dd/Messages.h"
#include "tarvel/zol/dd/RemoteDeviceController.h"

using namespace tarvel::zol::dd;
using tarvel::system::JsonUtility;

namespace {

// Lets the tests write documents as JSON text, which keeps missing members, null and wrong types
// visible in the test itself.
Json::Value parse(const std::string& text)
{
    return JsonUtility::toJsonValue(text);
}

// Compact JSON with the members in alphabetical order, which is why the expected texts put
// "payload" before "topic" whatever the order of assignment.
std::string text(const Json::Value& value)
{
    return JsonUtility::toJsonString(value);
}

} // namespace

TEST(DdMessage, EveryTypeTravelsUnderItsExactTopic)
{
    // Pairs each type with its text on the wire. The undefined type is left out because it has no
    // topic. A type added later is tested only if it is added here as well.
    const std::vector<std::pair<DDMessageType, std::string>> cases{
        {DDMessageType::init, "init"},
        {DDMessageType::fullUpdateRequest, "fullUpdateRequest"},
        {DDMessageType::fullUpdate, "fullUpdate"},
        {DDMessageType::fullUpdateDone, "fullUpdateDone"},
        {DDMessageType::fullComponentUpdateRequest, "fullComponentUpdateRequest"},
        {DDMessageType::fullComponentUpdate, "fullComponentUpdate"},
        {DDMessageType::valueUpdate, "valueUpdate"},
        {DDMessageType::unpublishValue, "unpublishValue"},
        {DDMessageType::functionCallTrigger, "functionCallTrigger"},
        {DDMessageType::functionCallResult, "functionCallResult"},
        {DDMessageType::injectProxy, "injectProxy"},
        {DDMessageType::injectProxyConfirm, "injectProxyConfirm"},
        {DDMessageType::removeProxyNodes, "removeProxyNodes"},
        {DDMessageType::publishFunctionCall, "publishFunctionCall"},
        {DDMessageType::unpublishFunctionCall, "unpublishFunctionCall"},
    };
    for (const auto& [type, topic] : cases) {
        SCOPED_TRACE(topic);
        DDMessage message(type, Json::Value(7));
        // Set only to show that it gets lost: it appears neither in the wire text nor in the
        // message read back.
        message.origin = "10.0.0.9";
        const Json::Value wire = JsonMessageUtil::fromDDMessage(message);
        EXPECT_EQ(text(wire), R"({"payload":7,"topic":")" + topic + R"("})");
        const DDMessage back = JsonMessageUtil::toDDMessage(wire);
        EXPECT_EQ(back.type, type);
        EXPECT_EQ(back.payload, Json::Value(7));
        EXPECT_FALSE(back.origin) << "the origin never travels";
    }
}

TEST(DdMessage, TopicsMatchExactlyOrGiveUndefined)
{
    // The undefined cases are a difference in case, a text one letter short, a missing topic and a
    // null document. "fullUpdate" and "fullUpdateDone" show that a topic is not matched by its
    // beginning.
    const std::vector<std::pair<std::string, DDMessageType>> cases{
        {R"({"topic": "fullUpdate", "payload": [1]})", DDMessageType::fullUpdate},
        {R"({"topic": "fullUpdateDone"})", DDMessageType::fullUpdateDone},
        {R"({"topic": "FullUpdate", "payload": [1]})", DDMessageType::undefined},
        {R"({"topic": "fullUpdat"})", DDMessageType::undefined},
        {R"({"payload": 1})", DDMessageType::undefined},
        {"null", DDMessageType::undefined},
    };
    for (const auto& [document, type] : cases) {
        SCOPED_TRACE(document);
        const DDMessage message = JsonMessageUtil::toDDMessage(parse(document));
        EXPECT_EQ(message.type, type);
        // An unknown topic also costs the message its payload: the [1] sent along with
        // "FullUpdate" is not kept.
        if (type == DDMessageType::undefined) {
            EXPECT_TRUE(message.payload.isNull());
        }
    }
    // Writing an undefined message leaves the topic member out, while the payload member is there
    // even when it is null.
    EXPECT_EQ(text(JsonMessageUtil::fromDDMessage(DDMessage(DDMessageType::undefined))), R"({"payload":null})");
    EXPECT_EQ(text(JsonMessageUtil::fromDDMessage(DDMessage(DDMessageType::init))), R"({"payload":null,"topic":"init"})");
}

TEST(DdMessage, ADocumentThatIsNotAnObjectIsRefused)
{
    // An array, a string and a number make the JSON library throw when a member is looked up. Null
    // is not in this list because it reads as an empty object and gives the undefined type, as
    // tested above.
    for (const char* document : {"[1, 2]", "\"init\"", "5"}) {
        SCOPED_TRACE(document);
        EXPECT_THROW(JsonMessageUtil::toDDMessage(parse(document)), Json::LogicError);
    }
}

TEST(DdMessage, NodeUpdatesCarryTheValueAsText)
{
    // The value is itself JSON but travels as a string, so its quotes are escaped and it comes
    // back as the same text, not as an object.
    const DDMessage message(DDMessageType::valueUpdate, "values", "counter", "{\"a\":1}");
    EXPECT_EQ(text(message.payload), R"({"ifName":"values","nodeName":"counter","value":"{\"a\":1}"})");
    EXPECT_EQ(JsonMessageUtil::unpackNodeUpdate(message.payload), NodeUpdate("values", "counter", "{\"a\":1}"));
    // Reading is lenient: the missing nodeName becomes an empty text and the number 5 becomes "5".
    EXPECT_EQ(JsonMessageUtil::unpackNodeUpdate(parse(R"({"ifName": "i", "value": 5})")), NodeUpdate("i", "", "5"));

    EXPECT_EQ(text(JsonMessageUtil::packNodeUpdateVector({})), "[]");
    const std::vector<NodeUpdate> updates{{"a", "x", "1"}, {"b", "y", "true"}};
    EXPECT_EQ(JsonMessageUtil::unpackNodeUpdateVector(JsonMessageUtil::packNodeUpdateVector(updates)), updates);
    // A null payload reads as an empty list and is no error.
    EXPECT_TRUE(JsonMessageUtil::unpackNodeUpdateVector(Json::Value()).empty());
}

TEST(DdMessage, FullComponentUpdateKeepsPresenceOfValues)
{
    FullComponentUpdate update;
    update.valueNodeUpdates.push_back({"values", "counter", std::string("3"), "{}"});
    // No value here means that the node exists but has nothing to show. The member is then left
    // out of the wire form, since null would be read back as an empty value.
    update.valueNodeUpdates.push_back({"values", "hidden", std::nullopt, "{\"m\":1}"});
    update.functionNodeUpdates.push_back({"values", "whoami", true, "{}"});
    const Json::Value wire = JsonMessageUtil::fromFullComponentUpdate(update);
    EXPECT_FALSE(wire["valueNodeUpdates"][1].isMember("value"));

    const FullComponentUpdate back = JsonMessageUtil::toFullComponentUpdate(wire);
    ASSERT_EQ(back.valueNodeUpdates.size(), 2u);
    EXPECT_EQ(back.valueNodeUpdates[0].value, std::optional<std::string>("3"));
    EXPECT_FALSE(back.valueNodeUpdates[1].value);
    EXPECT_EQ(back.valueNodeUpdates[1].meta, "{\"m\":1}");
    ASSERT_EQ(back.functionNodeUpdates.size(), 1u);
    EXPECT_TRUE(back.functionNodeUpdates[0].published);

    EXPECT_EQ(text(JsonMessageUtil::fromFullComponentUpdate({})), R"({"functionNodeUpdates":[],"valueNodeUpdates":[]})");

    // Misses the function list altogether, which reads as empty, and has a null value, which
    // counts as present with empty text. Only a missing member gives no value.
    const FullComponentUpdate partial = JsonMessageUtil::toFullComponentUpdate(
        parse(R"({"valueNodeUpdates": [{"ifName": "i", "nodeName": "n", "value": null, "meta": "{}"}]})"));
    ASSERT_EQ(partial.valueNodeUpdates.size(), 1u);
    EXPECT_EQ(partial.valueNodeUpdates[0].value, std::optional<std::string>(""))
        << "a null value is present and empty";
    EXPECT_TRUE(partial.functionNodeUpdates.empty());
}

// --- this device's channel: asks for a full update when the master says hello

class LdcMachine : public ::testing::Test
{
protected:
    // The machine works on the context by reference, so the context is declared first and outlives
    // it. The test sees the machine's output only through the context's signals, counted here.
    LdcMachine() : context(createDefaultLDCContext()), machine(*context)
    {
        context->requestFullUpdate.connect([this] { ++requests; });
        context->fullUpdateReceived.connect([this] { ++confirmations; });
    }

    // The states are objects owned by the context, so the current one is recognised by comparing
    // pointers.
    bool waiting() const { return machine.current() == context->waitForFullUpdate.get(); }

    std::unique_ptr<LDCSMContext> context;
    LDCStateMachine machine;
    int requests = 0;
    int confirmations = 0;
};

TEST_F(LdcMachine, HelloAsksOnceAndAFullUpdateIsConfirmedOnce)
{
    // Comes before any hello, so nothing is outstanding and no confirmation may follow.
    machine.onMsg(DDMessage(DDMessageType::fullUpdate));
    EXPECT_EQ(confirmations, 0) << "an unrequested full update is not confirmed";
    machine.onMsg(DDMessage(DDMessageType::init));
    machine.onMsg(DDMessage(DDMessageType::init));
    EXPECT_EQ(requests, 1) << "a second hello while waiting is ignored";
    machine.onMsg(DDMessage(DDMessageType::fullUpdateDone));
    EXPECT_TRUE(waiting()) << "fullUpdateDone is not fullUpdate";
    machine.onMsg(DDMessage(DDMessageType::fullUpdate));
    machine.onMsg(DDMessage(DDMessageType::fullUpdate));
    EXPECT_EQ(confirmations, 1);
    EXPECT_FALSE(waiting());

    // A second round after a completed one: the machine takes a new hello, so the count goes from
    // 1 to 2.
    machine.onMsg(DDMessage(DDMessageType::init));
    machine.onMsg(DDMessage(DDMessageType::fullComponentUpdate));
    EXPECT_EQ(confirmations, 2) << "a full component update counts too";
}

TEST_F(LdcMachine, GivesUpOnTheEightiethTickAndOnReset)
{
    machine.onMsg(DDMessage(DDMessageType::init));
    // Runs 79 ticks, after which the machine still waits. The single tick after the loop is the
    // eightieth and ends the wait.
    for (int tick = 1; tick < 80; ++tick) {
        machine.cyclic();
    }
    EXPECT_TRUE(waiting());
    machine.cyclic();
    EXPECT_FALSE(waiting());
    machine.onMsg(DDMessage(DDMessageType::fullUpdate));
    EXPECT_EQ(confirmations, 0) << "a full update after the window is not confirmed";

    machine.onMsg(DDMessage(DDMessageType::init));
    machine.reset();
    EXPECT_FALSE(waiting());
    machine.cyclic();
    // The two requests belong to the two hellos. Neither giving up nor the reset sends another.
    EXPECT_EQ(requests, 2) << "nothing is sent by reset or the ticks after it";
}

// --- a peer's channel on the master: hello, request, confirm

class RdcMachine : public ::testing::Test
{
protected:
    RdcMachine() : context(createDefaultRDCContext()), machine(*context)
    {
        // Stores the number of the tick in which a hello was sent, so a test can check the times
        // and not just the count.
        context->sendInit.connect([this] { hellos.push_back(tick); });
    }

    // Raises the number before running the machine, so the first tick is 1 and a hello sent during
    // it is recorded as 1.
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            ++tick;
            machine.cyclic();
        }
    }
    const IRDCState* state() const { return machine.current(); }

    std::unique_ptr<RDCSMContext> context;
    RDCStateMachine machine;
    int tick = 0;
    std::vector<int> hellos;
};

TEST_F(RdcMachine, SaysHelloEveryTwelveTicksToASilentPeer)
{
    // The first tick sends a hello at once and the next ones follow 12 ticks apart: 1, 13, 25, 37.
    // Stopping at 37 includes the fourth.
    ticks(37);
    EXPECT_EQ(hellos, (std::vector<int>{1, 13, 25, 37}));
}

TEST_F(RdcMachine, RequestAndConfirmBringThePeerInSync)
{
    // One tick leaves the unknown state and sends the hello; only then does the machine wait for a
    // request.
    ticks(1);
    machine.onMsg(DDMessage(DDMessageType::fullUpdateDone));
    EXPECT_EQ(state(), context->waitForFullUpdateRequest.get()) << "a confirmation before the request is ignored";
    machine.onMsg(DDMessage(DDMessageType::fullUpdateRequest));
    EXPECT_EQ(state(), context->waitForFullUpdateConfirm.get());
    machine.onMsg(DDMessage(DDMessageType::fullUpdate));
    EXPECT_EQ(state(), context->waitForFullUpdateConfirm.get());
    machine.onMsg(DDMessage(DDMessageType::fullUpdateDone));
    EXPECT_EQ(state(), context->inSync.get());
    // Far longer than the hello interval and the wait for a confirmation, so neither timer is
    // still running once the peer is in step.
    ticks(500);
    EXPECT_EQ(hellos.size(), 1u) << "in step: no more hellos";

    // The reset itself sends nothing: the state is unknown again, and the hello comes with the
    // next tick.
    machine.reset();
    EXPECT_EQ(state(), context->unknownState.get());
    ticks(1);
    EXPECT_EQ(hellos.size(), 2u) << "a resync starts with a hello on the next tick";
    machine.onMsg(DDMessage(DDMessageType::fullComponentUpdateRequest));
    EXPECT_EQ(state(), context->waitForFullUpdateConfirm.get()) << "a proxy's request counts too";
}

TEST_F(RdcMachine, AnUnconfirmedFullUpdateExpiresOnTheHundredAndFirstTick)
{
    ticks(1);
    machine.onMsg(DDMessage(DDMessageType::fullUpdateRequest));
    // Ticks 2 to 101, the whole wait. Tick 102 returns to the unknown state without a hello, which
    // follows on tick 103.
    ticks(100);
    EXPECT_EQ(state(), context->waitForFullUpdateConfirm.get());
    ticks(1);
    EXPECT_EQ(state(), context->unknownState.get());
    ticks(1);
    EXPECT_EQ(hellos.back(), tick) << "then the hello starts over";
}

// --- a proxy's injector

class InjectorMachine : public ::testing::Test
{
protected:
    InjectorMachine() : context(createDefaultProxyInjectorContext()), machine(*context)
    {
        // Has to be set before messages come in, because a confirmation counts only if its payload
        // equals this name.
        context->proxyName = "proxied@127.0.0.9";
        context->injectSignal.connect([this] { injections.push_back(tick); });
        context->injectedSignal.connect([this] { ++injected; });
        context->removedSignal.connect([this] { ++removed; });
    }

    void ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            ++tick;
            machine.cyclic();
        }
    }

    std::unique_ptr<ProxyInjectorSMContext> context;
    ProxyInjectorStateMachine machine;
    int tick = 0;
    std::vector<int> injections;
    int injected = 0;
    int removed = 0;
};

TEST_F(InjectorMachine, InjectsOnTheFirstTickAndEveryEightyOneTicksUntilConfirmed)
{
    // An injection on tick 1, then one each 81 ticks: 1 + 81 = 82 and 82 + 81 = 163.
    ticks(163);
    EXPECT_EQ(injections, (std::vector<int>{1, 82, 163}));
}

TEST_F(InjectorMachine, OnlyTheOwnConfirmationCountsAndResetRemovesOnce)
{
    ticks(1);
    // Three messages that must not count: a confirmation for another name, one whose payload is an
    // object holding the right name, and a message of the wrong type with the right name.
    machine.onMsg(DDMessage(DDMessageType::injectProxyConfirm, Json::Value("other@127.0.0.9")));
    machine.onMsg(DDMessage(DDMessageType::injectProxyConfirm, parse(R"({"name": "proxied@127.0.0.9"})")));
    machine.onMsg(DDMessage(DDMessageType::injectProxy, Json::Value("proxied@127.0.0.9")));
    EXPECT_EQ(injected, 0);
    machine.onMsg(DDMessage(DDMessageType::injectProxyConfirm, Json::Value("proxied@127.0.0.9")));
    machine.onMsg(DDMessage(DDMessageType::injectProxyConfirm, Json::Value("proxied@127.0.0.9")));
    EXPECT_EQ(injected, 1);
    // More than two injection intervals long, so a timer still running after the confirmation
    // would show up as further injections.
    ticks(200);
    EXPECT_EQ(injections.size(), 1u);
    // The first reset reports the removal because the proxy was confirmed. The second finds
    // nothing injected and stays silent.
    machine.reset();
    machine.reset();
    EXPECT_EQ(removed, 1);
    ticks(1);
    EXPECT_EQ(injections.size(), 2u) << "injected again after the reset";
}

// --- peer texts

TEST(DdRemoteName, PeerTextsGiveThePeersChannel)
{
    // An empty name means that the peer text is rejected. An empty log means that the log is not
    // looked at, not that it must be empty.
    struct Case
    {
        std::string peer;
        std::string name;
        std::string log;
    };
    // Without a name before the "@", or without an "@" at all, the generator's own component name
    // "comp" is used. The empty text is rejected too, but no log line is expected for it here.
    const std::vector<Case> cases{
        {"10.0.0.2", "comp@10.0.0.2:_dataDistribution_", ""},
        {"other@10.0.0.2", "other@10.0.0.2:_dataDistribution_", ""},
        {"@10.0.0.2", "comp@10.0.0.2:_dataDistribution_", ""},
        {"", "", ""},
        {"other@", "", "remote component other@ has missing remote address after @"},
        {"a@b@10.0.0.2", "", "remote component a@b@10.0.0.2 has wrong format and is ignored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peer);
        tarvel::system::test::LoggingFixture logs;
        EXPECT_EQ(RemoteCompNameGenerator("comp").generate(c.peer), c.name);
        if (!c.log.empty()) {
            EXPECT_NE(logs.output().find(c.log), std::string::npos) << logs.output();
        }
    }
}

TEST(DdNotificator, SignalsOnlyWhenTheLastEntryGoes)
{
    NoEntryLeftNotificator notificator;
    int signals = 0;
    notificator.noEntryLeft.connect([&] { ++signals; });
    // Removing from an empty notificator is no signal: nothing was there that could have gone
    // last.
    notificator.remove("x");
    notificator.add("a");
    notificator.add("b");
    // Added twice but held once, as the single removal of "b" further down is enough to give the
    // signal.
    notificator.add("b");
    notificator.remove("a");
    EXPECT_EQ(signals, 0);
    // An unknown name leaves "b" in place. The signal comes when "b" goes, and removing it once
    // more does not repeat it.
    notificator.remove("c");
    EXPECT_EQ(signals, 0);
    notificator.remove("b");
    EXPECT_EQ(signals, 1);
    notificator.remove("b");
    EXPECT_EQ(signals, 1);
}
