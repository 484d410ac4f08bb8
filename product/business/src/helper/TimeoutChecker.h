#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace businesslogic::vtx::helper {

/// Repeats a check in slices until it passes or a time-out, counted from
/// the caller's start time, has passed: the unit's hardware objects wait so
/// for measured values to settle after a write. "Now" is the product's
/// monotonic clock (monotonicNow()), the pause between attempts the given
/// sleep function, so tests step both. Keeps no changing state: `check` may
/// run on several threads at once. Exceptions of the checked function pass
/// to the caller.
class TimeoutChecker
{
public:
    using SleepFunction = std::function<void(std::chrono::milliseconds const&)>;
    using TimePoint = std::chrono::steady_clock::time_point;

    /// The pause between two attempts.
    static constexpr std::chrono::milliseconds SLICE_TIME{20};
    /// The time-out the unit's hardware objects give their checkers.
    static constexpr std::chrono::milliseconds DEFAULT_ADD_TIME{200};

    /// `sleepFunction` empty: a real sleep of the calling thread.
    TimeoutChecker(SleepFunction sleepFunction, std::chrono::milliseconds timeout);

    /// One pause of SLICE_TIME.
    void sleep() const;

    /// True as soon as `fn` answers true; false once `start` + time-out has
    /// passed first. The first attempt is made even when the deadline has
    /// passed already. An empty `fn` counts as passed. Blocks for at most the
    /// time-out, one slice and the last call of `fn`.
    bool check(TimePoint start, std::function<bool()> const& fn) const;

    /// As above for a check that answers "" when it passed, else why not:
    /// "" on success, else the text of the last attempt.
    std::string check(TimePoint start, std::function<std::string()> const& fn) const;

private:
    SleepFunction m_sleepFunction;
    std::chrono::milliseconds m_timeout;
};

} // namespace businesslogic::vtx::helper
