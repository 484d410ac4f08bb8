#pragma once

#include <chrono>
#include <functional>

namespace tarvel::system::utils {

/// Measures the life of a scope. At its end the callback (if any) gets the
/// elapsed time, and a warning "<name>: <count><unit>" is logged when the
/// elapsed time exceeds the threshold. Never throws from its destructor.
/// Provided for nanoseconds ("ns"), microseconds ("µs"), milliseconds ("ms")
/// and seconds ("s"). Belongs to the thread of its scope.
template <typename Duration>
class ExecutionMeasurement
{
public:
    /// `name` is not copied: it must outlive the object (a string literal).
    ExecutionMeasurement(Duration threshold, const char* name, std::function<void(Duration)> callback = {});
    ~ExecutionMeasurement();
    ExecutionMeasurement(const ExecutionMeasurement&) = delete;
    ExecutionMeasurement& operator=(const ExecutionMeasurement&) = delete;

private:
    Duration m_threshold;
    const char* m_name;
    std::function<void(Duration)> m_callback;
    // Steady clock: a wall-clock step (NTP at boot) must not look like a
    // slow scope.
    std::chrono::steady_clock::time_point m_start;
};

extern template class ExecutionMeasurement<std::chrono::nanoseconds>;
extern template class ExecutionMeasurement<std::chrono::microseconds>;
extern template class ExecutionMeasurement<std::chrono::milliseconds>;
extern template class ExecutionMeasurement<std::chrono::seconds>;

} // namespace tarvel::system::utils
