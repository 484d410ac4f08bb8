// The connector against real framework and persistence servers: values
// reach their nodes (read back with redis-cli), calls of the set-function
// nodes reach the setters, and destroying the connector undoes it all.

#include <TarvelVop/interface/common/typeplate/ProvidedIdentInterface.h>
#include <TarvelVop/interface/common/typeplate/ProvidedIdentSetInterface.h>
#include <TarvelVop/interface/common/typeplate/ProvidedModificationInterface.h>
#include <TarvelVop/interface/common/typeplate/ProvidedStatisticsInterface.h>
#include <TarvelVop/test/IdentityMetadataTable.h>
#include <kx/testing/ChildProcess.h>
#include <kx/testing/RedisServer.h>
#include <kx/testing/Wait.h>
#include <kxtypeplate/Connector.h>
#include <kxtypeplate/ProvidedSoftwareInterface.h>
#include <kxtypeplate/StringTypeplateFunctions.h>
#include <tarvel/commframework/Exceptions.h>
#include <tarvel/commframework/ITransport.h>
#include <tarvel/commframework/RequiredFunctionNode.h>
#include <tarvel/commframework/Transporters.h>
#include <tarvel/system/Exception.h>
#include <tarvel/system/ProtectedRun.h>
#include <tarvel/system/test/LoggingFixture.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/reader.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using kxtypeplate::Connector;
using kxtypeplate::IdentStatisticTypeplate;
using kxtypeplate::SetIdent;
using kxtypeplate::SetIdentModification;
using kxtypeplate::StringTypeplateSignals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tarvel::vop::common::typeplate::ProvidedSoftwareInterface;

namespace {

// A parse error is reported as a non-fatal failure, because the fatal macros cannot be used in a
// function that returns a value. The caller then goes on with whatever was parsed, and its own
// checks may fail too.
Json::Value parseJson(const std::string& text)
{
    Json::Value value;
    std::string errors;
    // newCharReader() gives a raw pointer that the caller owns, hence the unique_ptr.
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors << ": " << text;
    return value;
}

// Gives each test its own servers and a transport to them. The tests write through the transport
// and read back with a separate program, so a value counts as arrived when the server holds it,
// not when the framework believes so.
class ConnectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The servers must be running before the transport is created, since the transport has to
        // reach them.
        servers = std::make_unique<kx::testing::RedisServers>();
        transport = tarvel::commframework::createTransporter(tarvel::commframework::Transporters::redis,
                                                            tarvel::system::protectedRun, 2);
    }

    void TearDown() override
    {
        // The transport is still null if SetUp failed before creating it, as TearDown runs in that
        // case too. It is stopped here while the servers, which go with the fixture, are still
        // alive.
        if (transport) {
            transport->stopAndJoin();
        }
    }

    /// redis-cli's answer on the framework server, without the last line
    /// feed.
    std::string redisCli(std::vector<std::string> arguments)
    {
        // The connection options go in front of the caller's command. With --raw the reply comes
        // without redis-cli's own quoting, so quotes in a result are part of the stored value.
        arguments.insert(arguments.begin(), {"redis-cli", "-h", servers->framework().address(), "-p",
                                             std::to_string(servers->framework().port()), "--raw"});
        auto result = kx::testing::runProgram(arguments);
        // Non-fatal, so the test goes on with whatever output there was, and the error text
        // explains the failure.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Takes off one line feed at most; a line feed that ends the value itself stays. The check
        // for empty output guards back().
        if (!result.out.empty() && result.out.back() == '\n') {
            result.out.pop_back();
        }
        return result.out;
    }

    // Nodes hold JSON text: the string firmware comes back with its quotes, the number 5 without.
    // A key that does not exist gives the empty text.
    std::string get(const std::string& key) { return redisCli({"GET", key}); }

    // Declared before the transport, so it is destroyed after it.
    std::unique_ptr<kx::testing::RedisServers> servers;
    std::shared_ptr<tarvel::commframework::ITransport> transport;
};

} // namespace

