// KxTypeplate as a process over a 16 KiB controller EEPROM file in a sandbox
// root, against private framework and persistence servers, called by an
// independent Python peer that speaks the wire protocol itself.

#include "EepromImageTool.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "TarvelVop/test/IdentityMetadataTable.h"
#include "kx/testing/ChildProcess.h"
#include "kx/testing/RedisServer.h"
#include "kx/testing/SandboxRoot.h"
#include "kx/testing/Wait.h"

namespace {

using kx::testing::ChildProcess;
using kx::testing::RedisServers;

/// One node's name and metadata text.
struct NodeMetadata
{
    // The bare node name; the component and interface prefixes are added where the key is looked
    // up.
    std::string node;
    std::string metadata;
};

// An absolute path that is placed below the sandbox root, so the machine's real device is not
// touched.
constexpr const char* kEepromPath = "/sys/bus/i2c/devices/0-0054/eeprom";
constexpr std::size_t kEepromBytes = 16384;
// The two windows of 7168 bytes lie end to end: 2048 + 7168 = 9216 is where the system window
// starts, and 9216 + 7168 = 16384 is the end of the EEPROM.
constexpr std::size_t kDeviceOffset = 2048;
constexpr std::size_t kSystemOffset = 9216;

// The value schemas as consumers read them, written out.
const std::string unitConnection =
    R"({ "type": "object","properties" : {"serialNumber": {"maxLength": 6, "type": "string"}, )"
    R"("ipAddress": {"maxLength": 45, "type": "string"}, "hostname": {"maxLength": 40, "type": "string"}, )"
    R"("generation": {"enum" : ["Unknown", "VTA520", "VTx930"]}},"required": ["serialNumber", "ipAddress", )"
    R"("hostname", "generation"], "maxProperties" : 4})";
// Spelled out here instead of being taken from the service's own fragments; otherwise a changed
// fragment would alter the expectation along with the result.
const std::string deviceConfig =
    R"({ "type": "object","properties" : {"enabled": {"type": "boolean"}, "noOfRfPaths": {"maximum": 32, )"
    R"("minimum": 1, "multipleOf": 1, "type": "number"}, "noOfRfPathGroups": {"maximum": 32, "minimum": 1, )"
    R"("multipleOf": 1, "type": "number"}},"required": ["enabled", "noOfRfPaths", "noOfRfPathGroups"], )"
    R"("maxProperties" : 3})";
const std::string addresses = R"({"type": "array","items": {"minimum": 0, "multipleOf": 1, "type": "number"},)"
                              R"("minItems": 32,"maxItems": 32})";
const std::string hwOption =
    R"({ "type": "object","properties" : {"optionNr": {"minimum": 0, "multipleOf": 1, "type": "number"}, )"
    R"("partNr": {"maxLength": 256, "type": "string"}, "partName": {"maxLength": 256, "type": "string"}, )"
    R"("date": {"maxLength": 256, "type": "string"}},"required": ["optionNr", "partNr", "partName", "date"], )"
    R"("maxProperties" : 4})";
// Ends at the resultType key, so that getter can append the schema of the result.
const std::string noArguments =
    R"("functionNodeType": {"argumentType": {"type": "object", "properties": {}, "additionalProperties": false},)"
    R"("resultType": )";
const std::string text256 = R"({"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": )"
                            R"({"read": ["reader"], "write": []}, "readOnly": true, "store": false})";

// Wraps a result schema into the full text of a function without arguments. The brace after the
// result closes functionNodeType, and the last one closes the whole object.
std::string getter(const std::string& result)
{
    return R"({"permissions" : {"read": [], "write": []}, )" + noArguments + result + R"(}, "timeoutInMs" : 5000 })";
}

const std::vector<NodeMetadata> sharedMetadata = {{"serialNumber", text256}};
const std::vector<NodeMetadata> softwareMetadata = {{"name", text256},
                                                    {"partNumber", text256},
                                                    {"version", text256},
                                                    {"productDate", text256},
                                                    {"manufacturer", text256}};
// Uses the schema strings defined above. Constants at this level are initialised from top to
// bottom, so moving this one higher would read strings that are not yet built.
const std::string storeSystemConfig =
    R"({"permissions" : {"read": [], "write": []}, "functionNodeType": {"argumentType": { "type": "object",)"
    R"("properties" : {"unitConnections": {"type": "array","items": )" +
    unitConnection + R"(}, "deviceConnections": {"type": "array","items": )" + unitConnection +
    R"(}, "deviceConfs": {"type": "array","items": )" + deviceConfig + R"(}, "vta520Addrs": )" + addresses +
    R"(},"required": ["unitConnections", "deviceConnections", "deviceConfs", "vta520Addrs"], )"
    R"("maxProperties" : 4},"resultType": {"type": "boolean"}}, "timeoutInMs" : 5000 })";
// The order of the rows affects just the order of checking, since each node is looked up by its
// name.
const std::vector<NodeMetadata> systemConfigsMetadata = {
    {"orderNumber", R"({"accessNodeType": {"maximum": 999999999, "minimum": 0, "multipleOf": 1, "type": "number"}, )"
                    R"("permissions": {"read": ["reader", "service"], "write": ["service"]}, "readOnly": false, )"
                    R"("store": false})"},
    {"getUnitConnections", getter(R"({"type": "array","items": )" + unitConnection + "}")},
    {"getDeviceConnections", getter(R"({"type": "array","items": )" + unitConnection + "}")},
    {"getDeviceConfigs", getter(R"({"type": "array","items": )" + deviceConfig + "}")},
    {"getVta520Addrs", getter(addresses)},
    {"storeSystemConfig", storeSystemConfig},
};
// One table serves both option lists, which must carry identical metadata under their two
// interface names.
const std::vector<NodeMetadata> hwOptionsMetadata = {
    {"options", R"({"accessNodeType" : {"type": "array","items": )" + hwOption +
                    R"(}, "readOnly": true, "store": false, "permissions": {"read": ["reader"], "write": []}, )"
                    R"("description": "stored in eeprom"})"},
    {"add", R"({"permissions" : {"read": ["reader", "service"], "write": ["service"]}, "functionNodeType": )"
            R"({"argumentType": { "type": "object","properties" : {"value": )" +
                hwOption +
                R"(},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "boolean"}}, )"
                R"("timeoutInMs" : 5000 })"},
    {"remove", R"({"permissions" : {"read": ["reader", "service"], "write": ["service"]}, "functionNodeType": )"
               R"({"argumentType": { "type": "object","properties" : {"value": {"minimum": 0, "multipleOf": 1, )"
               R"("type": "number"}},"required": ["value"], "maxProperties" : 1},"resultType": {"type": )"
               R"("boolean"}}, "timeoutInMs" : 5000 })"},
};

/// A table of the identity interfaces, shared with the interface package's
/// tests.
template <std::size_t N>
std::vector<NodeMetadata> table(const tarvel::vop::test::NodeMetadata (&nodes)[N])
{
    // The array length is deduced from the argument, so tables of different sizes need no separate
    // count. The copy gives them the same type as the local tables.
    std::vector<NodeMetadata> copy;
    for (const auto& node : nodes) {
        copy.push_back({std::string(node.node), std::string(node.metadata)});
    }
    return copy;
}

/// The 21 interfaces in their order, each with its nodes.
std::vector<std::pair<std::string, std::vector<NodeMetadata>>> goldenInterfaces()
{
    std::vector<std::pair<std::string, std::vector<NodeMetadata>>> interfaces = {{"shared", sharedMetadata},
                                                                                 {"deviceSoftware", softwareMetadata}};
    // Each plate contributes four interfaces, for example system, systemSet, systemModification
    // and systemStatistics. With the two before the loop and the three after it, that makes 2 + 4
    // * 4 + 3 = 21.
    for (const std::string plate : {"system", "device", "unit", "acb"}) {
        interfaces.emplace_back(plate, table(tarvel::vop::test::identMetadata));
        interfaces.emplace_back(plate + "Set", table(tarvel::vop::test::identSetMetadata));
        interfaces.emplace_back(plate + "Modification", table(tarvel::vop::test::modificationMetadata));
        interfaces.emplace_back(plate + "Statistics", table(tarvel::vop::test::statisticsMetadata));
    }
    interfaces.emplace_back("systemConfigs", systemConfigsMetadata);
    interfaces.emplace_back("systemHwOptions", hwOptionsMetadata);
    interfaces.emplace_back("deviceHwOptions", hwOptionsMetadata);
    return interfaces;
}

class TypeplateService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test gets its own servers, so keys left by one service process cannot be counted
        // in the next test.
        servers = std::make_unique<RedisServers>();
        root.writeFile("/opt/velmora/etc/sw_name", "VTx Controller\n");
        root.writeFile("/opt/velmora/etc/sw_partnumber", "3180.9999\n");
        root.writeFile("/opt/velmora/etc/sw_version", "4.2.0\n");
        // Putting a file there ensures that the /run directory exists in the sandbox.
        root.writeFile("/run/.keep", "");

