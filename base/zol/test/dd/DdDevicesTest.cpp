// Devices in separate processes, each with its own framework and
// persistence servers. A process reaches its own server directly and its
// peers on "<address>:6379", so each device's framework server is made
// reachable as 127.0.0.2:6379 (device A), 127.0.0.3:6379 (device B) or
// 127.0.0.4:6379 (a proxy) through a TCP relay; stopping the relays cuts
// the link between the devices.

#include <sys/file.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <json/value.h>

#include "kx/testing/ChildProcess.h"
#include "kx/testing/Net.h"
#include "kx/testing/RedisServer.h"
#include "kx/testing/Wait.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/RequiredFunctionNode.h"
#include "tarvel/commframework/RequiredNode.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/system/ProtectedRun.h"
#include "tarvel/zol/ProxyWrapper.h"

using kx::testing::ChildProcess;
using kx::testing::RedisServer;
using kx::testing::waitUntil;
using namespace std::chrono_literals;

namespace {

const std::string anyMeta = R"({"accessNodeType": {}, "permissions": {"read": [], "write": []}, "readOnly": false, "store": false})";
// Logged by a component when it has synchronised with its peer. The tests look for it in the
// master's output, and count it to tell a second synchronisation from the first.
const std::string inSync = "remote dd if ddtest:_dataDistribution_ in sync";

/// The machine-wide lock that RedisServer takes for a fixed address, so
/// that runs in other build folders never bind the same relay address.
class AddressLock
{
public:
    explicit AddressLock(const std::string& address)
    {
        const std::string path = "/tmp/kx-redis-" + address + "-6379.lock";
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // flock() without LOCK_NB waits until another run gives the address up. O_CLOEXEC keeps
        // the descriptor out of the programs started later; a child that inherited it would hold
        // the lock for as long as it ran.
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0) {
            throw std::runtime_error("cannot lock " + path);
        }
    }
    ~AddressLock()
    {
        // Closing the descriptor releases the lock. The file stays in place, so later runs lock
        // the same one.
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

private:
    int m_fd = -1;
};

/// One simulated device: its two servers, the relay that makes the
/// framework server its peers' "<address>:6379", and a client transport.
struct Site
{
    // The lock is built from `this->address`, because the parameter of the same name has already
    // been moved from. This relies on `address` being declared before `lock`.
    explicit Site(std::string address) : address(std::move(address)), lock(this->address) {}

    ~Site()
    {
        // The transport is stopped before the members are destroyed, so its threads have ended by
        // the time `counter` and the servers go.
        if (transport) {
            transport->stopAndJoin();
        }
    }

    void startRelay()
    {
        relay = std::make_unique<ChildProcess>(std::vector<std::string>{
            ChildProcess::python(), KX_DD_TEST_DIR "/tcp_relay.py", address, "6379", "127.0.0.1", std::to_string(framework.port())});
        // Waiting for the ready line ensures that the address accepts connections before a
        // component or the next test step depends on it.
        if (!relay->waitForOutput("relay ready")) {
            throw std::runtime_error("relay for " + address + " did not start: " + relay->stderrText());
        }
    }

    void stopRelay()
    {
        // Needs a running relay. Waiting for the exit after the kill makes sure that the process
        // is gone, so that a following startRelay() can bind the same address and port again.
        relay->signal(SIGKILL);
        relay->waitExit();
        relay.reset();
    }

    std::map<std::string, std::string> env() const
    {
        return {{"KxRedisHost", "127.0.0.1"},
                {"KxRedisFrameworkPort", std::to_string(framework.port())},
                {"KxRedisPersistencePort", std::to_string(persistence.port())}};
    }

