// The Redis transport against a raw Redis round trip, in one run on private
// redis-servers. Two transports stand for two processes: one provides, the
// other consumes and calls. Every figure is printed as microseconds and as
// the ratio to the median raw round trip (a PING on a plain synchronous
// connection), so runs on different machines compare.
//
//   value write -> provider callback   median, p99 of one write at a time
//   function call round trip           median, p99 of one call at a time
//   100 concurrent calls               time per batch and per call
//   value writes per second            one provider writing as fast as it can
//
//   RedisTransportBench [rounds]      (default 2000)

#include "tarvel/commframework/ITransport.h"
#include "tarvel/commframework/ProvidedFunctionNode.h"
#include "tarvel/commframework/ProvidedNode.h"
#include "tarvel/commframework/RequiredFunctionNode.h"
#include "tarvel/commframework/RequiredNode.h"
#include "tarvel/commframework/SubscriptionGuard.h"
#include "tarvel/commframework/Transporters.h"
#include "tarvel/system/ProtectedRun.h"

#include "redisclient/RedisSyncClient.h"

#include "kx/testing/RedisServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <json/value.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace tarvel::commframework;

double percentile(std::vector<double> samples, double p)
{
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1))];
}

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

void print(const char* what, double us, double raw)
{
    std::printf("%-44s %10.1f us %8.1f x raw\n", what, us, us / raw);
}

const std::string valueMeta = R"({"accessNodeType":{"type":"integer"}})";
const std::string echoMeta = R"({"functionNodeType":{"argumentType":{"type":"integer"},"resultType":{"type":"integer"}}})";

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(100, std::atoi(argv[1])) : 2000;
    kx::testing::RedisServers servers; // exported to the environment the transports read

    // Raw round trip: PING on a plain synchronous connection.
    boost::asio::io_context io;
    redisclient::RedisSyncClient raw(io);
    boost::system::error_code ec;
    raw.connect({boost::asio::ip::make_address(servers.framework().address()), servers.framework().port()}, ec);
    if (ec) {
        std::fprintf(stderr, "raw connect failed: %s\n", ec.message().c_str());
        return 1;
    }
    std::vector<double> rawSamples;
    for (int i = 0; i < rounds * 2; ++i) {
        const auto start = Clock::now();
        raw.command("PING");
        rawSamples.push_back(microseconds(Clock::now() - start));
    }
    const double rawMedian = percentile(rawSamples, 0.5);
    std::printf("%-44s %10.1f us\n", "raw Redis round trip (PING), median", rawMedian);

    auto providerSide = createTransporter(Transporters::redis, tarvel::system::protectedRun, 4);
    auto consumerSide = createTransporter(Transporters::redis, tarvel::system::protectedRun, 4);
    {
        // Value write -> the provider's change callback.
        ProvidedNode provider(providerSide->createTransportContext("127.0.0.1"), "bench:value", valueMeta, false, "0");
        provider.publish();
        RequiredNode consumer(consumerSide->createTransportContext("127.0.0.1"), "bench:value", valueMeta);
        std::mutex mutex;
        std::condition_variable arrived;
        std::string last;
        const auto guard = provider.subscribeChanged([&](std::string value) {
            {
                std::lock_guard lock(mutex);
                last = std::move(value);
            }
            arrived.notify_one();
        });
        std::vector<double> samples;
        for (int i = 1; i <= rounds; ++i) {
            const std::string text = std::to_string(i);
            const auto start = Clock::now();
            consumer.write(text);
            std::unique_lock lock(mutex);
            arrived.wait(lock, [&] { return last == text; });
            samples.push_back(microseconds(Clock::now() - start));
        }
        print("value write -> provider callback, median", percentile(samples, 0.5), rawMedian);
        print("value write -> provider callback, p99", percentile(samples, 0.99), rawMedian);

        // Writes per second of one process.
        const auto until = Clock::now() + std::chrono::seconds(2);
        long writes = 0;
        const auto start = Clock::now();
        while (Clock::now() < until) {
            provider.write(std::to_string(writes++));
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("%-44s %10.0f /s  (%.1f us each, %.1f x raw)\n", "value writes per second, one process",
                    static_cast<double>(writes) / seconds, seconds * 1e6 / static_cast<double>(writes),
                    seconds * 1e6 / static_cast<double>(writes) / rawMedian);
    }
    {
        ProvidedFunctionNode echo(providerSide->createTransportContext("127.0.0.1"), "bench:echo", echoMeta);
        echo.publish([](Json::Value& args) { return args; });
        RequiredFunctionNode caller(consumerSide->createTransportContext("127.0.0.1"), "bench:echo",
                                    std::chrono::milliseconds(2000), echoMeta);
        std::vector<double> samples;
        for (int i = 0; i < rounds; ++i) {
            const auto start = Clock::now();
            caller.call(Json::Value(i));
            samples.push_back(microseconds(Clock::now() - start));
        }
        print("function call round trip, median", percentile(samples, 0.5), rawMedian);
        print("function call round trip, p99", percentile(samples, 0.99), rawMedian);

        constexpr int concurrent = 100;
        std::vector<double> batches;
        for (int batch = 0; batch < std::max(10, rounds / 100); ++batch) {
            std::atomic<int> done{0};
            std::promise<void> all;
            const auto start = Clock::now();
            for (int i = 0; i < concurrent; ++i) {
                caller.call_async(Json::Value(i), [&](std::string) {
                    if (++done == concurrent) {
                        all.set_value();
                    }
                });
            }
            all.get_future().wait();
            batches.push_back(microseconds(Clock::now() - start));
        }
        const double batchMedian = percentile(batches, 0.5);
        print("100 concurrent calls, median per batch", batchMedian, rawMedian);
        print("100 concurrent calls, per call", batchMedian / concurrent, rawMedian);
    }
    providerSide->stopAndJoin();
    consumerSide->stopAndJoin();
    return 0;
}
