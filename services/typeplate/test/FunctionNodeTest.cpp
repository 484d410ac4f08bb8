// The function-node classes and the option-list converter of the type plate
// service, served against private framework and persistence servers; calls
// are fed to the framework node as they arrive from the wire.

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TypeplateInterfaces.h"
#include "kx/testing/RedisServer.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/commframework/WireFormat.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/JsonUtility.h"
#include "tarvel/system/ProtectedRun.h"
#include "tarvel/system/test/LoggingFixture.h"
#include "tarvel/zol/app/Adapter.h"

namespace {

using tarvel::system::JsonUtility;
using tarvel::vop::common::structs::HwOption;
using tarvel::vop::vtx::enums::Generation;
using tarvel::vop::vtx::structs::DeviceConfig;
using tarvel::vop::vtx::structs::UnitConnection;
using Addrs = tarvel::vop::vtx::functions::Vta520Addrs;

std::string text(const UnitConnection& c)
{
    return c.serialNumber + "/" + c.ipAddress + "/" + c.hostname + "/" + std::to_string(static_cast<int>(c.generation));
}

/// Handlers that record their arguments as text.
class Recorder : public tarvel::zol::app::Adapter
{
public:
    // Publishes one handler on each function node of both interfaces. Several handlers capture
    // this, so the recorder must stay at its address while calls can arrive.
    Recorder(tarvel::vop::vtx::typeplate::ProvidedsystemConfigsInterface& configs,
             tarvel::vop::vtx::typeplate::ProvidedhwOptionsInterface& options)
    {
        // Both connection getters return the same list and read it at call time, so a test can
        // change units between calls.
        publish(*configs.getUnitConnections, [this] { return units; });
        publish(*configs.getDeviceConnections, [this] { return units; });
        publish(*configs.getDeviceConfigs,
                [] { return std::vector<DeviceConfig>{{.enabled = true, .noOfRfPaths = 4, .noOfRfPathGroups = 2}}; });
        publish(*configs.getVta520Addrs, [] {
            // Fills in 100 to 131, so that a lost or swapped entry would show in the result.
            Addrs addrs{};
            for (std::size_t i = 0; i < addrs.size(); ++i) {
                addrs[i] = 100 + i;
            }
            return addrs;
        });
        publish(*configs.storeSystemConfig, [this](std::vector<UnitConnection> u, std::vector<UnitConnection> d,
                                                   std::vector<DeviceConfig> c, Addrs a) {
            // The record has four sections separated by "|", and each list entry ends in ";". An
            // empty list leaves its section empty, as in "store(|///1;||9..40)".
            std::string call = "store(";
            for (const auto& x : u) {
                call += text(x) + ";";
            }
            call += "|";
            for (const auto& x : d) {
                call += text(x) + ";";
            }
            call += "|";
            for (const auto& x : c) {
                // The bool is printed as 1 or 0, so an enabled device with 2 paths and 1 group
                // becomes "1,2,1;".
                call += std::to_string(x.enabled) + "," + std::to_string(x.noOfRfPaths) + "," +
                        std::to_string(x.noOfRfPathGroups) + ";";
            }
            // Shows just the first and last address, which is enough for the consecutive numbers
            // the tests send.
            call += "|" + std::to_string(a[0]) + ".." + std::to_string(a[31]) + ")";
            calls.push_back(call);
            // A first address of 9 makes the handler itself answer false. A refused call answers
            // false as well, but leaves no entry in calls.
            return a[0] != 9;
        });
        publish(*options.add, [this](HwOption o) {
            calls.push_back("add(" + std::to_string(o.optionNr) + "," + o.partNr + "," + o.partName + "," + o.date +
                            ")");
            // Option number 9 plays the same part here: the call is recorded and then answered
            // with false.
            return o.optionNr != 9;
        });
        // The 64-bit parameter lets a position such as 4294967296, which is 2 to the power of 32,
        // arrive without being cut off.
        publish(*options.remove, [this](std::uint64_t position) {
            calls.push_back("remove(" + std::to_string(position) + ")");
            return true;
        });
    }

    std::vector<UnitConnection> units;
    std::vector<std::string> calls;
};

class TypeplateFunctionNodes : public ::testing::Test
{
protected:
    // The servers are started once for the suite and shared by its tests, while transport,
    // interfaces and recorder are made anew for each test.
    static void SetUpTestSuite() { servers = std::make_unique<kx::testing::RedisServers>(); }
    static void TearDownTestSuite() { servers.reset(); }

    void SetUp() override
    {
        transport = tarvel::commframework::createTransporter(tarvel::commframework::Transporters::redis,
                                                             tarvel::system::protectedRun, 2);
        // The interfaces are built without a component around them, so their full names are given
        // here directly.
        configs = std::make_unique<tarvel::vop::vtx::typeplate::ProvidedsystemConfigsInterface>(transport,
                                                                                                "tp:systemConfigs");
        options =
            std::make_unique<tarvel::vop::vtx::typeplate::ProvidedhwOptionsInterface>(transport, "tp:deviceHwOptions");
        recorder = std::make_unique<Recorder>(*configs, *options);
    }