    /// A transport of this test process on the device's servers.
    std::shared_ptr<tarvel::commframework::ITransport> client()
    {
        // The transport is created on first use and then shared by later calls.
        if (!transport) {
            // Environment variables belong to the whole test process, so another Site overwrites
            // them. Setting them directly before the transport is created gives it the servers of
            // this device.
            for (const auto& [name, value] : env()) {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
            transport = tarvel::commframework::createTransporter(tarvel::commframework::Transporters::redis,
                                                                 tarvel::system::protectedRun, 2);
        }
        return transport;
    }

    // Starts the component with `remote` as its peer and returns once its counter node can be
    // reached. `factor` is what the component multiplies by in its whoami function, which lets a
    // test tell which device answered.
    std::unique_ptr<ChildProcess> startComponent(const std::string& remote, bool master, int factor)
    {
        // The role is set before the process starts, so the component finds its switch value from
        // the beginning.
        framework.command(std::string("SET ddswitch:role:master ") + (master ? "true" : "false"));
        ChildProcess::Options options;
        options.env = env();
        options.env["KxDdFactor"] = std::to_string(factor);
        options.killSignal = SIGKILL;
        auto process = std::make_unique<ChildProcess>(
            std::vector<std::string>{ChildProcess::builtProgram("ZolDdComponent"), "--remote", remote}, options);
        counter = std::make_unique<tarvel::commframework::RequiredNode>(
            client()->createTransportContext("127.0.0.1"), "ddtest:values:counter", anyMeta);
        // If the component does not come up within 20 seconds, its own output goes into the
        // exception, since the process object is destroyed on the way out.
        if (!waitUntil([&] { return counter->available(); }, 20s)) {
            throw std::runtime_error("component of " + address + " did not start: " + process->stdoutText() +
                                     process->stderrText());
        }
        return process;
    }

    // Turns a failed read into an empty text, so the method can be polled in waitUntil() while the
    // node is missing or the link is down.
    std::string read()
    {
        try {
            return counter->read();
        } catch (const std::exception&) {
            return "";
        }
    }

    // Calls whoami through this device's own server and returns the result as text: with a factor
    // of 2, an argument of 5 gives "10".
    std::string call(int argument)
    {
        tarvel::commframework::RequiredFunctionNode whoami(client()->createTransportContext("127.0.0.1"),
                                                           "ddtest:values:whoami", 5s, "{}");
        // The component publishes its function only once its adapter has settled its mastership, which
        // can come after the values the test waited for.
        EXPECT_TRUE(waitUntil([&] { return whoami.callable(); }, 10s)) << "whoami never became callable";
        Json::Value args(Json::objectValue);
        args["value"] = argument;
        return whoami.call(args);
    }

    std::string address;
    // Members are destroyed in reverse order, so the lock goes after the relay and the servers.
    // Another run cannot get the address while this relay may still be using it.
    AddressLock lock;
    RedisServer framework;
    RedisServer persistence;
    std::unique_ptr<ChildProcess> relay;
    std::shared_ptr<tarvel::commframework::ITransport> transport;
    std::unique_ptr<tarvel::commframework::RequiredNode> counter;
};

std::string output(ChildProcess& process)
{
    return process.stdoutText() + process.stderrText();
}

// Counts the places where `needle` starts. The search resumes one character after each hit, so
// overlapping matches count too: "aa" is found twice in "aaa".
int occurrences(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

class Devices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // All three addresses are checked for each test, though just the proxy test uses the
        // third. A skip here leaves `a` and `b` null, and the test body does not run.
        for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
            if (!kx::testing::canBind(address)) {
                GTEST_SKIP() << address << " cannot be bound here";
            }
        }
        a = std::make_unique<Site>("127.0.0.2");
        b = std::make_unique<Site>("127.0.0.3");
        a->startRelay();
        b->startRelay();
    }

    // Asks the component to end with SIGTERM and expects an orderly exit with code 0 within 30
    // seconds; on failure its output is shown.
    void stop(std::unique_ptr<ChildProcess>& process)
    {
        process->signal(SIGTERM);
        EXPECT_EQ(process->waitExit(30s), 0) << output(*process);
    }

    std::unique_ptr<Site> a;
    std::unique_ptr<Site> b;
};

} // namespace

TEST_F(Devices, TheSlaveFollowsTheMasterAndResynchronisesAfterTheLinkWasCut)
{
    // The different factors show who answers a call: for the argument 5 the master gives 10 and
    // the slave would give 15.
    auto master = a->startComponent("127.0.0.3", true, 2);
    auto slave = b->startComponent("127.0.0.2", false, 3);
    a->counter->write("11");

    EXPECT_TRUE(waitUntil([&] { return output(*master).find(inSync) != std::string::npos; }, 30s))
        << output(*master);
    EXPECT_TRUE(waitUntil([&] { return b->read() == "11"; }, 30s)) << b->read();

    a->counter->write("12");
    EXPECT_TRUE(waitUntil([&] { return b->read() == "12"; }, 30s)) << "master to slave";
    b->counter->write("13");
    EXPECT_TRUE(waitUntil([&] { return a->read() == "13"; }, 30s)) << "slave to master";
    EXPECT_EQ(b->call(5), "10") << "the slave's caller gets the master's result, not its own 15";

    // Each device reaches the other through the other's relay, so both have to be stopped to cut
    // the link in both directions.
    a->stopRelay();
    b->stopRelay();
    // The test writes to device A's server directly, so this succeeds without the relays. Device B
    // can learn of the 30 only after the link is back.
    a->counter->write("30");
    a->startRelay();
    b->startRelay();
    // The line from the first synchronisation is still in the output, so a plain search would
    // succeed at once. Two occurrences prove that a new synchronisation took place.
    EXPECT_TRUE(waitUntil([&] { return occurrences(output(*master), inSync) >= 2; }, 60s)) << output(*master);
    EXPECT_TRUE(waitUntil([&] { return b->read() == "30"; }, 60s)) << "the resync brings the missed value";
    b->counter->write("31");
    EXPECT_TRUE(waitUntil([&] { return a->read() == "31"; }, 30s));

    stop(slave);
    stop(master);
}

