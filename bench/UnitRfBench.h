#pragma once

// What the unit RF benches share: the business sequence's on and off
// cycles on the rig, the raw baseline's timing and the report of both.

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "rig/RfOldOwner.h"

namespace kx::bench {

inline double milliseconds(kxmbsim::bench::Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

/// Wall-clock milliseconds of each run of `f`.
inline std::vector<double> timed(unsigned cycles, std::function<void()> const& f)
{
    std::vector<double> samples;
    for (unsigned i = 0; i < cycles; ++i) {
        auto const begin = kxmbsim::bench::Clock::now();
        f();
        samples.push_back(milliseconds(kxmbsim::bench::Clock::now() - begin));
    }
    return samples;
}

struct RfCycles
{
    std::vector<double> on;
    std::vector<double> off;
};

/// `cycles` times RF on (stopping at its first false step), then RF off
/// (every step), each timed; throws std::runtime_error when a step failed.
inline RfCycles timeRfCycles(unsigned cycles, std::vector<businesslogic::vtx::test::RfOldStep> const& onSteps,
                             std::vector<businesslogic::vtx::test::RfOldStep> const& offSteps)
{
    using businesslogic::vtx::test::runSteps;
    bool allOn = true;
    bool allOff = true;
    RfCycles times;
    for (unsigned i = 0; i < cycles; ++i) {
        auto const begin = kxmbsim::bench::Clock::now();
        for (auto const& result : runSteps(onSteps, true)) {
            allOn = allOn && result.result;
        }
        times.on.push_back(milliseconds(kxmbsim::bench::Clock::now() - begin));
        auto const offBegin = kxmbsim::bench::Clock::now();
        for (auto const& result : runSteps(offSteps, false)) {
            allOff = allOff && result.result;
        }
        times.off.push_back(milliseconds(kxmbsim::bench::Clock::now() - offBegin));
    }
    if (!allOn || !allOff) {
        throw std::runtime_error("a step of the sequence failed on the instant plant");
    }
    return times;
}

/// The medians of the sequence and of the raw commands, their ratios and
/// whether RF on stays below 100 ms.
inline void printRf(char const* name, unsigned cycles, RfCycles const& sequence, std::size_t onSteps,
                    std::size_t offSteps, std::vector<double> const& rawOn, std::vector<double> const& rawOff)
{
    using kxmbsim::bench::percentile;
    double const onMs = percentile(sequence.on, 0.5);
    double const offMs = percentile(sequence.off, 0.5);
    double const rawOnMs = percentile(rawOn, 0.5);
    double const rawOffMs = percentile(rawOff, 0.5);
    std::printf("%s: %u cycles, medians, wall clock\n", name, cycles);
    std::printf("  RF on  (%zu steps):  %8.3f ms   raw commands %8.3f ms   ratio %6.1f\n", onSteps, onMs, rawOnMs,
                onMs / rawOnMs);
    std::printf("  RF off (%zu steps):  %8.3f ms   raw commands %8.3f ms   ratio %6.1f\n", offSteps, offMs, rawOffMs,
                offMs / rawOffMs);
    std::printf("  target: RF on below 100 ms: %s\n", onMs < 100.0 ? "met" : "NOT MET");
}

} // namespace kx::bench
