// Round trip of a text command ("#6") from the product's connection through
// the command ring, the simulator process's engine and ring side, the ack
// ring and the interrupt socket, next to a raw baseline in the same run: a
// 1,024-byte ping-pong between two processes over the same mapped region,
// the echoing side polling as the ring side does and answering with a
// datagram on the same interrupt socket. Prints median and p99 of both and
// their ratio; the target is a median below 1 ms.
//
//   mbsim_roundtrip [rounds]     (default 2000)

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/wait.h>

#include "BenchSupport.h"
#include "kxsharedmemory/ShmConnection.h"
#include "tarvel/system/Thread.h"

using namespace kxmbsim::bench;

namespace {

// The baseline's two mailboxes, far behind the rings' layout, each an index
// word and a 1,024-byte buffer.
constexpr std::size_t kPing = 0x800000;
constexpr std::size_t kPong = 0x801000;
constexpr std::size_t kMessage = 1024;
constexpr auto kPoll = std::chrono::microseconds(500);

std::atomic_ref<std::uint32_t> wordAt(unsigned char* base, std::size_t offset)
{
    return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(base + offset)); // aligned word
}

/// The echoing side: polls the ping word, copies the buffer into the pong
/// buffer, publishes and sends a datagram.
[[noreturn]] void echo(unsigned char* base, const std::string& socketPath, std::uint32_t rounds)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    unsigned char buffer[kMessage];
    for (std::uint32_t expected = 1; expected <= rounds; ++expected) {
        while (wordAt(base, kPing).load() != expected) {
            tarvel::system::this_thread::sleep_for(kPoll);
        }
        std::memcpy(buffer, base + kPing + 4, kMessage);
        std::memcpy(base + kPong + 4, buffer, kMessage);
        wordAt(base, kPong).store(expected);
        ::sendto(fd, &expected, 4, 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address)); // sockaddr API
    }
    ::_exit(0);
}

std::vector<double> rawBaseline(const Simulator& sim, std::uint32_t rounds)
{
    const int region = ::open(sim.regionFile().c_str(), O_RDWR);
    auto* base = static_cast<unsigned char*>(::mmap(nullptr, 0x1000000, PROT_READ | PROT_WRITE, MAP_SHARED, region, 0));
    ::close(region);
    wordAt(base, kPing).store(0);
    wordAt(base, kPong).store(0);
    ::unlink(sim.irqSocket().c_str());
    const int socket = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, sim.irqSocket().c_str(), sizeof(address.sun_path) - 1);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) { // sockaddr API
        throw std::runtime_error("cannot bind " + sim.irqSocket());
    }
    const pid_t child = ::fork();
    if (child == 0) {
        echo(base, sim.irqSocket(), rounds);
    }
    std::vector<double> samples;
    unsigned char message[kMessage];
    std::memset(message, 'p', sizeof(message));
    for (std::uint32_t i = 1; i <= rounds; ++i) {
        const auto start = Clock::now();
        std::memcpy(base + kPing + 4, message, kMessage);
        wordAt(base, kPing).store(i);
        // Waits as the Linux side does: select on the socket, then read.
        fd_set set;
        FD_ZERO(&set);
        FD_SET(socket, &set);
        timeval timeout{5, 0};
        std::uint32_t count = 0;
        if (::select(socket + 1, &set, nullptr, nullptr, &timeout) != 1 || ::recv(socket, &count, 4, 0) != 4 ||
            wordAt(base, kPong).load() != i) {
            throw std::runtime_error("the baseline's echo did not come");
        }
        std::memcpy(message, base + kPong + 4, kMessage);
        samples.push_back(microseconds(Clock::now() - start));
    }
    ::waitpid(child, nullptr, 0);
    ::close(socket);
    ::unlink(sim.irqSocket().c_str());
    ::munmap(base, 0x1000000);
    return samples;
}

std::vector<double> throughTheSimulator(std::uint32_t rounds)
{
    std::mutex mutex;
    std::condition_variable answered;
    std::uint32_t answers = 0;
    kxsharedmemory::ShmConnection connection;
    connection.initAck([&](kxsharedmemory::ReceivedBuffer buffer) {
        if (buffer[3] == buffer[4]) { // the last part ends the answer
            std::lock_guard lock(mutex);
            ++answers;
            answered.notify_all();
        }
    });
    connection.initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
    const auto roundTrip = [&] {
        std::unique_lock lock(mutex);
        const std::uint32_t before = answers;
        lock.unlock();
        const auto start = Clock::now();
        if (!connection.sendCmd("#6", 4)) {
            throw std::runtime_error("#6 was not sent");
        }
        lock.lock();
        if (!answered.wait_for(lock, std::chrono::seconds(5), [&] { return answers > before; })) {
            throw std::runtime_error("#6 was not answered");
        }
        return microseconds(Clock::now() - start);
    };
    // The first answers wait for the simulator to attach.
    for (int i = 0; i < 20; ++i) {
        roundTrip();
    }
    std::vector<double> samples;
    for (std::uint32_t i = 0; i < rounds; ++i) {
        samples.push_back(roundTrip());
    }
    return samples;
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint32_t rounds = argc > 1 ? static_cast<std::uint32_t>(std::max(100, std::atoi(argv[1]))) : 2000;
    try {
        Simulator sim;
        // The baseline first, while the simulator has no rings to look at.
        const std::vector<double> raw = rawBaseline(sim, rounds);
        const std::vector<double> full = throughTheSimulator(rounds);
        const double rawMedian = percentile(raw, 0.5);
        const double fullMedian = percentile(full, 0.5);
        std::printf("text command round trip, %u rounds\n", rounds);
        std::printf("  raw ping-pong:     median %8.1f us   p99 %8.1f us\n", rawMedian, percentile(raw, 0.99));
        std::printf("  through mbsim:     median %8.1f us   p99 %8.1f us\n", fullMedian, percentile(full, 0.99));
        std::printf("  ratio of medians:  %.2f   (target: median below 1000 us: %s)\n", fullMedian / rawMedian,
                    fullMedian < 1000.0 ? "met" : "MISSED");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mbsim_roundtrip: %s\n", e.what());
        return 1;
    }
    return 0;
}