TEST_F(Devices, AHostilePeerIsLoggedAndIgnored)
{
    auto master = a->startComponent("127.0.0.3", true, 2);
    auto slave = b->startComponent("127.0.0.2", false, 3);
    ASSERT_TRUE(waitUntil([&] { return output(*master).find(inSync) != std::string::npos; }, 30s));

    // The script is run against the framework server of each device in turn, so both components
    // have to cope with its messages.
    for (Site* site : {a.get(), b.get()}) {
        const auto result = kx::testing::runProgram({ChildProcess::python(), KX_DD_TEST_DIR "/hostile_peer.py", "127.0.0.1",
                                                     std::to_string(site->framework.port()), "ddtest"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    for (ChildProcess* process : {master.get(), slave.get()}) {
        EXPECT_TRUE(process->waitForOutput("ignoring proxy injection whose payload is not a string", 20s));
        EXPECT_TRUE(process->waitForOutput("remote component a@b@127.0.0.9 has wrong format and is ignored", 20s));
        EXPECT_TRUE(process->waitForOutput("dropping data distribution message [1,2,3]", 20s)) << output(*process);
    }
    // This message is expected from the slave alone, while the three above are expected from both.
    EXPECT_TRUE(slave->waitForOutput("data distribution message functionCallTrigger failed", 20s))
        << output(*slave);
    EXPECT_TRUE(master->running());
    EXPECT_TRUE(slave->running());

    a->counter->write("40");
    EXPECT_TRUE(waitUntil([&] { return b->read() == "40"; }, 30s)) << "both keep working";
    // The answer is 4 times the master's factor 2; the slave's own factor 3 would give 12.
    EXPECT_EQ(b->call(4), "8");

    stop(slave);
    stop(master);
}

TEST_F(Devices, AProxyMirrorsTheRemoteComponentWhileTheDeviceIsThere)
{
    Site proxySite("127.0.0.4");
    proxySite.startRelay();
    auto device = a->startComponent("127.0.0.3", true, 2);
    a->counter->write("21");

    // These nodes look at the proxy site's own server, so what they see is what the proxy has put
    // there. They are created outside the block below so that they can be checked after the proxy
    // is gone.
    const auto context = proxySite.client()->createTransportContext("127.0.0.1");
    tarvel::commframework::RequiredNode mirror(context, "ddtest:values:counter", anyMeta);
    tarvel::commframework::RequiredFunctionNode mirrorCall(context, "ddtest:values:whoami", 5s, "{}");
    {
        tarvel::zol::ProxyWrapper proxy(proxySite.client(), "ddtest", {"127.0.0.2"}, "127.0.0.4");
        // available() is tested first, so the mirror is not read before it exists.
        EXPECT_TRUE(waitUntil([&] { return mirror.available() && mirror.read() == "21"; }, 30s))
            << output(*device);
        a->counter->write("22");
        EXPECT_TRUE(waitUntil([&] { return mirror.read() == "22"; }, 30s)) << "changes reach the mirror";
        EXPECT_TRUE(waitUntil([&] { return mirrorCall.callable(); }, 30s));
        Json::Value args(Json::objectValue);
        args["value"] = 7;
        // The device was started with factor 2, so 7 gives 14.
        EXPECT_EQ(mirrorCall.call(args), "14") << "the device's master answers, not the placeholder";
        mirror.write("23");
        EXPECT_TRUE(waitUntil([&] { return a->read() == "23"; }, 30s)) << "a write at the mirror reaches the device";

        // Stopping the component while the proxy still runs shows that the proxy itself withdraws
        // the mirrored value and function.
        stop(device);
        EXPECT_TRUE(waitUntil([&] { return !mirror.available() && !mirrorCall.callable(); }, 30s))
            << "the mirror goes with the device";
    }
    EXPECT_FALSE(mirror.available());
}

// Uses no fixture, as no peer is reached and no relay address is needed. Both a missing and a
// malformed --remote argument have to leave the component running and following its switch.
TEST(DataDistributionAdapter, WithoutPeersTheSwitchStillDrivesTheMasterNode)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::vector<std::string> logs;
    };
    const std::vector<Case> cases{
        {{}, {"remote cmd parameter missing", "data distribution not started"}},
        {{"--remote", "a@b@c"}, {"remote component a@b@c has wrong format and is ignored"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "no remote" : c.arguments.back());
        // Each case gets new servers, so a master node left by the first case cannot satisfy the
        // check in the second.
        kx::testing::RedisServers servers;
        servers.framework().command("SET ddswitch:role:master false");
        std::vector<std::string> argv{ChildProcess::builtProgram("ZolDdComponent")};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess process(argv);
        for (const auto& log : c.logs) {
            EXPECT_TRUE(process.waitForOutput(log)) << output(process);
        }
        // Polls the server directly, because the component needs some time to carry the switch
        // value over to its own node.
        EXPECT_TRUE(waitUntil([&] {
            return servers.framework().command("GET ddtest:component:master").find("false") != std::string::npos;
        })) << "the switch's value reaches the component's master node";
        process.signal(SIGTERM);
        EXPECT_EQ(process.waitExit(30s), 0) << output(process);
    }
}
