#pragma once

#include <chrono>

namespace kxsharedmemory {

/// Lets a log line of one kind through at most once a minute, on the steady
/// clock: the first at once. Lines it lets through start with "(1min) ".
/// Not locked: one thread uses one limiter.
class MinuteLimiter
{
public:
    bool allow()
    {
        const auto now = std::chrono::steady_clock::now();
        if (m_logged && now - m_last < std::chrono::minutes(1)) {
            return false;
        }
        m_logged = true;
        m_last = now;
        return true;
    }

private:
    bool m_logged = false;
    std::chrono::steady_clock::time_point m_last;
};

/// A fault state that lasts from the first look that finds it to the first
/// look that finds it gone: one line when it begins (at most once a minute)
/// and, when that line went out, one when it ends. Not locked.
class FaultEpisode
{
public:
    /// True at the look that begins an episode, when its line may go out.
    bool begins()
    {
        if (m_active) {
            return false;
        }
        m_active = true;
        m_logged = m_limiter.allow();
        return m_logged;
    }

    /// True at the look that ends an episode whose line went out.
    bool ends()
    {
        if (!m_active) {
            return false;
        }
        m_active = false;
        return m_logged;
    }

private:
    MinuteLimiter m_limiter;
    bool m_active = false;
    bool m_logged = false;
};

} // namespace kxsharedmemory
