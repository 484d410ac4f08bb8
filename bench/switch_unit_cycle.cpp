// The update cycles of a switch unit's driver against our switch unit
// (tools/swunitsim) answering at once, with the production waits: how many
// commanded cycles a second the message thread runs while values are
// pending, and how long a value set on an idle driver takes to reach the
// unit's outputs (target: within 1 s). Next to it, a raw baseline measured
// in the same run: the same eight exchanges of a commanded cycle (the word,
// its read-back, the contacts) one after the other on a plain socket.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "kit/SwUnitPeer.h"
#include "switchControl/SwitchControlDriver.h"
#include "switchControl/SwitchControlSwitchDriverFactory.h"
#include "tarvel/system/Log.h"

namespace {

using namespace businesslogic::vtx;
using namespace businesslogic::vtx::test;
using Bytes = std::vector<unsigned char>;
using Messages = SwitchControlTelnetClient::MessageFactory;
using Slave = SwitchControlTelnetClient::SlaveAddresses;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The peer's output word, asked until it is `word` (at most 5 s).
bool waitForWord(SwUnitPeer& peer, unsigned word)
{
    auto const deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        if (peer.state().word == word) {
            return true;
        }
    }
    return false;
}

// A plain TCP connection to the peer's I2c port, one exchange at a time.
class RawLink
{
public:
    explicit RawLink(unsigned port) : m_socket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        int const one = 1;
        ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(m_socket, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0) {
            throw std::runtime_error("raw link: connect failed");
        }
    }
    ~RawLink() { ::close(m_socket); }
    RawLink(RawLink const&) = delete;
    RawLink& operator=(RawLink const&) = delete;

    // The frames of this bench hold no byte 255, so no telnet escaping.
    void exchange(Bytes const& frame, std::size_t answerLength)
    {
        if (::send(m_socket, frame.data(), frame.size(), 0) != static_cast<ssize_t>(frame.size())) {
            throw std::runtime_error("raw link: send failed");
        }
        unsigned char buffer[64];
        std::size_t got = 0;
        while (got < answerLength) {
            ssize_t const n = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (n <= 0) {
                throw std::runtime_error("raw link: connection ended");
            }
            got += static_cast<std::size_t>(n);
        }
    }

private:
    int m_socket;
};

} // namespace

int main()
{
    // The peer lives in the source tree; ctest sets this for the tests.
    ::setenv("KX_SOURCE_DIR", KX_BENCH_SOURCE_DIR, 0);
    tarvel::system::log::detail::setLogLevel(tarvel::system::log::detail::logLevel::error);

    constexpr int pendingValues = 40;
    constexpr int latencyRuns = 20;
    constexpr int rawRuns = 2000;

    SwUnitPeer peer(R"({"switches": [{"delayMs": 0}]})");
    SwUnitTestTelnetClientFactory telnet(peer);
    SwitchControlSwitchDriverFactory switches;
    // Production waits; gone before the raw baseline uses the unit.
    auto driver = std::make_unique<SwitchControlDriver>(telnet, switches, 0, "fe80::1");
    driver->TryCreateSwCtrlSwDrv(0, tarvel::vop::vtx::enums::SwitchType::SMA_Drum,
                                 tarvel::vop::vtx::enums::SwitchUse::switcher);
    driver->Init();
    auto sw = driver->Switch(0);

    // Cycles while values are pending: Pos1 and Pos2 in turn, all queued at
    // once; each cycle takes one.
    peer.clear();
    auto const start = Clock::now();
    for (int i = 0; i < pendingValues; ++i) {
        sw->Set(i % 2 == 0 ? SwitchPositions::Pos1 : SwitchPositions::Pos2);
    }
    bool ok = waitForWord(peer, 0x02);
    auto countWords = [&] {
        int words = 0;
        for (auto const& frame : peer.frames()) {
            auto const data = frame.data();
            words += frame.device == "expander1" && frame.command == "W" && data.size() == 3 ? 1 : 0;
        }
        return words;
    };
    while (ok && countWords() < pendingValues && msSince(start) < 60000) {
    }
    double const pendingMs = msSince(start);
    ok = ok && countWords() == pendingValues;
    double const cycleMs = pendingMs / pendingValues;

    // A value set on an idle driver, until the unit's outputs show it.
    std::vector<double> latencies;
    for (int i = 0; i < latencyRuns; ++i) {
        unsigned const word = i % 2 == 0 ? 0x04U : 0x08U;
        auto const set = Clock::now();
        sw->Set(i % 2 == 0 ? SwitchPositions::Pos3 : SwitchPositions::Pos4);
        ok = waitForWord(peer, word) && ok;
        latencies.push_back(msSince(set));
    }
    double const latencyMax = *std::max_element(latencies.begin(), latencies.end());
    double latencyMean = 0;
    for (double const latency : latencies) {
        latencyMean += latency / latencyRuns;
    }
    sw.reset();
    driver.reset();

    // The raw baseline: the same eight exchanges on a plain socket.
    RawLink raw(peer.i2cPort());
    double const rawUs = kx::bench::microsecondsPerRun(rawRuns, [&] {
        raw.exchange(Messages::MessageWrite(Slave::Expander1, 0, {0x02, 0x01, 0x00}), 2);
        raw.exchange(Messages::MessageWrite(Slave::Expander2, 0, {0x02, 0x00}), 2);
        raw.exchange(Messages::MessageWrite(Slave::Expander1, 0, {0x02}), 2);
        raw.exchange(Messages::MessageRead(Slave::Expander1, 0, 2), 4);
        raw.exchange(Messages::MessageWrite(Slave::Expander2, 0, {0x02}), 2);
        raw.exchange(Messages::MessageRead(Slave::Expander2, 0, 1), 3);
        raw.exchange(Messages::MessageWrite(Slave::Expander2, 0, {0x01}), 2);
        raw.exchange(Messages::MessageRead(Slave::Expander2, 0, 1), 3);
    });

    std::printf("switch_unit_cycle: %d pending values, production waits (cycle pause 100 ms)\n", pendingValues);
    std::printf("  driver:  %.2f commanded cycles/s (%.1f ms per cycle)\n", 1000.0 / cycleMs, cycleMs);
    std::printf("  latency: value set to outputs mean %.1f ms, max %.1f ms (target 1000 ms) over %d runs\n", latencyMean,
                latencyMax, latencyRuns);
    std::printf("  raw:     %.0f exchange sets/s (%.3f ms for the 8 exchanges)\n", 1e6 / rawUs, rawUs / 1000.0);
    std::printf("  ratio:   driver cycle / raw exchanges = %.1f; without the 100 ms pause %.1f\n",
                cycleMs * 1000.0 / rawUs, (cycleMs - 100.0) * 1000.0 / rawUs);
    std::printf("  %s\n", ok && latencyMax < 1000.0 ? "OK" : "FAILED");
    return ok && latencyMax < 1000.0 ? 0 : 1;
}
