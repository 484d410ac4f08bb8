#pragma once

#include <chrono>

namespace tarvel::system::detail {

/// `base + delay`, clamped to the steady clock's range instead of
/// overflowing (an unsigned millisecond count of ~49 days fits easily, but a
/// caller's 64-bit millisecond count may not).
inline std::chrono::steady_clock::time_point saturatingAdd(
    std::chrono::steady_clock::time_point base, std::chrono::milliseconds delay)
{
    using TimePoint = std::chrono::steady_clock::time_point;
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    if (delay.count() > 0) {
        const auto headroom = duration_cast<milliseconds>(TimePoint::max() - base);
        if (delay >= headroom) {
            return TimePoint::max();
        }
    } else if (delay.count() < 0) {
        const auto headroom = duration_cast<milliseconds>(base - TimePoint::min());
        if (delay <= -headroom) {
            return TimePoint::min();
        }
    }
    return base + duration_cast<TimePoint::duration>(delay);
}

} // namespace tarvel::system::detail