// Follows one signal set through three states: connected without a first write, disconnected, and
// connected again with a first write.
TEST_F(ConnectorTest, SoftwareTypeplateReachesItsFiveNodes)
{
    ProvidedSoftwareInterface software(transport, "deviceTypeplate:deviceSoftware");
    // Creating the interface is enough to publish the metadata; no connector exists yet.
    EXPECT_EQ(get("deviceTypeplate:deviceSoftware:name.meta"), tarvel::vop::test::identMetadata[0].metadata);
    StringTypeplateSignals signals;
    signals.name.assign_and_signal("before");
    // Taken before connecting, because the node may already hold a value from the interface
    // itself. The test needs no assumption about what that value is.
    const std::string before = get("deviceTypeplate:deviceSoftware:name");
    {
        // The inner scope sets the connector's lifetime, while signals and software live on after
        // it.
        Connector connector;
        connector.swTypeplate(signals, software, false);
        EXPECT_EQ(get("deviceTypeplate:deviceSoftware:name"), before) << "writeNow false writes nothing";

        tarvel::vop::common::StringTypeplate typeplate;
        typeplate.name = "firmware";
        typeplate.partNumber = "1234.5678";
        typeplate.version = "2.4.1";
        typeplate.productDate = "2024-03-07";
        // Set on purpose, to check below that a field without a node is dropped and does not
        // create one.
        typeplate.serialNumber = "not on this interface";
        kxtypeplate::setStringTypeplate(typeplate, signals, false);
        EXPECT_EQ(get("deviceTypeplate:deviceSoftware:name"), R"("firmware")");
        EXPECT_EQ(get("deviceTypeplate:deviceSoftware:partNumber"), R"("1234.5678")");
        EXPECT_EQ(get("deviceTypeplate:deviceSoftware:version"), R"("2.4.1")");
        EXPECT_EQ(get("deviceTypeplate:deviceSoftware:productDate"), R"("2024-03-07")");
        // The typeplate above leaves the manufacturer unset, yet its node gets a value.
        EXPECT_EQ(get("deviceTypeplate:deviceSoftware:manufacturer"), R"("VELMORA")");
        // The trailing star also covers keys such as serialNumber.meta, so the empty answer shows
        // that neither value nor metadata exists.
        EXPECT_EQ(redisCli({"KEYS", "deviceTypeplate:deviceSoftware:serialNumber*"}), "");
    }
    // The signal still exists and fires, but the destroyed connector has removed its connection,
    // so the node keeps its last text.
    signals.name.assign_and_signal("after the connector");
    EXPECT_EQ(get("deviceTypeplate:deviceSoftware:name"), R"("firmware")") << "disconnected with the connector";

    // The same signals and interface can be connected again after an earlier connector has gone.
    Connector again;
    again.swTypeplate(signals, software, true);
    EXPECT_EQ(get("deviceTypeplate:deviceSoftware:name"), R"("after the connector")") << "writeNow writes at once";
}

namespace {

using tarvel::vop::common::typeplate::ActionServiceCode;
using tarvel::vop::common::typeplate::ServiceCode;

/// The system's identity interfaces on the framework server.
struct SystemInterfaces
{
    // Gives each interface a prefix of its own, so the nodes of one do not collide with those of
    // another. The tests build their keys from these same prefixes.
    explicit SystemInterfaces(const std::shared_ptr<tarvel::commframework::ITransport>& transport)
        : ident(transport, "deviceTypeplate:system"),
          set(transport, "deviceTypeplate:systemSet"),
          modification(transport, "deviceTypeplate:systemModification"),
          statistics(transport, "deviceTypeplate:systemStatistics")
    {
    }

    tarvel::vop::common::typeplate::ProvidedIdentInterface ident;
    tarvel::vop::common::typeplate::ProvidedIdentSetInterface set;
    tarvel::vop::common::typeplate::ProvidedModificationInterface modification;
    tarvel::vop::common::typeplate::ProvidedStatisticsInterface statistics;
};

/// Setters that record their calls and answer `answer`.
struct RecordingSetters
{
    // Fills the bundle with lambdas that hold this pointer. The object must therefore stay at its
    // address and outlive any connector that copied the setters, so the test declares it before
    // the connector.
    RecordingSetters()
    {
        // Makes one setter per label. The label is captured by copy because the parameter is gone
        // once this outer lambda returns.
        const auto text = [this](const std::string& label) {
            return [this, label](const std::string& value) {
                // Recorded before the answer is given, so a refused call is recorded too.
                record(label + "=" + value);
                return answer.load();
            };
        };
        SetIdent& ident = bundle.setIdent;
        ident.setPartNumber = text("setPartNumber");
        ident.setVariant = text("setVariant");
        ident.setHwCode = text("setHwCode");
        ident.setProductIndex = text("setProductIndex");
        ident.setSerialNumber = text("setSerialNumber");
        ident.setProductDate = text("setProductDate");
        ident.setReadCode = text("setReadCode");
        ident.setTestInstruction = text("setTestInstruction");
        ident.setName = text("setName");
        ident.store = [this] {
            record("store");
            return answer.load();
        };
        bundle.setModification.setServiceCode = [this](unsigned int index, ServiceCode code) {
            // Writes the index, the circular number and the action as an integer: index 3,
            // circular 7 and no action become setServiceCode=3,7,0.
            record("setServiceCode=" + std::to_string(index) + "," + std::to_string(code.circular) + "," +
                   std::to_string(static_cast<int>(code.action)));
            return answer.load();
        };
    }

