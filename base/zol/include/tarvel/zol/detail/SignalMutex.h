#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvel::zol::detail {

/// The mutex of one node signal. Slots run while it is held, so a slot that
/// connects to, emits or writes through the signal calling it would wait
/// for itself: lock() refuses that with tarvel::system::LogicError instead
/// of blocking for ever.
///
/// Threads: any; lock and unlock in the same thread, as with std::mutex.
class SignalMutex
{
public:
    SignalMutex() = default;
    SignalMutex(const SignalMutex&) = delete;
    SignalMutex& operator=(const SignalMutex&) = delete;

    /// Blocks until free. LogicError "a slot must not connect to, or write
    /// through, the signal that is calling it" when the calling thread holds
    /// it already.
    void lock();
    /// Releases the mutex, then the objects handed to releaseAfterUnlock.
    void unlock();

    /// Whether the calling thread holds it (is inside one of its slots).
    bool heldByThisThread() const;

    /// Keeps `object` until the holder unlocks, and lets it go only after
    /// that. For a back-end subscription: ending it waits for its callback
    /// under way, which may itself be waiting for this mutex. Only while
    /// holding the mutex.
    void releaseAfterUnlock(std::shared_ptr<void> object);

private:
    std::mutex m_mutex;
    // The holder's per-thread tag; written only by the holder, read by any
    // thread to compare with its own tag, so relaxed order is enough.
    std::atomic<const void*> m_owner{nullptr};
    // Guarded by m_mutex.
    std::vector<std::shared_ptr<void>> m_releaseAfterUnlock;
};

/// The lock of a teardown, which runs in destructors and so must not throw:
/// held, unless the calling thread holds the mutex already (a slot that
/// destroys its own node); the teardown then runs under that hold.
std::unique_lock<SignalMutex> teardownLock(SignalMutex& mutex);

} // namespace tarvel::zol::detail