        // Bytes that no image covers stay at 0xFF, the usual content of erased EEPROM cells.
        std::vector<std::uint8_t> eeprom(kEepromBytes, 0xFF);
        const auto place = [&eeprom](std::size_t offset, const std::vector<std::uint8_t>& image) {
            // The copy does not check its bounds; an image has to fit between its offset and the
            // end of the 16384 bytes.
            std::copy(image.begin(), image.end(), eeprom.begin() + static_cast<long>(offset));
        };
        // The serial number 111111 differs from the device's 222222, so a test can tell from which
        // of the two areas a served value came.
        place(kSystemOffset, kxeepromdata2::test::buildImage(R"({"windowSize": 7168, "alignment": 32, "blocks": [
            {"id": 2, "name": "Stored", "serialNumber": 111111, "partNumber": "3180.4408", "variant": 90},
            {"type": "sysSettings", "orderNumber": 4711},
            {"type": "hwOptions", "options": [{"optionNr": 7, "partNr": "1234.5678.02", "date": "2024-03-07"},
                                              {"optionNr": 9, "partNr": "1234.5679.01", "date": "2023-01-02"}]},
            {"id": 13002, "type": "connections",
             "connections": [{"ipAddress": "10.0.0.1", "serialNumber": 100001, "generation": "VTA520"}]}]})"));
        // This area has a single hardware option and no settings or connections, unlike the system
        // area with its two options.
        place(kDeviceOffset, kxeepromdata2::test::buildImage(R"({"windowSize": 7168, "alignment": 32, "blocks": [
            {"id": 2, "name": "Device", "serialNumber": 222222, "partNumber": "3180.3301", "variant": 40},
            {"type": "hwOptions", "options": [{"optionNr": 3, "partNr": "1234.5600.01", "date": "2022-05-06"}]}]})"));
        // Building the string from iterators keeps zero bytes, at which a plain C string would
        // end.
        root.writeFile(kEepromPath, std::string(eeprom.begin(), eeprom.end()));
    }

    // Returns without waiting for the service to be ready, so a test calls waitPublished before it
    // talks to the service.
    std::unique_ptr<ChildProcess> start(std::vector<std::string> options = {})
    {
        std::vector<std::string> argv{ChildProcess::builtProgram("KxTypeplate")};
        argv.insert(argv.end(), options.begin(), options.end());
        return std::make_unique<ChildProcess>(argv);
    }

    // Asks the framework server directly, without going through the service's own code. The --raw
    // option prints values unescaped, which the exact metadata comparison depends on.
    std::string cli(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"redis-cli", "-h", servers->framework().address(), "-p",
                                   std::to_string(servers->framework().port()), "--raw"});
        auto result = kx::testing::runProgram(args);
        // A failed command marks the test as failed but does not end it, so the caller still gets
        // whatever was printed.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Removes just the one line break that redis-cli puts after its answer; a further one
        // would belong to the value.
        if (!result.out.empty() && result.out.back() == '\n') {
            result.out.pop_back();
        }
        return result.out;
    }

    std::size_t countKeys(const std::string& pattern)
    {
        const std::string keys = cli({"--scan", "--pattern", pattern});
        // The keys come one per line with the last line break already removed, so three keys
        // contain two breaks and count as 2 + 1. Empty output needs its own branch, or it would
        // count as one key.
        return keys.empty() ? 0 : static_cast<std::size_t>(std::count(keys.begin(), keys.end(), '\n')) + 1;
    }

    /// The last function node the adapters publish.
    bool waitPublished(const std::string& component)
    {
        // Polls until the key exists. False means that the wait ran out, which callers turn into a
        // failure that shows the service's error output.
        return kx::testing::waitUntil([&] {
            return cli({"EXISTS", component + ":systemHwOptions:remove.published"}) == "1";
        });
    }

    kx::testing::RunResult peer(const std::string& component, const std::string& scenario)
    {
        // The script is told where the server is, which component to call, the sandbox root, the
        // image tool and the scenario. It may run for up to 120 seconds.
        return kx::testing::runProgram({kx::testing::ChildProcess::python(), std::string(KX_PEER_SCRIPT),
                                        servers->framework().address(), std::to_string(servers->framework().port()),
                                        component, root.path(), std::string(KX_EEPIMAGE), scenario},
                                       {}, std::chrono::seconds(120));
    }

    kx::testing::SandboxRoot root;
    std::unique_ptr<RedisServers> servers;
};

