#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kx::testing {

/// Polls `condition` every few milliseconds until it holds or `timeout` has
/// passed. Returns the last result, so `EXPECT_TRUE(waitUntil(...))` reads as
/// the expectation. Use generous deadlines: CI machines may be loaded.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10),
                      std::chrono::milliseconds poll = std::chrono::milliseconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        std::this_thread::sleep_for(poll);
    }
    return true;
}

} // namespace kx::testing
