// Round trip of a blocking GET through RedisSyncClient next to the same GET
// written and read on a plain socket, against one private redis-server, in
// one run. The ratio of the medians is the client's cost over the wire.
// A third loop waits like the client does (poll with a deadline, then read)
// and shows how much of that cost is the bounded wait itself.
//
//   RedisClientBench [rounds]     (default 20000 per side)

#include "redisclient/RedisSyncClient.h"

#include "kx/testing/RedisServer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using boost::asio::ip::tcp;

// The number of calls one loop makes before the next takes its turn, also its warm-up length and
// the smallest accepted round count. Rounds go up to whole blocks: 2500 gives three blocks, so
// 3000 samples per loop.
constexpr int kBlock = 1000;

// Takes a copy because it sorts, leaving the caller's samples in time order. The index is cut
// down, not interpolated: with 20000 samples, 0.5 gives 9999.5 and picks element 9999. An empty
// vector is not allowed, since size() - 1 would wrap.
double percentile(std::vector<double> samples, double p)
{
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1));
    return samples[index];
}

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is no number reads as 0 and is raised to one block, so percentile() never sees an
    // empty vector.
    const int rounds = argc > 1 ? std::max(kBlock, std::atoi(argv[1])) : 20000;
    const std::string key = "bench:key";
    const std::string value(32, 'v');

    kx::testing::RedisServer server("127.0.0.1");
    const tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), server.port());

    // Never run, as only blocking calls are made; it must outlive the client and sockets built on
    // it.
    boost::asio::io_context io;
    redisclient::RedisSyncClient client(io);
    boost::system::error_code ec;
    if (!client.connect(endpoint, ec)) {
        std::fprintf(stderr, "connect failed: %s\n", ec.message().c_str());
        return 1;
    }
    // The key must hold this value before any loop starts: each GET compares its reply with it,
    // and rawGet waits for the full expected length.
    client.command("SET", {key, value});

    tcp::socket raw(io);
    raw.connect(endpoint);
    raw.set_option(tcp::no_delay(true));
    // A RESP array of two bulk strings, each preceded by its byte length; the nine-byte key gives
    // "$9".
    const std::string request = "*2\r\n$3\r\nGET\r\n$" + std::to_string(key.size()) + "\r\n" + key + "\r\n";
    const std::string expected = "$" + std::to_string(value.size()) + "\r\n" + value + "\r\n";
    std::string reply(expected.size(), '\0');

    tcp::socket polled(io);
    polled.connect(endpoint);
    polled.set_option(tcp::no_delay(true));
    // A read then returns at once, which leaves ppoll as the only place this loop waits for the
    // reply.
    polled.non_blocking(true);

    auto clientGet = [&] {
        if (client.command("GET", {key}).toString() != value) {
            throw std::runtime_error("client: wrong reply");
        }
    };
    auto rawGet = [&] {
        boost::asio::write(raw, boost::asio::buffer(request));
        boost::asio::read(raw, boost::asio::buffer(reply));
        if (reply != expected) {
            throw std::runtime_error("raw: wrong reply");
        }
    };

    auto polledGet = [&] {
        boost::asio::write(polled, boost::asio::buffer(request));
        std::size_t got = 0;
        while (got < reply.size()) {
            pollfd p{polled.native_handle(), POLLIN, 0};
            timespec limit{2, 0};
            // The two-second limit applies to each wait, not to the whole reply; 0 (time-out) and
            // -1 (error) both end the run.
            if (::ppoll(&p, 1, &limit, nullptr) != 1) {
                throw std::runtime_error("polled: no reply");
            }
            boost::system::error_code ec;
            got += polled.read_some(boost::asio::buffer(reply.data() + got, reply.size() - got), ec);
        }
        if (reply != expected) {
            throw std::runtime_error("polled: wrong reply");
        }
    };

    struct Loop
    {
        const char* name;
        std::function<void()> get;
        std::vector<double> samples;
    };
    // The order matters: the ratios below pick the loops by index.
    Loop loops[] = {{"RedisSyncClient", clientGet, {}}, {"raw socket", rawGet, {}}, {"raw, poll+read", polledGet, {}}};
    for (auto& loop : loops) {
        loop.samples.reserve(static_cast<std::size_t>(rounds));
        // One untimed block per loop, so first-call costs stay out of the samples.
        for (int i = 0; i < kBlock; ++i) {
            loop.get();
        }
    }
    // Alternating blocks share whatever the machine does meanwhile.
    for (int done = 0; done < rounds; done += kBlock) {
        for (auto& loop : loops) {
            for (int i = 0; i < kBlock; ++i) {
                const auto start = Clock::now();
                loop.get();
                // The clock is read before push_back runs, so storing a sample is not timed.
                loop.samples.push_back(microseconds(Clock::now() - start));
            }
        }
    }

    std::printf("blocking GET round trip, %zu samples each, 32-byte value, loopback\n", loops[0].samples.size());
    for (const auto& loop : loops) {
        std::printf("  %-16s median %8.2f us   p99 %8.2f us\n", loop.name, percentile(loop.samples, 0.5),
                    percentile(loop.samples, 0.99));
    }
    const double clientMedian = percentile(loops[0].samples, 0.5);
    // Above 1 the client is slower: medians of 30 and 20 us would print 1.500.
    std::printf("  ratio client/raw (median)       %.3f\n", clientMedian / percentile(loops[1].samples, 0.5));
    std::printf("  ratio client/poll+read (median) %.3f\n", clientMedian / percentile(loops[2].samples, 0.5));
    return 0;
}