TEST_F(TypeplateService, ServesTheTypeplateAndItsEepromToAnIndependentPeer)
{
    auto service = start();
    // An assertion rather than an expectation, because without a published service the later
    // checks would fail for no useful reason.
    ASSERT_TRUE(waitPublished("deviceTypeplate")) << service->stderrText();

    // Success needs both an exit code of 0 and the word OK in the output, so a script that ends
    // early without reporting does not pass.
    const auto result = peer("deviceTypeplate", "calls");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err << service->stderrText();
    EXPECT_NE(result.out.find("OK"), std::string::npos) << result.out;

    // A termination signal has to lead to an orderly end with exit code 0, not to death by the
    // signal.
    service->signal(SIGTERM);
    EXPECT_EQ(service->waitExit(), 0) << service->stderrText();
}

TEST_F(TypeplateService, EveryNodeCarriesItsGoldenMetadata)
{
    auto service = start();
    ASSERT_TRUE(waitPublished("deviceTypeplate")) << service->stderrText();

    // Counts the expected nodes as they are checked, for comparison with the number of metadata
    // keys on the server.
    std::size_t nodes = 0;
    std::vector<std::string> described;
    // Inside the loop the name table means the current node list and hides the function of that
    // name.
    for (const auto& [iface, table] : goldenInterfaces()) {
        for (const NodeMetadata& node : table) {
            const std::string name = "deviceTypeplate:" + iface + ":" + node.node;
            SCOPED_TRACE(name);
            const std::string metadata = cli({"GET", name + ".meta"});
            // Compares the texts exactly, blanks included, and goes on after a mismatch so that
            // one run reports every differing node.
            EXPECT_EQ(metadata, node.metadata);
            // Collected in the order of the interfaces, so the system list must come before the
            // device list in the final comparison.
            if (metadata.find("\"description\"") != std::string::npos) {
                described.push_back(name);
            }
            ++nodes;
        }
    }
    // No other node: the 21 interfaces' and the component's own "master".
    EXPECT_EQ(countKeys("deviceTypeplate:*.meta"), nodes + 1);
    // Only the two option lists carry a description.
    EXPECT_EQ(described, (std::vector<std::string>{"deviceTypeplate:systemHwOptions:options",
                                                   "deviceTypeplate:deviceHwOptions:options"}));

    service->signal(SIGTERM);
    EXPECT_EQ(service->waitExit(), 0) << service->stderrText();
}

