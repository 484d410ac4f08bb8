// The RF path, path group, control board, inventory, switch-port and board
// interfaces: node counts, call time-outs, roles, writable and persistent
// values typed from their node tables; argument and value schemas against
// the framework's validators; every business and board interface under its
// run-time name on private Redis servers.

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <json/value.h>

#include "kx/testing/ChildProcess.h"
#include "kx/testing/RedisServer.h"
#include "tarvel/commframework/DataNodeValidator.h"
#include "tarvel/commframework/FunctionNodeValidator.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/system/ProtectedRun.h"

#include "TarvelVop/test/InterfaceRegistry.h"

#include "InterfaceWire.h"
#include "ParseJson.h"

namespace tarvel::vop::test {
namespace {

/// Values and functions of each definition, as its node table counts them.
struct Shape
{
    // Spelled exactly as forEachInterface passes it and as the snapshot keys it, since both
    // lookups compare the full text.
    std::string_view definition;
    // Values and functions together are the nodes of a definition: DeviceRfPath has 31 + 23 = 54,
    // the key count the Redis test expects for it.
    std::size_t values;
    std::size_t functions;
};

// Also the list of definitions that the count and role tests cover; a definition without a row is
// passed over there. The rows under vtx::hwdriver add up to 200 nodes, a total the role test
// checks, so a changed count here usually means changing that number too.
constexpr Shape shapes[] = {
    {"vtx::business::DeviceRfPath", 31, 23},
    {"vtx::business::DeviceRfPathGroup", 4, 10},
    {"vtx::hwdriver::AcbIn", 13, 0},
    {"vtx::hwdriver::AcbOut", 0, 46},
    {"vtx::hwdriver::Hardware", 3, 0},
    {"vtx::hwdriver::SwitchPorts", 8, 4},
    {"vtx::hwdriver::cde::AmpMain", 13, 7},
    {"vtx::hwdriver::cde::AmpPre", 9, 13},
    {"vtx::hwdriver::cde::AmpPreCal", 3, 4},
    {"vtx::hwdriver::AmpTypePlateUserAdjust", 5, 0},
    {"vtx::hwdriver::AmpTypePlateUserAdjustSet", 0, 4},
    {"vtx::hwdriver::fg::AmpMain", 10, 4},
    {"vtx::hwdriver::fg::AmpPre", 10, 5},
    {"vtx::hwdriver::fg::AmpPreCal", 2, 3},
    {"vtx::hwdriver::fg::AmpPreAssemblyCal", 1, 2},
    {"vtx::hwdriver::cde::Pd", 8, 5},
    {"vtx::hwdriver::fg::Pd", 8, 6},
    {"vtx::hwdriver::Pab", 2, 2},
};

// Returns null for a definition that has no row, which the count test takes as a sign to skip it.
// Otherwise the pointer leads into the constant table and stays valid.
const Shape* shapeOf(std::string_view definition)
{
    const auto shape = std::find_if(std::begin(shapes), std::end(shapes),
                                    [&](const Shape& one) { return one.definition == definition; });
    return shape == std::end(shapes) ? nullptr : shape;
}

/// The call time-outs that are not 2000 ms.
const std::map<std::string, unsigned int> longerOrShorterCalls = {
    {"vtx::business::DeviceRfPath:userGainSet", 10000},
    {"vtx::business::DeviceRfPath:outputModeSet", 10000},
    {"vtx::business::DeviceRfPath:operatingClassSet", 10000},
    {"vtx::business::DeviceRfPath:storeConf", 300000},
    {"vtx::business::DeviceRfPathGroup:outputMode", 10000},
    {"vtx::business::DeviceRfPathGroup:operatingClass", 10000},
    {"vtx::hwdriver::AmpTypePlateUserAdjustSet:detBias", 1000},
    {"vtx::hwdriver::AmpTypePlateUserAdjustSet:detSensitivity", 1000},
    {"vtx::hwdriver::AmpTypePlateUserAdjustSet:gainPreAmpSection", 1000},
    {"vtx::hwdriver::AmpTypePlateUserAdjustSet:gainSplitterSection", 1000},
    {"vtx::hwdriver::fg::AmpPreAssemblyCal:store", 5000},
    {"vtx::hwdriver::cde::Pd:initTypePlates", 5000},
    {"vtx::hwdriver::fg::Pd:initTypePlates", 5000},
};

// An unknown definition gives a null value, and a loop over null runs zero times. Callers
// therefore see no rows instead of an error and have to check totals or expected names themselves.
const Json::Value& snapshotRows(std::string_view definition)
{
    return snapshot()["interfaces"][std::string(definition)];
}

// Finds one node by a linear search and throws if there is none. A null row would be worse than an
// exception: its missing time-out would make it pass for a value node.
const Json::Value& snapshotRow(std::string_view definition, std::string_view node)
{
    for (const Json::Value& row : snapshotRows(definition)) {
        if (row["node"].asString() == node) {
            return row;
        }
    }
    throw std::invalid_argument("no node " + std::string(node) + " in " + std::string(definition));
}

class PathAndBoardInterfaces : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so each test gets a transport of its
    // own.
    std::shared_ptr<commframework::ITransport> memory =
        commframework::createTransporter(commframework::Transporters::memorySynchronous, system::protectedRun, 1);
};

// The required side of each definition: as many values and functions as its
// node table, every call with the table's time-out; the acbOut texts are the
// provider's byte for byte.
TEST_F(PathAndBoardInterfaces, NodeCountsAndCallTimeOutsAreTheNodeTablesOwn)
{
    // The two totals guard against silent gaps. The callback returns early for definitions without
    // a row, so a row whose name matches nothing would otherwise never be noticed.
    std::size_t definitions = 0;
    std::size_t unusualTimeOuts = 0;
    // Called once for each definition, with its provided and required classes as template
    // arguments and `members` naming the nodes to look at.
    forEachInterface([&]<class Provided, class Required>(const char* definition, auto members) {
        const Shape* shape = shapeOf(definition);
        // Leaves this one call of the lambda; the walk goes on with the next definition.
        if (shape == nullptr) {
            return;
        }
        SCOPED_TRACE(definition);
        ++definitions;
        const std::string name = interfaceName("count:", definition);
        // Both sides are built under the same name on the same transport, so that they belong to
        // one interface.
        Provided provided(memory, name);
        Required required(memory, name);
        const auto ownSide = seenProvided(provided, members);
        const auto otherSide = seenRequired(required, members);
        // Has to be an ASSERT, because the loop uses one index for both lists. On a mismatch it
        // leaves just this lambda call, and the other definitions are still checked.
        ASSERT_EQ(ownSide.size(), otherSide.size());
        std::size_t values = 0, functions = 0, sameTexts = 0;
        for (std::size_t index = 0; index < otherSide.size(); ++index) {
            const Seen& other = otherSide[index];
            SCOPED_TRACE(other.node);
            if (!other.function) {
                ++values;
                continue;
            }
            ++functions;
            // The key joins definition and node with a colon:
            // "vtx::business::DeviceRfPath:storeConf" is found and must have 300000 ms, while a
            // node that is not found must have 2000 ms.
            const auto unusual = longerOrShorterCalls.find(std::string(definition) + ":" + other.node);
            unusualTimeOuts += unusual != longerOrShorterCalls.end() ? 1 : 0;
            EXPECT_EQ(other.timeoutMs, unusual != longerOrShorterCalls.end() ? unusual->second : 2000u);
            // Pairs the sides by position, so both lists must follow the same member order. The
            // matches are counted, and the sum must equal the number of functions: one differing
            // text in AcbOut would give 45 against 46.
            sameTexts += other.metadata == ownSide[index].metadata ? 1 : 0;
        }
        EXPECT_EQ(values, shape->values);
        EXPECT_EQ(functions, shape->functions);
        EXPECT_EQ(sameTexts, functions);
    });
    EXPECT_EQ(definitions, std::size(shapes));
    // Shows that each exception in the map was met by a real node; an entry left behind after a
    // node was renamed would make the sum too small.
    EXPECT_EQ(unusualTimeOuts, longerOrShorterCalls.size());
}

/// The node's role list, "read" or "write", as its metadata gives it.
std::vector<std::string> roles(const Json::Value& row, const char* access)
{
    // The row keeps its metadata as text, so it is parsed anew on each call. All metadata forms
    // use the same "permissions" key, which lets one function serve values and functions.
    const Json::Value metadata = parse(row["metadata"].asString());
    std::vector<std::string> list;
    // The order of the roles is kept, so comparisons with the result are order-sensitive. An
    // absent list reads as null and gives an empty vector.
    for (const Json::Value& role : metadata["permissions"][access]) {
        list.push_back(role.asString());
    }
    return list;
}

// On the control board, the inventory, the switch ports and the boards the
// only nodes reader may read are "intComError" and the boards' "error"
// flags; everything else is service's alone. Their values are never
// writable and never stored, and a typed board value ends with the service
// tail.
TEST_F(PathAndBoardInterfaces, ReaderSeesOnlyTheErrorFlagsOfTheHardware)
{
    const std::vector<std::string> service{"service"}, reader{"reader"}, none;
    // Of the two closing braces the first ends the permissions and the second the whole metadata
    // object, so nothing may follow the permissions.
    const std::string serviceTail =
        R"(, "readOnly": true, "store": false, "permissions": {"read": ["service"], "write": []}})";
    std::set<std::string> readByReader;
    std::size_t nodes = 0;
    for (const Shape& shape : shapes) {
        // The prefix also takes in the nested cde and fg namespaces and leaves out the two
        // vtx::business definitions.
        if (!shape.definition.starts_with("vtx::hwdriver")) {
            continue;
        }
        for (const Json::Value& row : snapshotRows(shape.definition)) {
            const std::string node = std::string(shape.definition) + ":" + row["node"].asString();
            SCOPED_TRACE(node);
            ++nodes;
            // Only functions have a time-out in the snapshot; for a value that field is null.
            const bool function = !row["timeoutInMs"].isNull();
            const auto read = roles(row, "read");
            // Matches only when reader is the sole read role. Such nodes are collected and
            // compared as a set below; a node with any other list must have exactly service.
            if (read == reader) {
                readByReader.insert(node);
            } else {
                EXPECT_EQ(read, service);
            }
            // For a function the write roles must be service alone; for a value the list must be
            // empty.
            EXPECT_EQ(roles(row, "write"), function ? service : none);
            if (!function) {
                EXPECT_TRUE(row["readOnly"].asBool());
                EXPECT_FALSE(row["store"].asBool());
                const std::string metadata = row["metadata"].asString();
                // The space before the colon marks the typed form. Plain values order their keys
                // differently, so the tail cannot be asked of them.
                if (metadata.starts_with(R"({"accessNodeType" : )")) {
                    EXPECT_TRUE(metadata.ends_with(serviceTail)) << metadata;
                }
            }
        }
    }
    // Comparing whole sets catches both a flag that reader has lost and a further node that reader
    // has gained.
    EXPECT_EQ(readByReader, (std::set<std::string>{
                                "vtx::hwdriver::AcbIn:intComError",
                                "vtx::hwdriver::cde::AmpMain:error",
                                "vtx::hwdriver::cde::AmpPre:error",
                                "vtx::hwdriver::fg::AmpMain:error",
                                "vtx::hwdriver::fg::AmpPre:error",
                                "vtx::hwdriver::cde::Pd:error",
                                "vtx::hwdriver::fg::Pd:error",
                                "vtx::hwdriver::Pab:error",
                            }));
    // The sum of the hardware rows in `shapes`. Without it the test would pass on a snapshot that
    // lacks a definition, since its loop would simply not run.
    EXPECT_EQ(nodes, 200u);
}

// Which values of the path and the group a consumer may write and which the
// provider keeps persistent.
TEST_F(PathAndBoardInterfaces, WritableAndPersistentValuesOfThePathAndTheGroup)
{
    // The two sets are independent of each other: "userGain" is persistent but not writable, its
    // change going through the call userGainSet, while "nameFactory" is writable but not
    // persistent.
    const struct
    {
        std::string_view definition;
        std::set<std::string> writable;
        std::set<std::string> persistent;
    } cases[] = {
        {"vtx::business::DeviceRfPath",
         {"nameFactory", "name", "freqRange", "nomPowerWattWithoutHighPowerOption", "nomPowerWattWithHighPowerOption",
          "measuredPowerIsAvg", "switchControlSwitchConfigs", "switchPortSwitchConfigs"},
         {"name", "userGain", "measuredPowerIsAvg", "outputMode", "outputModePreset1", "outputModePreset2",
          "outputModePreset3", "operatingClass", "operatingClassPreset1", "operatingClassPreset2",
          "operatingClassPreset3"}},
        {"vtx::business::DeviceRfPathGroup", {"nameFactory", "name", "rfPaths"}, {"name"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definition);
        std::set<std::string> writable, persistent;
        for (const Json::Value& row : snapshotRows(c.definition)) {
            // Functions are left out, because the read-only and store flags are compared for
            // values alone.
            if (!row["timeoutInMs"].isNull()) {
                continue;
            }
            if (!row["readOnly"].asBool()) {
                writable.insert(row["node"].asString());
            }
            if (row["store"].asBool()) {
                persistent.insert(row["node"].asString());
            }
        }
        // The sets must match exactly, so a value that newly becomes writable fails the test just
        // as a lost one does.
        EXPECT_EQ(writable, c.writable);
        EXPECT_EQ(persistent, c.persistent);
    }
}

/// `rows` arrays of `columns` copies of `element`.
std::string grid(int rows, int columns, const std::string& element)
{
    // grid(2, 3, x) gives [[x,x,x],[x,x,x]]. The comma goes before each row and element except the
    // first, so no trailing comma can arise.
    std::string text = "[";
    for (int row = 0; row < rows; ++row) {
        text += row == 0 ? "[" : ",[";
        for (int column = 0; column < columns; ++column) {
            text += (column == 0 ? "" : ",") + element;
        }
        text += "]";
    }
    return text + "]";
}

// Numbers counted from 0 and wrapped at 32: a count of 40 gives 0 to 31 and then 0 to 7. The list
// is thus longer than the range of numbers and has repeats, yet each number stays valid.
std::string pathNumbers(int count)
{
    std::string text = "[";
    for (int number = 0; number < count; ++number) {
        text += (number == 0 ? "" : ",") + std::to_string(number % 32);
    }
    return text + "]";
}

// The slope is inserted as text and not as a double, so the validator gets exactly the digits of
// the case, such as 1.0001. The other two numbers stay fixed, which leaves the slope to decide the
// outcome.
std::string calibration(const std::string& slope)
{
    return R"({"value": {"slope": )" + slope + R"(, "dBm": -12.5, "mVolt": 730.125}})";
}

// The edge cases of the node tables against the validators the framework
// runs where a value is written or a call is sent: arguments through the
// function validator, values through the value-node validator, each built
// from the node's own metadata.
TEST(PathAndBoardSchemas, TheValidatorsAdmitAndRefuseWhatTheNodeTablesSay)
{
    const std::string presentAmp = R"({"present": true, "type": "mainAmpFG", "role": "main", "frequencyRange": "FG"})";
    const std::string presentPab = R"({"present": false, "type": "undefined"})";
    // Stops right before the number: a case appends "65535}" or "65536}" and thereby closes the
    // object. The address stays the same, so only the number decides.
    const std::string pdSlot = R"({"addr": {"unit": 0, "bus": 1, "module": 1}, "valueName": "potiFwdOffset0", "value": )";
    const std::string ampSlot = R"({"addr": {"unit": 31, "bus": 3, "module": 3}, "valueName": "potiCurrDrain", "value": )";
    // Most limits appear as a pair, the last admitted text and the first refused one: fan speed
    // 255 and 256, names of 256 and 257 characters. The gain also shows its step, with 0.01
    // admitted and 0.005 refused, and the slope admits 1.001 but not 1.0001. Grids are refused
    // with a row or column too few or too many.
    const struct
    {
        std::string_view definition;
        std::string_view node;
        // For a function this is the whole argument object, for a value node the bare JSON value.
        std::string text;
        bool admitted;
    } cases[] = {
        {"vtx::business::DeviceRfPath", "userGainSet", R"({"value": 31.75})", true},
        {"vtx::business::DeviceRfPath", "userGainSet", R"({"value": -31.75})", true},
        {"vtx::business::DeviceRfPath", "userGainSet", R"({"value": 0.01})", true},
        {"vtx::business::DeviceRfPath", "userGainSet", R"({"value": 31.76})", false},
        {"vtx::business::DeviceRfPath", "userGainSet", R"({"value": -31.76})", false},
        {"vtx::business::DeviceRfPath", "userGainSet", R"({"value": 0.005})", false},
        {"vtx::business::DeviceRfPath", "addPd", R"({"value": {"unit": 31, "bus": 1, "module": 1}})", true},
        {"vtx::business::DeviceRfPath", "addPd", R"({"value": {"unit": 0, "bus": 2, "module": 0}})", false},
        {"vtx::business::DeviceRfPath", "addPd", R"({"value": {"unit": 0, "bus": 0, "module": 2}})", false},
        {"vtx::business::DeviceRfPath", "addAmp", R"({"value": {"unit": 0, "bus": 3, "module": 3}})", true},
        {"vtx::business::DeviceRfPath", "addAmp", R"({"value": {"unit": 0, "bus": 4, "module": 0}})", false},
        {"vtx::business::DeviceRfPath", "addAmp", R"({"value": {"unit": 32, "bus": 0, "module": 0}})", false},
        {"vtx::business::DeviceRfPath", "pdValueSet", pdSlot + "65535}", true},
        {"vtx::business::DeviceRfPath", "pdValueSet", pdSlot + "65536}", false},
        {"vtx::business::DeviceRfPath", "ampValueSet", ampSlot + "65535}", true},
        {"vtx::business::DeviceRfPath", "ampValueSet", ampSlot + "65536}", false},
        {"vtx::hwdriver::AcbOut", "fanSpeed", R"({"value": 255})", true},
        {"vtx::hwdriver::AcbOut", "fanSpeed", R"({"value": 256})", false},
        {"vtx::hwdriver::AcbOut", "shutdown", R"({"value": 65535})", true},
        {"vtx::hwdriver::AcbOut", "shutdown", R"({"value": 65536})", false},
        {"vtx::hwdriver::AcbOut", "potiFan", R"({"value": 1023})", true},
        {"vtx::hwdriver::AcbOut", "potiFan", R"({"value": 1024})", false},
        {"vtx::hwdriver::AcbOut", "boardResetPl", R"({"value": true})", true},
        {"vtx::hwdriver::AcbOut", "boardResetPl", R"({"value": false})", true},
        {"vtx::hwdriver::AcbOut", "boardResetPl", "{}", false},
        {"vtx::hwdriver::AcbOut", "boardResetPl", R"({"value": true, "force": true})", false},
        {"vtx::hwdriver::AcbOut", "boardResetPl", R"({"value": 1})", false},
        {"vtx::business::DeviceRfPath", "name", "\"" + std::string(256, 'n') + "\"", true},
        {"vtx::business::DeviceRfPath", "name", "\"" + std::string(257, 'n') + "\"", false},
        {"vtx::business::DeviceRfPath", "nameFactory", "\"" + std::string(257, 'f') + "\"", false},
        {"vtx::business::DeviceRfPath", "nomPowerWattWithHighPowerOption", "160000", true},
        {"vtx::business::DeviceRfPath", "nomPowerWattWithHighPowerOption", "160001", false},
        {"vtx::business::DeviceRfPathGroup", "rfPaths", "[]", true},
        {"vtx::business::DeviceRfPathGroup", "rfPaths", pathNumbers(40), true},
        {"vtx::business::DeviceRfPathGroup", "rfPaths", "[0, 32]", false},
        {"vtx::business::DeviceRfPathGroup", "rfPaths", "[-1]", false},
        {"vtx::hwdriver::Hardware", "pabs", grid(2, 3, presentPab), true},
        {"vtx::hwdriver::Hardware", "pabs", grid(3, 2, presentPab), false},
        {"vtx::hwdriver::Hardware", "amps", grid(4, 4, presentAmp), true},
        {"vtx::hwdriver::Hardware", "amps", grid(3, 4, presentAmp), false},
        {"vtx::hwdriver::Hardware", "amps", grid(5, 4, presentAmp), false},
        {"vtx::hwdriver::Hardware", "amps", grid(4, 3, presentAmp), false},
        {"vtx::hwdriver::Hardware", "amps", grid(4, 5, presentAmp), false},
        {"vtx::hwdriver::fg::AmpPreCal", "gain0dBSet", R"({"value": 30.5})", true},
        {"vtx::hwdriver::fg::AmpPreCal", "gain0dBSet", R"({"value": 0.123})", true},
        {"vtx::hwdriver::fg::AmpPreCal", "gain0dBSet", R"({"value": -1.5})", true},
        {"vtx::hwdriver::fg::AmpPreCal", "gain0dBSet", R"({"value": 30.6})", false},
        {"vtx::hwdriver::fg::AmpPreCal", "gain0dBSet", R"({"value": -1.6})", false},
        {"vtx::hwdriver::cde::Pd", "calFwdSet", calibration("1.001"), true},
        {"vtx::hwdriver::cde::Pd", "calFwdSet", calibration("-9999.999"), true},
        {"vtx::hwdriver::cde::Pd", "calFwdSet", calibration("1.0001"), false},
        {"vtx::hwdriver::fg::Pd", "calRflSet", calibration("10000"), false},
        {"vtx::hwdriver::cde::AmpMain", "biasCurrentSet", R"({"transNr": 7, "value": 19999})", true},
        {"vtx::hwdriver::cde::AmpMain", "biasCurrentSet", R"({"transNr": 8, "value": 0})", false},
        {"vtx::hwdriver::cde::AmpMain", "biasCurrentSet", R"({"transNr": 0, "value": 20000})", false},
        {"vtx::hwdriver::fg::AmpPreAssemblyCal", "set", R"({"valueName": "vRef", "value": 4095})", true},
        {"vtx::hwdriver::fg::AmpPreAssemblyCal", "set", R"({"valueName": "vref", "value": 0})", false},
        {"vtx::hwdriver::fg::AmpPreAssemblyCal", "set", R"({"valueName": "odrRef", "value": 4096})", false},
    };
    for (const auto& c : cases) {
        // Cut to 120 characters, because the grids and the 257-character names would bury the rest
        // of the message.
        SCOPED_TRACE(std::string(c.definition) + ":" + std::string(c.node) + " " + c.text.substr(0, 120));
        const Json::Value& row = snapshotRow(c.definition, c.node);
        const std::string metadata = row["metadata"].asString();
        const std::string node(c.node);
        // Wrapped in a lambda so that the call runs inside the EXPECT macros, where a refusal's
        // exception is caught. Both branches must return the same type, since the lambda declares
        // none.
        const auto validate = [&] {
            // A row without a time-out is a value and goes to the data validator; the others go to
            // the function validator.
            if (row["timeoutInMs"].isNull()) {
                return commframework::DataNodeValidator(node, metadata).validate(c.text);
            }
            return commframework::FunctionNodeValidator(node, metadata).validate(c.text);
        };
        if (c.admitted) {
            // The validators report the two outcomes differently: true for an admitted text, an
            // exception instead of false for a refused one.
            EXPECT_TRUE(validate());
        } else {
            EXPECT_THROW(validate(), std::invalid_argument);
        }
    }
}

/// Every business and board definition under a name its provider gives it.
struct RunTimeName
{
    std::string_view definition;
    // The numbers in a name tell instances apart: cde::AmpPre stands at ampPre.0.1 and fg::AmpPre
    // at ampPre.2.1, under the same stem.
    std::string_view name;
};

// The names must all differ, because the interfaces exist at the same time on the same servers. A
// definition may appear once: the lookup takes the first match, and the size check below would
// fail on a second.
constexpr RunTimeName runTimeNames[] = {
    {"vtx::business::SystemMaster", "vtxBusiness:systemMaster"},
    {"vtx::business::SystemStates", "vtxBusiness:systemStates"},
    {"vtx::business::SystemSync", "vtxBusiness:systemSync"},
    {"vtx::Diag", "vtxBusiness:diag"},
    {"vtx::business::SystemUnitSettings", "vtxBusiness:systemUnitSettings"},
    {"vtx::business::Limits", "vtxBusiness:limits"},
    {"vtx::business::Unit", "vtxBusiness:unit"},
    {"vtx::business::UnitStates", "vtxBusiness:unitStates"},
    {"vtx::business::UnitBiasCurrCal", "vtxBusiness:unitBiasCurrCal"},
    {"vtx::business::UnitRfOperate", "vtxBusiness:unitRfOperate"},
    {"vtx::unit::storage", "vtxBusiness:unitStorage"},
    {"vtx::business::DeviceMaster", "vtxBusiness:deviceMaster"},
    {"vtx::business::DeviceStates", "vtxBusiness:deviceStates"},
    {"vtx::business::DeviceRfPath", "vtxBusiness:deviceRfPath.3"},
    {"vtx::business::DeviceRfPathGroup", "vtxBusiness:deviceRfPathGroup.1"},
    {"vtx::hwdriver::PcbTypeplate", "vtxBusiness:ampPre.0.1.TypePlatePcb"},
    {"vtx::hwdriver::PcbTypeplateSet", "vtxBusiness:ampPre.0.1.TypePlatePcbSet"},
    {"vtx::hwdriver::AcbIn", "vtxBusiness:acbIn"},
    {"vtx::hwdriver::AcbOut", "vtxBusiness:acbOut"},
    {"vtx::hwdriver::Hardware", "vtxBusiness:hw"},
    {"vtx::hwdriver::SwitchPorts", "vtxBusiness:switchPorts"},
    {"vtx::hwdriver::cde::AmpMain", "vtxBusiness:ampMain.1.2"},
    {"vtx::hwdriver::cde::AmpPre", "vtxBusiness:ampPre.0.1"},
    {"vtx::hwdriver::cde::AmpPreCal", "vtxBusiness:ampPre.0.1.Cal"},
    {"vtx::hwdriver::AmpTypePlateUserAdjust", "vtxBusiness:ampPre.0.1.TypePlateUserAdjust"},
    {"vtx::hwdriver::AmpTypePlateUserAdjustSet", "vtxBusiness:ampPre.0.1.TypePlateUserAdjustSet"},
    {"vtx::hwdriver::fg::AmpMain", "vtxBusiness:ampMain.2.0"},
    {"vtx::hwdriver::fg::AmpPre", "vtxBusiness:ampPre.2.1"},
    {"vtx::hwdriver::fg::AmpPreCal", "vtxBusiness:ampPre.2.1.Cal"},
    {"vtx::hwdriver::fg::AmpPreAssemblyCal", "vtxBusiness:ampPre.2.1.AssemblyCal"},
    {"vtx::hwdriver::cde::Pd", "vtxBusiness:pd.0.2"},
    {"vtx::hwdriver::fg::Pd", "vtxBusiness:pd.1.0"},
    {"vtx::hwdriver::Pab", "vtxBusiness:pab.1.0"},
};

// One provided instance of every business and board definition, each under
// the name its provider gives it, on private Redis servers; a Python reader
// compares every "<node>.meta" with the snapshot and the keys with the nodes.
// The definitions left out are the other processes' own.
TEST(PathAndBoardRedis, EveryBusinessAndBoardInterfaceUnderItsRunTimeNameWritesTheSnapshotsTexts)
{
    // Declared first and therefore destroyed last, after the interfaces and the transport that use
    // the servers.
    kx::testing::RedisServers servers;
    auto transport = commframework::createTransporter(commframework::Transporters::redis, system::protectedRun, 2);
    // Holds objects of unrelated classes in one list; each shared_ptr<void> remembers how to
    // destroy its own object. They have to live until the reader is done.
    std::vector<std::shared_ptr<void>> held;
    std::set<std::string> others;
    // Built up as separate arguments. The -B keeps Python from writing bytecode files beside the
    // script.
    std::vector<std::string> command{kx::testing::ChildProcess::python(),
                                     "-B",
                                     sourceDir() + "/interfaces/vop/test/wire_scan.py",
                                     "--host",
                                     servers.framework().address(),
                                     "--port",
                                     std::to_string(servers.framework().port())};
    forEachInterface([&]<class Provided, class Required>(const char* definition, auto) {
        const auto named = std::find_if(std::begin(runTimeNames), std::end(runTimeNames),
                                        [&](const RunTimeName& one) { return one.definition == definition; });
        // A definition without a run-time name is noted instead of ignored, so a newly added one
        // fails the test until it is put in the table or in the expected set.
        if (named == std::end(runTimeNames)) {
            others.insert(definition);
            return;
        }
        held.push_back(std::make_shared<Provided>(transport, std::string(named->name)));
        // Tells the reader which definition to expect under which name, for instance
        // "vtxBusiness:hw=vtx::hwdriver::Hardware".
        command.push_back("--interface");
        command.push_back(std::string(named->name) + "=" + definition);
    });
    // Fails if a row of the table names a definition that the walk never reached.
    EXPECT_EQ(held.size(), std::size(runTimeNames));
    EXPECT_EQ(others, (std::set<std::string>{"vtx::logbook::Producer", "vtx::logbook::Consumer", "vtx::logbook::conf",
                                             "vtx::systemconf::config",
                                             "vtx::systemconf::state", "vtx::unit::operatingSystem",
                                             "common::typeplate::Ident", "common::typeplate::IdentSet",
                                             "common::typeplate::Statistics", "common::typeplate::Modification",
                                             "common::typeplate::Software", "common::typeplate::Shared",
                                             "vtx::typeplate::systemConfigs", "vtx::typeplate::hwOptions"}));
    // The snapshot's path is the one argument without an option name and follows all the interface
    // pairs.
    command.push_back(snapshotPath());
    // Runs while `held` still keeps every interface alive, so the reader finds their keys on the
    // server.
    const auto result = kx::testing::runProgram(command, {}, std::chrono::seconds(120));
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // 54 is 31 values plus 23 functions, and 46 for acbOut is its functions alone. The newlines on
    // both sides make the search match a whole line, not part of a longer one.
    EXPECT_NE(result.out.find("\nvtxBusiness:deviceRfPath.3: 54 keys\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nvtxBusiness:acbOut: 46 keys\n"), std::string::npos) << result.out;
    // Releases the interfaces while the transport and the servers are still there.
    held.clear();
}

} // namespace
} // namespace tarvel::vop::test
