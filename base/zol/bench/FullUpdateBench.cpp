// A full update of many published value nodes from a master to a slave,
// against the raw cost of writing the same values with plain SET, in one run
// on a private redis-server. The two devices are two components in this
// process, peers of each other as "<component>@127.0.0.1", so every message
// crosses the server as between devices.
//
// Each round stops the slave's data distribution, changes every value on the
// master and starts the slave again; the time runs from the slave's full
// update request (seen on its "update" node) until its last node holds the
// master's new value: building the update on the master, sending it and
// applying it on the slave.
//
//   FullUpdateBench [nodes] [rounds]      (default 5000 nodes, 5 rounds)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "kx/testing/RedisServer.h"
#include "redisclient/RedisSyncClient.h"
#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/RequiredNode.h"
#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/system/ProtectedRun.h"
#include "tarvel/zol/Component.h"
#include "tarvel/zol/Interface.h"
#include "tarvel/zol/ValueNode.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace tarvel::zol;

constexpr const char* intMeta =
    R"({"accessNodeType": {"type": "integer"}, "permissions": {"read": [], "write": []}, "readOnly": false, "store": false})";

class ManyValues : public Interface
{
public:
    ManyValues(std::shared_ptr<tarvel::commframework::ITransport> transport, const std::string& name, int count)
        : Interface(std::move(transport), name, false)
    {
        const auto context = transportContext();
        char suffix[16];
        for (int i = 0; i < count; ++i) {
            std::snprintf(suffix, sizeof suffix, ":v%05d", i);
            nodes.push_back(std::make_unique<ProvidedValueNode<IntConverter>>(context, this->name() + suffix,
                                                                              intMeta, false));
            add_node(static_cast<GenericProvidedValueNode&>(*nodes.back()));
            nodes.back()->publish();
        }
    }
    ~ManyValues() override
    {
        for (auto& node : nodes) {
            remove_node(*node);
        }
    }
    std::vector<std::unique_ptr<ProvidedValueNode<IntConverter>>> nodes;
};

struct Device
{
    Device(std::shared_ptr<tarvel::commframework::ITransport> t, const std::string& name, int count)
        : transport(std::move(t)), component(transport, name), values(transport, name + ":bench", count)
    {
        component.add(values);
    }
    ~Device() { component.remove(values); }
    std::shared_ptr<tarvel::commframework::ITransport> transport;
    Component component;
    ManyValues values;
};

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    kx::testing::RedisServers servers;
    auto makeTransport = [] {
        return tarvel::commframework::createTransporter(tarvel::commframework::Transporters::redis,
                                                        tarvel::system::protectedRun, 3);
    };

    // Raw: the same number of values written one by one with plain SET.
    boost::asio::io_context io;
    redisclient::RedisSyncClient raw(io);
    boost::system::error_code ec;
    raw.connect(redisclient::Endpoint(boost::asio::ip::make_address(servers.framework().address()),
                                      servers.framework().port()),
                ec);
    if (ec) {
        std::fprintf(stderr, "raw connect failed: %s\n", ec.message().c_str());
        return 1;
    }
    std::vector<double> rawTimes;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            raw.command("SET", {"raw:bench:v" + std::to_string(i), std::to_string(round * 100000 + i)});
        }
        rawTimes.push_back(milliseconds(Clock::now() - start));
    }

    Device master(makeTransport(), "benchA", count);
    Device slave(makeTransport(), "benchB", count);
    auto masterHandle = master.component.start_data_distribution({"benchB@127.0.0.1"}, {});
    master.component.set_data_distribution_master(true);

    std::mutex mutex;
    Clock::time_point requested;
    tarvel::commframework::RequiredNode slaveOutbox(slave.transport->createTransportContext("127.0.0.1"),
                                                    "benchB:_dataDistribution_:update", "{}");
    const auto watch = slaveOutbox.subscribeChanged([&](std::string text) {
        if (text.find("fullUpdateRequest") != std::string::npos) {
            std::lock_guard<std::mutex> lock(mutex);
            requested = Clock::now();
        }
    });
    std::atomic<std::int64_t> expected{-1};
    std::atomic<bool> applied{false};
    Clock::time_point done;
    const auto last = slave.values.nodes.back()->changed.connect(
        [&](const std::int64_t& value) {
            if (value == expected) {
                std::lock_guard<std::mutex> lock(mutex);
                done = Clock::now();
                applied = true;
            }
        },
        false);

    std::vector<double> times;
    for (int round = 1; round <= rounds; ++round) {
        for (int i = 0; i < count; ++i) {
            master.values.nodes[static_cast<std::size_t>(i)]->write(round * 100000 + i);
        }
        expected = round * 100000 + count - 1;
        applied = false;
        auto slaveHandle = slave.component.start_data_distribution({"benchA@127.0.0.1"}, {});
        slave.component.set_data_distribution_master(false);
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!applied && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!applied) {
            std::fprintf(stderr, "round %d: the full update did not arrive\n", round);
            return 1;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            times.push_back(milliseconds(done - requested));
        }
        slaveHandle.reset();
    }
    last.disconnect();
    masterHandle.reset();

    const double rawMs = median(rawTimes);
    const double fullMs = median(times);
    std::printf("full update of %d published value nodes, median of %d rounds\n", count, rounds);
    std::printf("  raw: %d plain SETs to the peer server   %9.1f ms\n", count, rawMs);
    const double ratio = fullMs / rawMs;
    std::printf("  request -> last value applied on slave   %9.1f ms   ratio %.2f   target <= 2x  %s\n", fullMs, ratio,
                ratio <= 2.0 ? "met" : "not met");
    std::printf("  (a slave waits 2000 ms for its full update before it gives up)\n");
    return 0;
}