TEST_F(TypeplateService, AnotherComponentNamePrefixesEveryNameAndStopUnpublishesEveryFunction)
{
    // Besides the new name, the process is given binding and remote options, and it must still
    // start and serve normally.
    auto service = start({"--cname", "other", "--bindings", "x=y:z", "--remote", "127.0.0.1"});
    ASSERT_TRUE(waitPublished("other")) << service->stderrText();

    // Nothing may be left under the default name, whatever the kind of key.
    EXPECT_EQ(countKeys("deviceTypeplate*"), 0u);
    std::size_t nodes = 0;
    for (const auto& [iface, table] : goldenInterfaces()) {
        nodes += table.size();
    }
    EXPECT_EQ(countKeys("other:*.meta"), nodes + 1);
    // The quotes are part of the stored value, which is a JSON string. The number is the one from
    // the system area of the EEPROM.
    EXPECT_EQ(cli({"GET", "other:shared:serialNumber"}), "\"111111\"");
    const auto result = peer("other", "ping");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // Shows that published marks exist before the stop; otherwise finding none afterwards would
    // prove nothing.
    EXPECT_GT(countKeys("other:*.published"), 0u);

    service->signal(SIGTERM);
    EXPECT_EQ(service->waitExit(), 0) << service->stderrText();
    // Checked after the process has ended, so the service must have removed its marks before it
    // exited.
    EXPECT_EQ(countKeys("other:*.published"), 0u);
}

TEST_F(TypeplateService, WithoutItsRedisServersTheProcessEndsWithOne)
{
    // Stopped before the service starts, so the process meets the missing server during startup.
    // No signal is sent: it has to end by itself, with exit code 1.
    servers->framework().stop();
    auto service = start();
    EXPECT_EQ(service->waitExit(), 1) << service->stderrText();
    // Joins both output streams, so the check does not depend on which one carries the message.
    const std::string output = service->stdoutText() + service->stderrText();
    EXPECT_NE(output.find("are the both redis servers running ?"), std::string::npos) << output;
}

} // namespace
