#pragma once

// The timing the plain benchmarks of this folder share.

#include <chrono>

namespace kx::bench {

/// Runs `run` `runs` times and returns the mean time of one run in
/// microseconds, on the steady clock.
template <class Run>
double microsecondsPerRun(int runs, Run run)
{
    auto const start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        run();
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / runs;
}

} // namespace kx::bench