    void record(const std::string& call)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    // Hands over the calls and empties the list in one step under the lock, so each check sees
    // just the calls made since the previous one.
    std::vector<std::string> taken()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(calls, {});
    }

    SetIdentModification bundle;
    // Atomic because the test thread changes it while the setters read it on other threads.
    std::atomic<bool> answer{true};
    std::mutex mutex; // guards calls: the setters run on the framework's workers
    std::vector<std::string> calls;
};

} // namespace

// Numbers and texts behave differently here: an equal operating-hours value causes no write, an
// equal text does. Values planted with redis-cli make the difference visible, because a write
// would replace them.
TEST_F(ConnectorTest, IdentityStatisticsAndServiceCodesReachTheirNodes)
{
    SystemInterfaces interfaces(transport);
    IdentStatisticTypeplate typeplate;
    typeplate.setOpHours(3, 4);
    auto connector = std::make_unique<Connector>();
    connector->identStatTypeplate(typeplate, interfaces.ident, interfaces.statistics, interfaces.modification,
                                  false);
    // Compared with "3" and not with a fixed text, since the node may hold something from the
    // interface's construction.
    const std::string untouched = get("deviceTypeplate:systemStatistics:operationalHours");
    EXPECT_NE(untouched, "3") << "writeNow false writes nothing at connect";

    typeplate.setOpHours(5, 7);
    EXPECT_EQ(get("deviceTypeplate:systemStatistics:operationalHours"), "5");
    EXPECT_EQ(get("deviceTypeplate:systemStatistics:powerUpCycles"), "7");
    // A second equal assignment must not write: a foreign value stays.
    redisCli({"SET", "deviceTypeplate:systemStatistics:operationalHours", "99"});
    typeplate.setOpHours(5, 7);
    EXPECT_EQ(get("deviceTypeplate:systemStatistics:operationalHours"), "99");
    // The hours differ from the last assigned 5, so the node is written and the foreign 99 goes.
    typeplate.setOpHours(6, 7);
    EXPECT_EQ(get("deviceTypeplate:systemStatistics:operationalHours"), "6");

    // Texts write on every assignment, also of an equal text.
    kxtypeplate::setStringTypeplateIdent({"Sys", 31804408, 0, 4711, 90, 0, 0, 0, 0}, typeplate.signals, false);
    // The number 31804408 is split into two groups of four digits, and the variant 90 follows:
    // 3180.4408.90.
    EXPECT_EQ(get("deviceTypeplate:system:partNumberVariant"), R"("3180.4408.90")");
    // The inner quotes are needed, because the node's value has to be JSON text.
    redisCli({"SET", "deviceTypeplate:system:name", R"("foreign")"});
    kxtypeplate::setStringTypeplateIdent({"Sys", 31804408, 0, 4711, 90, 0, 0, 0, 0}, typeplate.signals, false);
    EXPECT_EQ(get("deviceTypeplate:system:name"), R"("Sys")");
    // This node holds the typeplate as one JSON object. The serial number, given as the number
    // 4711, is a text in it.
    const Json::Value complete = parseJson(get("deviceTypeplate:system:completeTypeplate"));
    EXPECT_EQ(complete["serialNumber"].asString(), "4711");
    EXPECT_EQ(complete["manufacturer"].asString(), "VELMORA");

    // Sets all ten codes first, so that index 9 in the next call names an existing entry.
    typeplate.setModification(IdentStatisticTypeplate::ServiceCodes(10));
    // Changes the last entry alone; the node still gets the whole list, as the ten elements below
    // show.
    ASSERT_TRUE(typeplate.setModification(9, ServiceCode{7, ActionServiceCode::AllLikeAction2}));
    const Json::Value codes = parseJson(get("deviceTypeplate:systemModification:serviceCodes"));
    ASSERT_EQ(codes.size(), 10u);
    EXPECT_EQ(codes[9]["circular"].asUInt64(), 7u);
    EXPECT_EQ(codes[9]["action"].asString(), "AllLikeAction2");

    // Destroying the connector must cut the connections while the typeplate and the interfaces
    // live on.
    connector.reset();
    typeplate.setOpHours(8, 9);
    EXPECT_EQ(get("deviceTypeplate:systemStatistics:operationalHours"), "6") << "disconnected with the connector";
}