    void TearDown() override
    {
        // Takes things down in the reverse of SetUp: first the recorder, which refers to the
        // nodes, then the interfaces, and last the transport they were built on.
        recorder.reset();
        options.reset();
        configs.reset();
        transport->stopAndJoin();
    }

    /// The JSON result of one call, or the exception's text.
    std::string call(tarvel::zol::GenericProvidedFunctionNode& node, const std::string& arguments)
    {
        // Collects whatever the node signals during the call. The slot refers to this local
        // vector, so it must be disconnected before the function returns.
        std::vector<std::string> results;
        auto& function = node.internals();
        const auto connection =
            function.callResultSignal.connect([&results](const std::string& r) { results.push_back(r); });
        std::string outcome;
        try {
            function.processNewCall(
                tarvel::commframework::wire::callRequest("caller_1", JsonUtility::toJsonValue(arguments)));
            // Exactly one result must have arrived by the time processNewCall returns; none or two
            // both give "no result". The value under "val" is parsed and written again, which
            // makes the text uniform for comparison.
            outcome = results.size() == 1 ? JsonUtility::toJsonString(JsonUtility::toJsonValue(results[0])["val"])
                                          : "no result";
        } catch (const tarvel::system::LogicError&) {
            // This outcome leaves out the exception's message, so a case that cares about the
            // message looks for it in the log.
            outcome = "throws LogicError";
        } catch (const std::exception& e) {
            outcome = std::string("throws: ") + e.what();
        }
        // Also reached after a caught exception, because both handlers just set the outcome.
        connection.disconnect();
        return outcome;
    }

    // Builds a JSON array of consecutive numbers: addresses(3, 9) gives "[9,10,11]", and a count
    // of 0 gives "[]".
    static std::string addresses(std::size_t count, unsigned first)
    {
        std::string list = "[";
        for (std::size_t i = 0; i < count; ++i) {
            list += (i ? "," : "") + std::to_string(first + i);
        }
        return list + "]";
    }

