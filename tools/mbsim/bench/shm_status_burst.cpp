// A burst of 10,000 process values (GPIO records of the ACB) that the
// simulator process puts into the status ring before one interrupt, drained
// by the product's connection and interpreted by PvInterpreter with no slot
// connected. Next to it, in the same run, the raw baseline: copying the same
// 10,000 x 1,024 bytes out of the mapped region. Prints the drain-and-
// interpret time, the ratio to the baseline and the rate; the targets are
// the receive thread's 200 ms drain warning and 50,000 messages per second.
//
//   shm_status_burst

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <regex>

#include <fcntl.h>
#include <sys/mman.h>

#include "BenchSupport.h"
#include "kxsharedmemory/PvInterpreter.h"
#include "kxsharedmemory/ShmConnection.h"
#include "kxsharedmemory/ShmLayout.h"

using namespace kxmbsim::bench;

namespace {

constexpr unsigned kMessages = 10000;

/// The ACB's GPIO record: 69 entries, every one valid, as hexadecimal.
std::string gpioRecord()
{
    std::string hex = "0101000045000000000000000000";
    for (int i = 0; i < 69; ++i) {
        hex += i % 3 == 0 ? "0101" : "0100";
    }
    return hex + "00000000";
}

unsigned number(const std::string& answer, const std::string& key)
{
    std::smatch match;
    if (!std::regex_search(answer, match, std::regex("\"" + key + "\":([0-9]+)"))) {
        throw std::runtime_error("no " + key + " in " + answer);
    }
    return static_cast<unsigned>(std::stoul(match[1]));
}

double rawCopy(const Simulator& sim)
{
    const int region = ::open(sim.regionFile().c_str(), O_RDONLY);
    auto* base = static_cast<unsigned char*>(::mmap(nullptr, 0x1000000, PROT_READ, MAP_SHARED, region, 0));
    ::close(region);
    const auto layout = kxsharedmemory::ringLayout({1024, 500}, {1024, 500}, {1024, kMessages});
    std::vector<unsigned char> local(1024);
    std::size_t sum = 0;
    const auto start = Clock::now();
    for (unsigned i = 0; i < kMessages; ++i) {
        std::memcpy(local.data(), base + layout.statusBuffers + 1024ull * i, 1024);
        sum += local[5];
    }
    const double elapsed = microseconds(Clock::now() - start);
    ::munmap(base, 0x1000000);
    if (sum == 0) {
        throw std::runtime_error("the status buffers are empty");
    }
    return elapsed;
}

} // namespace

int main()
{
    try {
        Simulator sim;
        Control control(sim.controlSocket());
        kxsharedmemory::PvInterpreter interpreter;
        std::mutex mutex;
        std::condition_variable changed;
        unsigned received = 0;
        unsigned interpreted = 0;
        unsigned acks = 0;
        Clock::time_point first;
        Clock::time_point last;
        kxsharedmemory::ShmConnection connection;
        connection.initAck([&](kxsharedmemory::ReceivedBuffer) {
            std::lock_guard lock(mutex);
            ++acks;
            changed.notify_all();
        });
        connection.initPvAndStart([&](kxsharedmemory::ReceivedBuffer buffer) {
            // Only the interpreter and a count: the time is the link's.
            const bool ok = interpreter.pv(buffer);
            const auto now = Clock::now();
            std::lock_guard lock(mutex);
            if (received++ == 0) {
                first = now;
            }
            interpreted += ok ? 1 : 0;
            last = now;
            if (received == kMessages) {
                changed.notify_all();
            }
        });
        // Attached and settled once a command comes back.
        connection.sendCmd("#6", 4);
        {
            std::unique_lock lock(mutex);
            if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return acks == 1; })) {
                throw std::runtime_error("the simulator did not answer #6");
            }
        }

        control.ask(R"({"cmd": "addFault", "kind": "holdInterrupt", "persistent": true})");
        const std::string emit = R"({"cmd": "emitStatus", "dataType": 2, "hex": ")" + gpioRecord() + "\"}";
        for (unsigned i = 0; i + 1 < kMessages; ++i) {
            control.ask(emit);
        }
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (number(control.ask(R"({"cmd": "state"})"), "statuses") < kMessages - 1) {
            if (Clock::now() > deadline) {
                throw std::runtime_error("the simulator did not produce the burst");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        control.ask(R"({"cmd": "clearFaults"})");
        // The last record ends a batch whose interrupt is not held: one
        // wake-up drains all.
        const auto start = Clock::now();
        control.ask(emit);
        {
            std::unique_lock lock(mutex);
            if (!changed.wait_for(lock, std::chrono::seconds(30), [&] { return received == kMessages; })) {
                throw std::runtime_error("the burst did not arrive: " + std::to_string(received));
            }
        }
        const double total = microseconds(last - start);
        const double drain = microseconds(last - first);
        const double raw = rawCopy(sim);
        const std::string state = control.ask(R"({"cmd": "state"})");
        std::printf("status burst of %u process values, one interrupt (%u interrupts in all)\n", kMessages,
                    number(state, "interrupts"));
        std::printf("  raw copy out of the region:   %10.1f us\n", raw);
        std::printf("  drain and interpret:          %10.1f us   (%u interpreted; %.1f us from the request)\n", drain,
                    interpreted, total);
        std::printf("  ratio to the raw copy:        %10.2f\n", drain / raw);
        std::printf("  rate:                         %10.0f messages/s\n", kMessages / (drain / 1e6));
        std::printf("  targets: within 200 ms %s, at least 50000 messages/s %s\n",
                    drain < 200000.0 ? "met" : "MISSED", kMessages / (drain / 1e6) >= 50000.0 ? "met" : "MISSED");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "shm_status_burst: %s\n", e.what());
        return 1;
    }
    return 0;
}
