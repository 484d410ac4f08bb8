/*
 * Measures the time between an object's construction and destruction. The destructor passes the
 * elapsed time to the callback, if there is one, and logs a warning when the threshold is
 * exceeded.
 */
#include "tarvel/system/ExecutionMeasurement.h"

#include <exception>

#include "tarvel/system/Log.h"

namespace tarvel::system::utils {

namespace {

// Has no body on purpose: another duration type needs its own suffix here and an instantiation at
// the end, since the member definitions are in this source file.
template <typename Duration>
constexpr const char* unitSuffix();
template <>
constexpr const char* unitSuffix<std::chrono::nanoseconds>() { return "ns"; }
template <>
constexpr const char* unitSuffix<std::chrono::microseconds>() { return "\xc2\xb5s"; } // micro sign in UTF-8
template <>
constexpr const char* unitSuffix<std::chrono::milliseconds>() { return "ms"; }
template <>
constexpr const char* unitSuffix<std::chrono::seconds>() { return "s"; }

} // namespace

template <typename Duration>
ExecutionMeasurement<Duration>::ExecutionMeasurement(Duration threshold, const char* name,
                                                     std::function<void(Duration)> callback)
    : m_threshold(threshold)
    , m_name(name)
    , m_callback(std::move(callback))
    , m_start(std::chrono::steady_clock::now())
{
}

template <typename Duration>
ExecutionMeasurement<Duration>::~ExecutionMeasurement()
{
    try {
        const auto elapsed = std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - m_start);
        // The callback gets every measurement, whether or not the threshold is exceeded.
        if (m_callback) {
            m_callback(elapsed);
        }
        // The cast truncates, so with a threshold of 5 ms a run of 5.9 ms counts as 5 and logs
        // nothing.
        if (elapsed > m_threshold) {
            if (m_name != nullptr) {
                TARVEL_LOG(warning, "libTarvelSystem", m_name << ": " << elapsed.count() << unitSuffix<Duration>());
            } else {
                TARVEL_LOG(warning, "libTarvelSystem", "");
            }
        }
    } catch (...) {
        // A destructor passes nothing on; a failing callback or log line
        // must not end the program.
    }
}

template class ExecutionMeasurement<std::chrono::nanoseconds>;
template class ExecutionMeasurement<std::chrono::microseconds>;
template class ExecutionMeasurement<std::chrono::milliseconds>;
template class ExecutionMeasurement<std::chrono::seconds>;

} // namespace tarvel::system::utils
