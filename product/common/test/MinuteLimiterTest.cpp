/*
 * Tests that MinuteLimiter lets one call of pass() through per minute, for a single thread and for
 * eight at once. A SteppedClock is installed before the limiter is created, so that minutes go by
 * through advance() without any waiting.
 */
#include "businesslogic/vtx/MinuteLimiter.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/MonotonicClock.h"

using businesslogic::vtx::MinuteLimiter;
using businesslogic::vtx::ScopedMonotonicClock;
using businesslogic::vtx::SteppedClock;
using namespace std::chrono_literals;

namespace {

/// How many of `threads` x `passes` calls got through.
unsigned passedByThreads(MinuteLimiter& limiter, unsigned threads, unsigned passes)
{
    std::atomic<unsigned> passed{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        // The references stay valid because every worker is joined before the function returns.
        workers.emplace_back([&] {
            for (unsigned i = 0; i < passes; ++i) {
                if (limiter.pass()) {
                    // Relaxed order is enough: only the total matters, and join() makes all
                    // increments visible to the final load.
                    passed.fetch_add(1, std::memory_order_relaxed);
                }
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    return passed.load();
}

} // namespace

TEST(MinuteLimiter, LetsTheFirstPassThroughThenOneAMinute)
{
    SteppedClock clock;
    ScopedMonotonicClock scope(clock);
    MinuteLimiter limiter;
    EXPECT_TRUE(limiter.pass());
    EXPECT_FALSE(limiter.pass());
    // One millisecond short of the minute is still refused; the next step completes it.
    clock.advance(59'999ms);
    EXPECT_FALSE(limiter.pass());
    clock.advance(1ms);
    EXPECT_TRUE(limiter.pass());
    EXPECT_FALSE(limiter.pass());
}

TEST(MinuteLimiter, LetsOnePassThroughPerMinuteWhenEightThreadsPassAtOnce)
{
    SteppedClock clock;
    ScopedMonotonicClock scope(clock);
    MinuteLimiter limiter;
    // 4000 calls while the clock stands still must give exactly one pass.
    EXPECT_EQ(passedByThreads(limiter, 8, 500), 1u);
    clock.advance(1min);
    EXPECT_EQ(passedByThreads(limiter, 8, 500), 1u);
}
