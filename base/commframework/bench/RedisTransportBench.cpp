// The Redis transport against a raw Redis round trip, in one run on private
// redis-servers. Two transports stand for two processes: one provides, the
// other consumes and calls. Every figure is printed as microseconds and as
// the ratio to the median raw round trip (a PING on a plain synchronous
// connection), so runs on different machines compare; a figure with a
// target says whether this run met it.
//
//   value write -> provider callback   median, p99 of one write at a time
//   function call round trip           median, p99 of one call at a time
//   100 concurrent calls               time per batch and per call, and the
//                                      p99 of a single call made meanwhile
//   value writes per second            one provider writing as fast as it can
//
//   RedisTransportBench [rounds] [--breakdown]      (default 2000 rounds)
//
// --breakdown adds where the time of one write and of one call goes: the
// median time from its start to each point it passes (the library marks
// the points; see LatencySteps.h), one write or call at a time.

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

#include "LatencySteps.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <json/value.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace tarvel::commframework;
using detail::Step;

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

/// As print, with the ratio the figure must stay at or under.
void print(const char* what, double us, double raw, double target)
{
    const double ratio = us / raw;
    std::printf("%-44s %10.1f us %8.1f x raw   target <= %4.0fx  %s\n", what, us, ratio, target,
                ratio <= target ? "met" : "not met");
}

const std::string valueMeta = R"({"accessNodeType":{"type":"integer"}})";
const std::string echoMeta = R"({"functionNodeType":{"argumentType":{"type":"integer"},"resultType":{"type":"integer"}}})";

// ---- the breakdown: the time each step was last passed

std::array<std::atomic<std::int64_t>, static_cast<std::size_t>(Step::Count)> g_passed;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void recordStep(Step step)
{
    g_passed[static_cast<std::size_t>(step)].store(nowNs(), std::memory_order_relaxed);
}

void clearSteps()
{
    for (auto& passed : g_passed) {
        passed.store(0, std::memory_order_relaxed);
    }
}

std::int64_t passedAt(Step step)
{
    return g_passed[static_cast<std::size_t>(step)].load(std::memory_order_relaxed);
}

/// Collects, per sample, the time from the start to each step, and prints
/// the medians in the order given.
class Breakdown
{
public:
    explicit Breakdown(std::vector<std::pair<Step, const char*>> steps) : m_steps(std::move(steps)) {}

    /// One sample: `start` and `end` are the bench's own times (ns); the
    /// steps come from the recorder. A step not passed is not counted.
    void add(std::int64_t start, std::int64_t end)
    {
        for (std::size_t i = 0; i < m_steps.size(); ++i) {
            const std::int64_t at = passedAt(m_steps[i].first);
            if (at >= start) {
                m_offsets[i].push_back(static_cast<double>(at - start) / 1000.0);
            }
        }
        m_total.push_back(static_cast<double>(end - start) / 1000.0);
    }

    void print(const char* title, const char* endName, double raw) const
    {
        std::printf("  %s (median from the start, %zu samples)\n", title, m_total.size());
        for (std::size_t i = 0; i < m_steps.size(); ++i) {
            if (m_offsets[i].empty()) {
                std::printf("    %-40s        never passed\n", m_steps[i].second);
                continue;
            }
            const double at = percentile(m_offsets[i], 0.5);
            std::printf("    %-40s %8.1f us %6.1f x raw%s\n", m_steps[i].second, at, at / raw,
                        m_offsets[i].size() < m_total.size() ? "  (not every sample)" : "");
        }
        const double total = percentile(m_total, 0.5);
        std::printf("    %-40s %8.1f us %6.1f x raw\n", endName, total, total / raw);
    }

private:
    std::vector<std::pair<Step, const char*>> m_steps;
    std::array<std::vector<double>, 16> m_offsets;
    std::vector<double> m_total;
};