TEST_F(ConnectorTest, WriteNowWritesThePresentValuesAtOnceInConnectOrder)
{
    SystemInterfaces interfaces(transport);
    IdentStatisticTypeplate typeplate;
    // Hours and texts are set before anything is connected, so the writes seen later come from
    // connecting and not from an assignment.
    typeplate.setOpHours(3, 4);
    kxtypeplate::setStringTypeplateIdent({"Sys", 31804408, 0, 4711, 90, 0, 0, 0, 0}, typeplate.signals, true);
    // The server's keyspace events show the order of the writes.
    kx::testing::ChildProcess events({"redis-cli", "-h", servers->framework().address(), "-p",
                                      std::to_string(servers->framework().port()), "--raw", "PSUBSCRIBE",
                                      "__keyspace@0__:deviceTypeplate:system:*"});
    // The subscription must be confirmed before connecting, because Redis does not deliver events
    // from before it. Without the wait the first writes could be missed.
    ASSERT_TRUE(events.waitForOutput("psubscribe"));
    // The colon after system keeps out the statistics nodes, whose keys begin with
    // systemStatistics.
    const std::string prefix = "__keyspace@0__:deviceTypeplate:system:";
    // Parses the whole output again at each call, so it can serve both as the waiting condition
    // and as the final result.
    const auto written = [&events, &prefix] {
        std::vector<std::string> nodes;
        std::istringstream lines(events.stdoutText());
        std::string line;
        while (std::getline(lines, line)) {
            // Each event shows the pattern, then the key.
            if (line.rfind(prefix, 0) == 0 && line != prefix + "*") {
                // Keeps what follows the prefix: the event for deviceTypeplate:system:name becomes
                // name.
                nodes.push_back(line.substr(prefix.size()));
            }
        }
        return nodes;
    };

    Connector connector;
    // The overload without the modification interface: service codes are not connected here.
    connector.identStatTypeplate(typeplate, interfaces.ident, interfaces.statistics, true);

    EXPECT_EQ(get("deviceTypeplate:systemStatistics:operationalHours"), "3");
    EXPECT_EQ(get("deviceTypeplate:systemStatistics:powerUpCycles"), "4");
    // The same number and variant as in partNumberVariant, but joined by a K in place of the
    // second dot.
    EXPECT_EQ(get("deviceTypeplate:system:kMat"), R"("3180.4408K90")");
    EXPECT_EQ(parseJson(get("deviceTypeplate:system:completeTypeplate"))["name"].asString(), "Sys");
    // Events arrive with a delay, so the test waits for 14 of them. The condition is "at least",
    // so that surplus writes end the wait too and then fail the exact comparison below.
    ASSERT_TRUE(kx::testing::waitUntil([&] { return written().size() >= 14; })) << events.stdoutText();
    // The order is part of the check: swapping two connections in the connector would fail here
    // although all values were right.
    EXPECT_THAT(written(), ElementsAre("name", "manufacturer", "partNumber", "serialNumber", "productDate", "variant",
                                       "productIndex", "completeTypeplate", "readCode", "testInstruction",
                                       "partNumberVariant", "kMat", "hwCode", "version"));
}

