/*
 * Wraps a mutex so that it knows its owning thread, answers re-entry with an exception instead of
 * a deadlock, and releases handed-over objects after unlocking. teardownLock lets a slot tear down
 * the signal that is calling it, by leaving the lock with its outer holder.
 */
#include "tarvel/zol/detail/SignalMutex.h"

#include "tarvel/system/Exception.h"

namespace tarvel::zol::detail {

namespace {

// The address of a thread-local object tells the threads apart.
const void* thisThreadTag()
{
    thread_local const char tag = 0;
    return &tag;
}

} // namespace

void SignalMutex::lock()
{
    if (heldByThisThread()) {
        TARVEL_THROW(tarvel::system::LogicError,
                     "a slot must not connect to, or write through, the signal that is calling it");
    }
    m_mutex.lock();
    m_owner.store(thisThreadTag(), std::memory_order_relaxed);
}

void SignalMutex::unlock()
{
    // Taken out while the mutex still guards the list.
    std::vector<std::shared_ptr<void>> released = std::move(m_releaseAfterUnlock);
    m_releaseAfterUnlock.clear();
    m_owner.store(nullptr, std::memory_order_relaxed);
    m_mutex.unlock();
    released.clear();
}

void SignalMutex::releaseAfterUnlock(std::shared_ptr<void> object)
{
    if (object) {
        m_releaseAfterUnlock.push_back(std::move(object));
    }
}

bool SignalMutex::heldByThisThread() const
{
    // Relaxed order is enough: a thread looks for its own tag, which no other thread stores.
    return m_owner.load(std::memory_order_relaxed) == thisThreadTag();
}

std::unique_lock<SignalMutex> teardownLock(SignalMutex& mutex)
{
    if (mutex.heldByThisThread()) {
        return std::unique_lock<SignalMutex>(mutex, std::defer_lock);
    }
    return std::unique_lock<SignalMutex>(mutex);
}

} // namespace tarvel::zol::detail
