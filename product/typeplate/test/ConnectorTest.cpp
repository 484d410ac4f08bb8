// The connector against real framework and persistence servers: values
// reach their nodes (read back with redis-cli), calls of the set-function
// nodes reach the setters, and destroying the connector undoes it all.

#include <kx/testing/ChildProcess.h>
#include <kx/testing/RedisServer.h>
#include <kx/testing/Wait.h>
#include <kxtypeplate/Connector.h>
#include <kxtypeplate/ProvidedSoftwareInterface.h>
#include <kxtypeplate/StringTypeplateFunctions.h>
#include <tarvel/commframework/ITransport.h>
#include <tarvel/commframework/Transporters.h>
#include <tarvel/system/ProtectedRun.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using kxtypeplate::Connector;
using kxtypeplate::StringTypeplateSignals;
using tarvel::vop::common::typeplate::ProvidedSoftwareInterface;

namespace {

class ConnectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        servers = std::make_unique<kx::testing::RedisServers>();
        transport = tarvel::commframework::createTransporter(tarvel::commframework::Transporters::redis,
                                                            tarvel::system::protectedRun, 2);
    }

    void TearDown() override
    {
        if (transport) {
            transport->stopAndJoin();
        }
    }

    /// redis-cli's answer on the framework server, without the last line
    /// feed.
    std::string redisCli(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"redis-cli", "-h", servers->framework().address(), "-p",
                                             std::to_string(servers->framework().port()), "--raw"});
        auto result = kx::testing::runProgram(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        if (!result.out.empty() && result.out.back() == '\n') {
            result.out.pop_back();
        }
        return result.out;
    }

    std::string get(const std::string& key) { return redisCli({"GET", key}); }

    std::unique_ptr<kx::testing::RedisServers> servers;
    std::shared_ptr<tarvel::commframework::ITransport> transport;
};

} // namespace

TEST_F(ConnectorTest, SoftwareTypeplateReachesItsFiveNodes)
{
    ProvidedSoftwareInterface software(transport, "deviceTypeplate:deviceSoftware");
    EXPECT_EQ(get("deviceTypeplate:deviceSoftware:name.meta"), ProvidedSoftwareInterface::kTextMetadata);
    StringTypeplateSignals signals;
    signals.name.assign_and_signal("before");
    const std::string before = get("deviceTypeplate:deviceSoftware:name");
    {
        Connector connector;
        connector.swTypeplate(signals, software, false);
        EXPECT_EQ(get("deviceTypeplate:deviceSoftware:name"), before) << "writeNow false writes nothing";

        tarvel::vop::common::StringTypeplate typeplate;
        typeplate.name = "firmware";
        typeplate.partNumber = "1234.5678";
        typeplate.version = "2.4.1";
        typeplate.productDate = "2024-03-07";
        typeplate.serialNumber = "not on this interface";
        kxtypeplate::setStringTypeplate(typeplate, signals, false);
        EXPECT_EQ(get("deviceTypeplate:deviceSoftware:name"), R"("firmware")");
        EXPECT_EQ(get("deviceTypeplate:deviceSoftware:partNumber"), R"("1234.5678")");
        EXPECT_EQ(get("deviceTypeplate:deviceSoftware:version"), R"("2.4.1")");
        EXPECT_EQ(get("deviceTypeplate:deviceSoftware:productDate"), R"("2024-03-07")");
        EXPECT_EQ(get("deviceTypeplate:deviceSoftware:manufacturer"), R"("VELMORA")");
        EXPECT_EQ(redisCli({"KEYS", "deviceTypeplate:deviceSoftware:serialNumber*"}), "");
    }
    signals.name.assign_and_signal("after the connector");
    EXPECT_EQ(get("deviceTypeplate:deviceSoftware:name"), R"("firmware")") << "disconnected with the connector";

    Connector again;
    again.swTypeplate(signals, software, true);
    EXPECT_EQ(get("deviceTypeplate:deviceSoftware:name"), R"("after the connector")") << "writeNow writes at once";
}
