// hwdriver_startup: create + init + start of the whole hardware model on the
// simulator process with the full unit, next to a raw baseline measured in
// the same run: text command round trips through a bare link on the same
// simulator, times the number of commands one start-up sends.
//
//     hwdriver_startup [runs]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "businesslogic/vtx/hw/HardwareFactory.h"
#include "kxsharedmemory/ShmConnection.h"
#include "tarvel/system/Log.h"
#include "ublaze/shm/ShmUblaze.h"

using namespace kxmbsim::bench;

namespace {

/// Median time of one "#6" round trip through a bare link, in microseconds.
double rawRoundTrip(unsigned rounds)
{
    auto connection = std::make_unique<kxsharedmemory::ShmConnection>();
    auto& started = *connection;
    businesslogic::vtx::hw::ShmUblaze link(std::move(connection), std::chrono::seconds(4), 3);
    started.initPvAndStart([](kxsharedmemory::ReceivedBuffer) {});
    std::list<std::string> words;
    // The first command waits for the simulator to attach.
    if (!link.command("6", words)) {
        throw std::runtime_error("the simulator does not answer");
    }
    std::vector<double> samples;
    for (unsigned i = 0; i < rounds; ++i) {
        const auto begin = Clock::now();
        link.command("6", words);
        samples.push_back(microseconds(Clock::now() - begin));
    }
    return percentile(samples, 0.5);
}

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    try {
        tarvel::system::log::detail::setLogLevel(tarvel::system::log::detail::logLevel::warning);
        Simulator sim(binaryDir() + "/tools/mbsim/scenarios/unit-full.json");
        Control control(sim.controlSocket());
        const double roundTrip = rawRoundTrip(200);

        std::vector<double> startups;
        std::size_t commands = 0;
        for (int run = 0; run < runs; ++run) {
            control.ask(R"({"cmd": "clearCommandLog"})");
            const auto begin = Clock::now();
            auto hardware = businesslogic::vtx::hw::HardwareFactory().create();
            if (!hardware->init()) {
                throw std::runtime_error("init failed");
            }
            hardware->start(true);
            startups.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
            commands = countOf(control.ask(R"({"cmd": "commandLog"})"), "\"index\"");
        }
        const double median = percentile(startups, 0.5);
        const double raw = roundTrip * static_cast<double>(commands) / 1000.0;
        std::printf("hwdriver_startup: create+init+start of the full unit, %d runs\n", runs);
        std::printf("  median %.1f ms, max %.1f ms (target below 3000 ms; up to 1000 ms of it waits for the next "
                    "UTC second before the clock is set)\n",
                    median, percentile(startups, 1.0));
        std::printf("  %zu commands per start-up; raw baseline: %.1f us per text round trip x %zu = %.1f ms\n",
                    commands, roundTrip, commands, raw);
        std::printf("  ratio start-up / raw: %.2f\n", median / raw);
    } catch (const std::exception& e) {
        std::cerr << "hwdriver_startup: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
