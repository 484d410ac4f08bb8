#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>

namespace tarvel::commframework::detail {

/// Lets the first `burst` records of each `window` through and counts the
/// rest, so that a flood of bad messages cannot flood the log.
///
/// Threads: any; one mutex.
class LogRateLimiter
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Decision
    {
        bool log;
        /// Records dropped since the last one let through (only set when
        /// `log` is true).
        std::size_t suppressedBefore;
    };

    LogRateLimiter(std::size_t burst, std::chrono::steady_clock::duration window,
                   Clock clock = [] { return std::chrono::steady_clock::now(); });

    Decision next();

private:
    const std::size_t m_burst;
    const std::chrono::steady_clock::duration m_window;
    const Clock m_clock;
    std::mutex m_mutex; // guards the members below
    bool m_started = false;
    std::chrono::steady_clock::time_point m_windowStart;
    std::size_t m_inWindow = 0;
    std::size_t m_suppressed = 0;
};

/// The message of an exception of the system (its error information), or
/// what() of any other.
std::string describe(const std::exception& e);

/// Runs `f` for callback `what` of node or channel `name` so that one bad
/// message or call cannot stop the process: every failure is logged
/// (rate-limited) and swallowed. Only a plain CommunicationException (a
/// back-end connection that failed for good, not one of its subclasses)
/// passes on, so that the worker's protection ends the process as the lost
/// local connection requires.
void runProtected(const char* what, const std::string& name, const std::function<void()>& f);

/// As above, logging through `limiter` instead of the library's own.
void runProtected(const char* what, const std::string& name, const std::function<void()>& f,
                  LogRateLimiter& limiter);

/// `f` wrapped with runProtected; the arguments are given explicitly:
/// protect<const std::string&>("change callback of", name, f).
template <typename... Args>
std::function<void(Args...)> protect(const char* what, std::string name,
                                     std::type_identity_t<std::function<void(Args...)>> f)
{
    return [what, name = std::move(name), f = std::move(f)](Args... args) {
        runProtected(what, name, [&] { f(args...); });
    };
}

} // namespace tarvel::commframework::detail
