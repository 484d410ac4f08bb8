// Every generated interface class against the committed wire snapshot
// (wire-snapshot.json): the provided and the required class of each
// definition node for node, on the in-memory transport; every provided
// node's metadata as a Python reader finds it on private Redis servers; the
// golden texts typed from the definitions; the snapshot read by Python.

#include <chrono>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include "kx/testing/ChildProcess.h"
#include "kx/testing/RedisServer.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/system/ProtectedRun.h"

#include "TarvelVop/test/GoldenInterfaceTexts.h"
#include "TarvelVop/test/InterfaceRegistry.h"

#include "InterfaceWire.h"

namespace tarvel::vop::test {
namespace {

class InterfaceWire : public ::testing::Test
{
protected:
    std::shared_ptr<commframework::ITransport> memory =
        commframework::createTransporter(commframework::Transporters::memorySynchronous, system::protectedRun, 1);
};

// Node for node: the same full names on both sides, the snapshot's metadata
// bytes, "store" as the persistent flag, "readOnly" as the node class, the
// required call time-out as "timeoutInMs"; registration lists every node;
// a move leaves the source's pointers empty.
TEST_F(InterfaceWire, BothClassesOfEveryDefinitionAgreeWithTheSnapshot)
{
    const Json::Value& interfaces = snapshot()["interfaces"];
    std::set<std::string> visited;
    forEachInterface([&]<class Provided, class Required>(const char* definition, auto members) {
        SCOPED_TRACE(definition);
        visited.insert(definition);
        const Json::Value& rows = interfaces[definition];
        ASSERT_TRUE(rows.isArray()) << "not in the snapshot";
        const std::string name = interfaceName("wire:", definition);
        Provided provided(memory, name);
        Required required(memory, name);
        const auto ownSide = seenProvided(provided, members);
        const auto otherSide = seenRequired(required, members);
        ASSERT_EQ(ownSide.size(), rows.size());
        ASSERT_EQ(otherSide.size(), rows.size());
        std::set<std::string> values, functions, all;
        for (Json::ArrayIndex index = 0; index < rows.size(); ++index) {
            const Json::Value& row = rows[index];
            const Seen& own = ownSide[index];
            const Seen& other = otherSide[index];
            SCOPED_TRACE(own.node);
            EXPECT_EQ(own.node, row["node"].asString());
            EXPECT_EQ(own.fullName, provided.tarvel::zol::Interface::name() + ":" + own.node);
            EXPECT_EQ(other.fullName, own.fullName);
            EXPECT_EQ(own.metadata, row["metadata"].asString());
            const bool function = !row["timeoutInMs"].isNull();
            EXPECT_EQ(own.function, function);
            EXPECT_EQ(other.function, function);
            if (function) {
                EXPECT_EQ(other.metadata, own.metadata);
                EXPECT_EQ(other.timeoutMs, row["timeoutInMs"].asUInt());
                // ... and the number the metadata text itself carries.
                Json::Value parsed;
                std::istringstream text(own.metadata);
                ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &parsed, nullptr));
                EXPECT_EQ(other.timeoutMs, parsed["timeoutInMs"].asUInt());
                functions.insert(own.fullName);
            } else {
                EXPECT_EQ(own.persistent, row["store"].asBool());
                EXPECT_EQ(own.readOnly, row["readOnly"].asBool());
                EXPECT_EQ(other.readOnly, row["readOnly"].asBool());
                values.insert(own.fullName);
            }
            all.insert(own.fullName);
        }
        const auto& ownList = provided.interfaceIntrospection();
        const auto ownValues = ownList.providedValueNodes();
        EXPECT_EQ(std::set<std::string>(ownValues.begin(), ownValues.end()), values);
        const auto ownFunctions = ownList.providedFunctionNodes();
        EXPECT_EQ(std::set<std::string>(ownFunctions.begin(), ownFunctions.end()), functions);
        const auto otherList = required.interfaceIntrospection().accessNodes();
        EXPECT_EQ(std::set<std::string>(otherList.begin(), otherList.end()), all);

        Provided movedProvided(std::move(provided));
        Required movedRequired(std::move(required));
        for (const Seen& left : seenProvided(provided, members)) {
            EXPECT_TRUE(left.empty) << left.node;
        }
        for (const Seen& left : seenRequired(required, members)) {
            EXPECT_TRUE(left.empty) << left.node;
        }
        for (const Seen& taken : seenRequired(movedRequired, members)) {
            EXPECT_EQ(taken.fullName, name + ":" + taken.node);
        }
        EXPECT_EQ(movedProvided.tarvel::zol::Interface::name(), name);
    });
    EXPECT_EQ(visited.size(), interfaces.size());
    EXPECT_EQ(visited.size(), 47u);
}

// The texts typed from the definitions, against the generated classes.
TEST_F(InterfaceWire, TheGoldenTextsAreWhatTheClassesWrite)
{
    std::size_t checked = 0;
    forEachInterface([&]<class Provided, class Required>(const char* definition, auto members) {
        Provided provided(memory, interfaceName("golden:", definition));
        for (const Seen& seen : seenProvided(provided, members)) {
            for (const GoldenNodeText& golden : goldenNodeTexts) {
                if (golden.definition == definition && golden.node == seen.node) {
                    SCOPED_TRACE(definition);
                    SCOPED_TRACE(seen.node);
                    EXPECT_EQ(seen.metadata, golden.metadata);
                    ++checked;
                }
            }
        }
    });
    EXPECT_EQ(checked, std::size(goldenNodeTexts));
    EXPECT_EQ(snapshot()["types"]["common::structs::Timestamp"].asString(), golden::timestampSchema);
}

// Python over the snapshot: every text is JSON without a repeated key, each
// form keeps its key order, every function has "argumentType", every
// schema is a valid draft-4 schema; the golden schema and fragment texts
// stand in it.
TEST_F(InterfaceWire, PythonReadsEveryTextOfTheSnapshot)
{
    const auto result = kx::testing::runProgram({kx::testing::ChildProcess::python(), "-B",
                                                 sourceDir() + "/interfaces/vop/test/snapshot_check.py", snapshotPath()},
                                                {}, std::chrono::seconds(120));
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

// One provided instance of every definition on private Redis servers (the
// metadata is written when a node is made); a Python reader scans "*.meta"
// and compares every value with the snapshot, and the keys with the nodes.
TEST(InterfaceWireRedis, EveryMetadataKeyIsTheSnapshotsText)
{
    kx::testing::RedisServers servers;
    auto transport = commframework::createTransporter(commframework::Transporters::redis, system::protectedRun, 2);
    std::vector<std::shared_ptr<void>> held;
    forEachInterface([&]<class Provided, class Required>(const char* definition, auto) {
        held.push_back(std::make_shared<Provided>(transport, interfaceName("scan:", definition)));
    });
    const auto result = kx::testing::runProgram(
        {kx::testing::ChildProcess::python(), "-B", sourceDir() + "/interfaces/vop/test/wire_scan.py", "--host",
         servers.framework().address(), "--port", std::to_string(servers.framework().port()), "--prefix", "scan:",
         snapshotPath()},
        {}, std::chrono::seconds(120));
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("checked"), std::string::npos) << result.out;
    held.clear();
}

} // namespace
} // namespace tarvel::vop::test