/// Waits up to `limit` for `step` to be passed at or after `since`.
void awaitStep(Step step, std::int64_t since, std::chrono::milliseconds limit)
{
    const auto until = Clock::now() + limit;
    while (passedAt(step) < since && Clock::now() < until) {
        std::this_thread::yield();
    }
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 2000;
    bool breakdown = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--breakdown") == 0) {
            breakdown = true;
        } else {
            rounds = std::max(100, std::atoi(argv[i]));
        }
    }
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
        auto writeAndWait = [&](const std::string& text) {
            consumer.write(text);
            std::unique_lock lock(mutex);
            arrived.wait(lock, [&] { return last == text; });
        };
        std::vector<double> samples;
        for (int i = 1; i <= rounds; ++i) {
            const std::string text = std::to_string(i);
            const auto start = Clock::now();
            writeAndWait(text);
            samples.push_back(microseconds(Clock::now() - start));
        }
        print("value write -> provider callback, median", percentile(samples, 0.5), rawMedian, 5);
        print("value write -> provider callback, p99", percentile(samples, 0.99), rawMedian, 30);

        if (breakdown) {
            Breakdown steps({{Step::WritePublished, "key set and message published"},
                             {Step::MessageArrived, "message on the provider's I/O thread"},
                             {Step::WriteDelivered, "provider's change callback entered"}});
            detail::setStepRecorder(recordStep);
            for (int i = 1; i <= std::min(rounds, 500); ++i) {
                clearSteps();
                const std::string text = std::to_string(-i);
                const std::int64_t start = nowNs();
                writeAndWait(text);
                steps.add(start, nowNs());
            }
            detail::setStepRecorder(nullptr);
            steps.print("breakdown of one value write", "writer sees the callback's result", rawMedian);
        }

        // Writes per second of one process.
        const auto until = Clock::now() + std::chrono::seconds(2);
        long writes = 0;
        const auto start = Clock::now();
        while (Clock::now() < until) {
            provider.write(std::to_string(writes++));
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double perSecond = static_cast<double>(writes) / seconds;
        std::printf("%-44s %10.0f /s  (%.1f us each, %.1f x raw)   target >= 30000/s  %s\n",
                    "value writes per second, one process", perSecond, seconds * 1e6 / static_cast<double>(writes),
                    seconds * 1e6 / static_cast<double>(writes) / rawMedian, perSecond >= 30000 ? "met" : "not met");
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
        print("function call round trip, median", percentile(samples, 0.5), rawMedian, 10);
        print("function call round trip, p99", percentile(samples, 0.99), rawMedian, 60);

        if (breakdown) {
            Breakdown steps({{Step::CallSubscribed, "result channel subscribed (confirmed)"},
                             {Step::CallPublished, "request published (receivers counted)"},
                             {Step::CallHandlerEntered, "provider's handler entered"},
                             {Step::CallResultSent, "result published by the provider"},
                             {Step::CallResultReceived, "result on the caller's I/O thread"},
                             {Step::CallCallerWoken, "caller woken with the result"},
                             {Step::CallUnsubscribed, "result channel unsubscribed"}});
            detail::setStepRecorder(recordStep);
            for (int i = 0; i < std::min(rounds, 500); ++i) {
                clearSteps();
                const std::int64_t start = nowNs();
                caller.call(Json::Value(i));
                const std::int64_t end = nowNs();
                // The unsubscription may end after the call returned.
                awaitStep(Step::CallUnsubscribed, start, std::chrono::milliseconds(50));
                steps.add(start, end);
            }
            detail::setStepRecorder(nullptr);
            steps.print("breakdown of one function call", "call() returned", rawMedian);
        }

        constexpr int concurrent = 100;
        std::vector<double> batches;
        std::vector<double> callsUnderLoad;
        std::mutex callsMutex;
        for (int batch = 0; batch < std::max(10, rounds / 100); ++batch) {
            std::atomic<int> done{0};
            std::promise<void> all;
            const auto start = Clock::now();
            for (int i = 0; i < concurrent; ++i) {
                const auto issued = Clock::now();
                caller.call_async(Json::Value(i), [&, issued](std::string) {
                    const double us = microseconds(Clock::now() - issued);
                    {
                        std::lock_guard lock(callsMutex);
                        callsUnderLoad.push_back(us);
                    }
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
        print("100 concurrent calls, per call", batchMedian / concurrent, rawMedian, 5);
        print("100 concurrent calls, p99 of one call", percentile(callsUnderLoad, 0.99), rawMedian, 60);
    }
    providerSide->stopAndJoin();
    consumerSide->stopAndJoin();
    return 0;
}
