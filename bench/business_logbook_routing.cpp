// The system master's logbook routing: entries per second through
// AddLogbookEntry (stamped, then to the customer writer unless service-only
// and to the service writer) from four threads at once into counting
// writers, next to a raw baseline measured in the same run: the stamping
// (LogbookEntryCreator::create) and the two counter calls per entry on the
// same four threads. Prints both rates and their ratio; the target is at
// least 10,000 entries per second through the routing. The process log
// stays at its default level (off), as the routing's own cost is measured.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

#include "kit/TestDevice.h"
#include "lgb/Entry.h"
#include "lgb/LogbookEntryCreator.h"
#include "lgb/code/Codes.h"
#include "system/SystemMaster.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kThreads = 4;
constexpr unsigned kEntriesPerThread = 50000;

/// Entries per second of `kThreads` threads each calling `add` with every
/// entry of `entries` in turn, `kEntriesPerThread` times in all.
double entriesPerSecond(std::vector<lgb::Entry> const& entries, std::function<void(lgb::Entry const&)> const& add)
{
    std::latch start(kThreads + 1);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (unsigned i = 0; i < kEntriesPerThread; ++i) {
                add(entries[i % entries.size()]);
            }
        });
    }
    start.arrive_and_wait();
    auto const begin = Clock::now();
    for (auto& thread : threads) {
        thread.join();
    }
    double const seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    return kThreads * kEntriesPerThread / seconds;
}

} // namespace

int main()
{
    using namespace businesslogic::vtx;
    test::TestDevice device(tarvel::vop::vtx::enums::TypeUnit::VTA930FG50);
    SystemMaster& master = device.business.CreateSystemMaster();
    std::atomic<std::uint64_t> customer{0};
    std::atomic<std::uint64_t> service{0};
    // The writers count only: the routing's cost is what is measured.
    master.SetFuncLogbookCustomer([&](tarvel::vop::vtx::logbook::Entry const&) {
        customer.fetch_add(1, std::memory_order_relaxed);
    });
    master.SetFuncLogbookService([&](tarvel::vop::vtx::logbook::Entry const&) {
        service.fetch_add(1, std::memory_order_relaxed);
    });

    // A mix as the system writes it: coded entries with and without
    // parameters, one service-only entry.
    std::vector<lgb::Entry> const entries{
        lgb::Entry(lgb::code::I229()),
        lgb::Entry(lgb::code::I236(), "{\"group\":1}"),
        lgb::Entry(lgb::code::W19()),
        lgb::Entry(lgb::code::IService(), "SlotMuteEnableCont true"),
    };

    auto routed = [&](lgb::Entry const& entry) { master.AddLogbookEntry(entry); };
    auto raw = [&](lgb::Entry const& entry) {
        auto const stamped = lgb::LogbookEntryCreator::create(entry);
        if (stamped.value.code != 0) {
            customer.fetch_add(1, std::memory_order_relaxed);
        }
        service.fetch_add(1, std::memory_order_relaxed);
    };

    entriesPerSecond(entries, routed); // warm-up
    for (int run = 0; run < 3; ++run) {
        double const routing = entriesPerSecond(entries, routed);
        double const baseline = entriesPerSecond(entries, raw);
        std::printf("run %d: routing %.0f entries/s, raw baseline %.0f entries/s, ratio %.2f; "
                    "target >= 10000 entries/s: %s\n",
                    run, routing, baseline, baseline / routing, routing >= 10000.0 ? "met" : "NOT met");
    }
    std::printf("customer %llu, service %llu entries written\n", static_cast<unsigned long long>(customer.load()),
                static_cast<unsigned long long>(service.load()));
    return 0;
}
