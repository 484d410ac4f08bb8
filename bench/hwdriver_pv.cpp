// hwdriver_pv: the handling time of one FG main-amplifier ADC record
// (57 channels) through the root object: interpreter, route, amplifier
// collection and the board's input part. Raw baseline in the same run: the
// same message decoded by an interpreter with nothing connected.
//
//     hwdriver_pv [records]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "BenchSupport.h"
#include "Hardware.h"
#include "HardwareBuilder.h"
#include "kxmbsim/Engine.h"
#include "kxmbsim/FakeShmConnection.h"
#include "kxmbsim/Scenario.h"
#include "kxmbsim/models/BuiltinModels.h"
#include "kxsharedmemory/PvInterpreter.h"
#include "tarvel/system/Log.h"

using namespace kxmbsim::bench;
namespace hw = businesslogic::vtx::hw;

namespace {

/// Median nanoseconds per call of `f`, over batches of 100 calls.
template <typename F>
double nanosecondsPerCall(unsigned records, F&& f)
{
    std::vector<double> batches;
    for (unsigned done = 0; done < records; done += 100) {
        const auto begin = Clock::now();
        for (int i = 0; i < 100; ++i) {
            f();
        }
        batches.push_back(std::chrono::duration<double, std::nano>(Clock::now() - begin).count() / 100.0);
    }
    return percentile(batches, 0.5);
}

} // namespace

int main(int argc, char** argv)
{
    const unsigned records = argc > 1 ? static_cast<unsigned>(std::max(1000, std::atoi(argv[1]))) : 20000;
    try {
        tarvel::system::log::detail::setLogLevel(tarvel::system::log::detail::logLevel::warning);
        kxmbsim::EngineOptions options;
        options.scenario = kxmbsim::loadScenario(binaryDir() + "/tools/mbsim/scenarios/unit-full.json");
        options.clock = std::make_shared<kxmbsim::ManualClock>();
        options.models = kxmbsim::builtinModels();
        auto engine = std::make_shared<kxmbsim::Engine>(std::move(options));
        auto owned = std::make_unique<kxmbsim::FakeShmConnection>(engine);
        kxmbsim::FakeShmConnection& connection = *owned;
        hw::Hardware hardware(std::move(owned), hw::HardwareBuilder());
        if (!hardware.init()) {
            throw std::runtime_error("init failed");
        }
        hardware.start(false);

        // The FG main amplifier's records as the simulator sends them; the
        // ADC record is the one the interpreter assigns to its ADC value.
        connection.clearCaptured();
        engine->emitProcessValues(kxmbsim::BoardSlot::amp(1, 1));
        if (!engine->sync()) {
            throw std::runtime_error("the engine did not emit");
        }
        std::optional<kxsharedmemory::PayloadBytes> adc;
        for (const auto& message : connection.captured(kxmbsim::FakeShmConnection::Direction::Status)) {
            kxsharedmemory::PvInterpreter probe;
            bool assigned = false;
            auto c = probe.adcMainAmpFg.connect([&](auto) { assigned = true; });
            probe.pv(message);
            if (assigned) {
                adc = message;
            }
        }
        if (!adc) {
            throw std::runtime_error("no FG main amplifier ADC record");
        }

        kxsharedmemory::PvInterpreter bare;
        const double raw = nanosecondsPerCall(records, [&] { bare.pv(*adc); });
        const double full = nanosecondsPerCall(records, [&] { hardware.pushValueShm(*adc); });
        std::printf("hwdriver_pv: one FG main-amplifier ADC record (57 channels), %u records\n", records);
        std::printf("  through interpreter, route and input part: %.2f us median (target below 100 us)\n",
                    full / 1000.0);
        std::printf("  raw baseline, the interpreter alone: %.2f us; ratio %.1f\n", raw / 1000.0, full / raw);
    } catch (const std::exception& e) {
        std::cerr << "hwdriver_pv: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
