#pragma once

#include <mutex>

namespace businesslogic::vtx {

/// Owns the mutex that its user holds while it works, and lets the user
/// sleep without blocking the other threads that need the mutex.
class Mutexer
{
public:
    Mutexer() = default;
    virtual ~Mutexer() = default;
    Mutexer(Mutexer const&) = delete;
    Mutexer& operator=(Mutexer const&) = delete;

    /// The mutex guarded work locks.
    std::mutex& Mutex() noexcept { return m_mutex; }

    /// The calling thread must hold Mutex(). Logs the sleep (info level with
    /// `infoLevel`, else debug), releases the mutex, sleeps `milliseconds` on
    /// the monotonic clock and takes the mutex again before it returns.
    /// Throws std::system_error when the mutex cannot be locked again.
    void SleepUnlockedMs(unsigned int milliseconds, bool infoLevel = false);

protected:
    std::mutex m_mutex;
};

} // namespace businesslogic::vtx