    static inline std::unique_ptr<kx::testing::RedisServers> servers;
    // Members are destroyed in reverse order of declaration, so recorder, interfaces and transport
    // keep the order of TearDown even if it did not run.
    std::shared_ptr<tarvel::commframework::ITransport> transport;
    std::unique_ptr<tarvel::vop::vtx::typeplate::ProvidedsystemConfigsInterface> configs;
    std::unique_ptr<tarvel::vop::vtx::typeplate::ProvidedhwOptionsInterface> options;
    std::unique_ptr<Recorder> recorder;
};

TEST_F(TypeplateFunctionNodes, GettersEncodeTheHandlersResults)
{
    // The recorder starts with no units, and an empty list is expected as an empty array, not as
    // null.
    EXPECT_EQ(call(*configs->getUnitConnections, "{}"), "[]");
    recorder->units = {
        {.serialNumber = "123456", .ipAddress = "fe80::1", .hostname = "amp", .generation = Generation::VTx930},
        {.serialNumber = "1", .ipAddress = "", .hostname = "", .generation = Generation::Unknown}};
    // Both sides are parsed before the comparison, so differences in blanks do not matter. The
    // second unit checks that empty texts and the Unknown generation are still written out.
    EXPECT_EQ(JsonUtility::toJsonValue(call(*configs->getDeviceConnections, "{}")),
              JsonUtility::toJsonValue(
                  R"([{"serialNumber": "123456", "ipAddress": "fe80::1", "hostname": "amp", "generation": "VTx930"},
                      {"serialNumber": "1", "ipAddress": "", "hostname": "", "generation": "Unknown"}])"));
    // Passes null instead of an empty object: a getter has no arguments to decode and accepts
    // either.
    EXPECT_EQ(JsonUtility::toJsonValue(call(*configs->getDeviceConfigs, "null")),
              JsonUtility::toJsonValue(R"([{"enabled": true, "noOfRfPaths": 4, "noOfRfPathGroups": 2}])"));
    EXPECT_EQ(JsonUtility::toJsonValue(call(*configs->getVta520Addrs, "{}")),
              JsonUtility::toJsonValue(addresses(32, 100)));
    // The value 7 has no enumerator name to encode, so the call must throw rather than send a
    // made-up text.
    recorder->units = {{.serialNumber = "1", .ipAddress = "", .hostname = "", .generation = Generation(7)}};
    EXPECT_THAT(call(*configs->getUnitConnections, "{}"), ::testing::StartsWith("throws"));
}

TEST_F(TypeplateFunctionNodes, CallHandlersDecodeTheArgumentsOrRefuseThem)
{
    const std::string conf = R"([{"enabled": true, "noOfRfPaths": 2, "noOfRfPathGroups": 1}])";
    struct Case
    {
        std::string node;
        std::string arguments;
        std::string result;
        std::string call; // empty: the handler is not called
        // Has a default so that a case can omit it; an empty text means the log is not checked.
        std::string log = {};
    };
    // The cases cover three outcomes: the handler's own answer, a refusal that gives false without
    // a call, and an exception without a call. Lists of 31 and 33 addresses are refused, as is an
    // empty object. Missing members of an option or a connection are accepted and left at their
    // defaults, so an option with just the number 9 is recorded as "add(9,,,)".
    const Case cases[] = {
        {"storeSystemConfig",
         R"({"unitConnections": [{"serialNumber": "12", "ipAddress": "1.2.3.4", "hostname": "h", "generation": "VTx930"}],
             "deviceConnections": [{"serialNumber": "34", "ipAddress": "", "hostname": "", "generation": ""}],
             "deviceConfs": )" +
             conf + R"(, "vta520Addrs": )" + addresses(32, 1) + "}",
         "true", "store(12/1.2.3.4/h/2;|34///0;|1,2,1;|1..32)"},
        {"storeSystemConfig",
         R"({"unitConnections": [], "deviceConnections": [{"generation": "VTA520"}], "deviceConfs": [],
             "vta520Addrs": )" +
             addresses(32, 9) + "}",
         "false", "store(|///1;||9..40)"},
        {"storeSystemConfig",
         R"({"unitConnections": [], "deviceConnections": [], "deviceConfs": [], "vta520Addrs": )" + addresses(31, 1) +
             "}",
         "false", ""},
        {"storeSystemConfig",
         R"({"unitConnections": [], "deviceConnections": [], "deviceConfs": [], "vta520Addrs": )" + addresses(33, 1) +
             "}",
         "false", "", "storeSystemConfig refused: vta520Addrs must hold exactly 32 entries"},
        {"storeSystemConfig", "{}", "false", ""},
        {"storeSystemConfig",
         R"({"unitConnections": [{"generation": "VTx999"}], "deviceConnections": [], "deviceConfs": [], "vta520Addrs": )" +
             addresses(32, 1) + "}",
         "throws LogicError", "", "No valid conversion to enum for value VTx999"},
        {"add", R"({"value": {"optionNr": 5, "partNr": "1234.5678.02", "partName": "Name", "date": "2024-03-07"}})",
         "true", "add(5,1234.5678.02,Name,2024-03-07)"},
        {"add", R"({"value": {"optionNr": 5, "partNr": "p", "partName": "n"}})", "true", "add(5,p,n,)"},
        {"add", R"({"value": {"optionNr": 9}})", "false", "add(9,,,)"},
        {"add", R"({"value": {"optionNr": -1}})", "throws: LargestInt out of UInt64 range", ""},
        {"remove", R"({"value": 3})", "true", "remove(3)"},
        {"remove", R"({"value": 4294967296})", "true", "remove(4294967296)"},
        {"remove", R"({"value": "3"})", "throws: Value is not convertible to UInt64.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node + " " + c.arguments);
        // Any name other than add and remove selects storeSystemConfig, so cases for a further
        // node need a branch here. The casts give the branches a common type.
        tarvel::zol::GenericProvidedFunctionNode& node =
            c.node == "add"      ? static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*options->add)
            : c.node == "remove" ? static_cast<tarvel::zol::GenericProvidedFunctionNode&>(*options->remove)
                                 : *configs->storeSystemConfig;
        // One recorder serves all the cases, so calls left by the previous case would spoil the
        // checks below.
        recorder->calls.clear();
        tarvel::system::test::LoggingFixture log;
        EXPECT_EQ(call(node, c.arguments), c.result);
        if (!c.log.empty()) {
            EXPECT_THAT(log.output(), ::testing::HasSubstr(c.log));
        }
        // An empty expectation demands that no handler ran; otherwise exactly one call with this
        // text must have been recorded.
        if (c.call.empty()) {
            EXPECT_THAT(recorder->calls, ::testing::IsEmpty());
        } else {
            EXPECT_THAT(recorder->calls, ::testing::ElementsAre(c.call));
        }
    }
}

TEST(VectorHwOptionConverter, CarriesTheListAsAnArrayOfOptionObjects)
{
    using tarvel::vop::common::arrays::VectorHwOptionConverter;
    // The second number is 2 to the power of 40, or 1099511627776, which would be damaged if any
    // step used 32 bits.
    const std::vector<HwOption> list = {
        {.optionNr = 5, .partNr = "1234.5678.02", .partName = "A", .date = "2024-03-07"},
        {.optionNr = 1ull << 40, .partNr = "", .partName = "", .date = ""}};
    const std::string text = VectorHwOptionConverter::fromValToJson(list);
    EXPECT_EQ(JsonUtility::toJsonValue(text),
              JsonUtility::toJsonValue(
                  R"([{"optionNr": 5, "partNr": "1234.5678.02", "partName": "A", "date": "2024-03-07"},
                      {"optionNr": 1099511627776, "partNr": "", "partName": "", "date": ""}])"));
    // Reading the text back must restore the list unchanged, including the empty strings of the
    // second option.
    EXPECT_EQ(VectorHwOptionConverter::fromJsonToVal(text), list);
    EXPECT_EQ(VectorHwOptionConverter::fromValToJson({}), "[]");
}

} // namespace