// Plays a remote caller: each call goes through the transport to a function node, which runs the
// setter and sends its answer back.
TEST_F(ConnectorTest, SetFunctionNodesCallTheirSettersUntilTheConnectorGoes)
{
    tarvel::system::test::LoggingFixture log;
    SystemInterfaces interfaces(transport);
    RecordingSetters setters;
    auto connector = std::make_unique<Connector>();
    connector->typeplateSetter(setters.bundle, interfaces.set, interfaces.modification);
    // The nodes keep their own copies.
    setters.bundle.setIdent.setName = nullptr;

    const auto context = transport->createTransportContext("127.0.0.1");
    // Makes a new function node for each call and waits up to 2000 ms for the answer, which comes
    // back as text such as "true".
    const auto call = [&context](const std::string& node, const Json::Value& args) {
        tarvel::commframework::RequiredFunctionNode function(context, node, std::chrono::milliseconds(2000), "{}");
        return function.call(args);
    };
    const auto value = [](const std::string& text) {
        Json::Value args(Json::objectValue);
        args["value"] = text;
        return args;
    };

    // Each node has the name of its setter, so one list serves both the call and the expected
    // record. A setter wired to the wrong node would show a different label.
    for (const char* setter : {"setPartNumber", "setVariant", "setHwCode", "setProductIndex", "setSerialNumber",
                               "setProductDate", "setReadCode", "setTestInstruction", "setName"}) {
        SCOPED_TRACE(setter);
        EXPECT_EQ(call(std::string("deviceTypeplate:systemSet:") + setter, value("42")), "true");
        EXPECT_THAT(setters.taken(), ElementsAre(std::string(setter) + "=42"));
    }
    // The setters now refuse, which shows that the caller gets the setter's own answer and not a
    // fixed "true".
    setters.answer = false;
    EXPECT_EQ(call("deviceTypeplate:systemSet:store", Json::Value(Json::objectValue)), "false");
    // The arguments are an empty object. The setter is still called, with an empty text.
    EXPECT_EQ(call("deviceTypeplate:systemSet:setName", Json::Value(Json::objectValue)), "false");
    EXPECT_THAT(setters.taken(), ElementsAre("store", "setName=")) << "a missing value is the empty text";
    setters.answer = true;

    // One call of serviceCodeSet: its JSON arguments, the expected answer and the setter calls it
    // should cause.
    struct Case
    {
        const char* what;
        std::string args;
        std::string result;
        std::vector<std::string> calls;
    };
    // The last index is 2^32 + 9. Cut to 32 bits it would become the valid index 9, so it has to
    // be refused before any narrowing. An action left out counts as action 0.
    const Case cases[] = {
        {"no action", R"({"index": 3, "value": {"circular": 7}})", "true", {"setServiceCode=3,7,0"}},
        {"an action", R"({"index": 9, "value": {"circular": 16383, "action": "AllLikeAction2And3"}})", "true",
         {"setServiceCode=9,16383,3"}},
        {"an index beyond 32 bits", R"({"index": 4294967305, "value": {"circular": 7}})", "false", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call("deviceTypeplate:systemModification:serviceCodeSet", parseJson(c.args)), c.result);
        // For the refused index the expected list is empty: the setter is not reached, so the
        // "false" comes from the node's handler.
        EXPECT_EQ(setters.taken(), c.calls);
    }
    EXPECT_THAT(log.output(), HasSubstr("Index for modification is out of range: 4294967305"));

    // A handler that fails answers nothing: the caller runs into its time-out.
    log.reset();
    // The action name is unknown, and the conversion fails inside the handler. Unlike the index
    // out of range, which is answered with "false", this call gets no answer within the 2000 ms.
    EXPECT_THROW(call("deviceTypeplate:systemModification:serviceCodeSet",
                      parseJson(R"({"index": 1, "value": {"circular": 7, "action": "serviceCircular"}})")),
                 tarvel::commframework::TimeoutException);
    EXPECT_THAT(log.output(), HasSubstr("No valid conversion to enum for value serviceCircular"));
    EXPECT_TRUE(setters.taken().empty());

    // Destroying the connector takes the functions back, although the interfaces that own the
    // nodes still exist.
    connector.reset();
    EXPECT_FALSE(interfaces.set.setName->published());
    EXPECT_FALSE(interfaces.modification.serviceCodeSet->published());
    try {
        call("deviceTypeplate:systemSet:store", Json::Value(Json::objectValue));
        // Non-fatal, so the last check on the recorded calls still runs.
        ADD_FAILURE() << "the unpublished store answered";
    } catch (const tarvel::commframework::SetException& e) {
        // The failure differs from that of a failing handler: the message says that nobody
        // provides the function, instead of a time-out.
        EXPECT_THAT(tarvel::system::extractErrorMessage(e),
                    HasSubstr("Function call 'deviceTypeplate:systemSet:store' not provided"));
    }
    EXPECT_TRUE(setters.taken().empty());
}
