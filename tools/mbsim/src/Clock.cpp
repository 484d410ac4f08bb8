/*
 * Offers real time and hand-moved time behind one interface. A waiter asks wakeAt() for the real
 * time to sleep until; the manual clock has none to give, and calls its subscribers on each
 * advance() instead.
 */
#include "kxmbsim/Clock.h"

#include "tarvel/system/Exception.h"

namespace kxmbsim {

IClock::TimePoint SteadyClock::now() const
{
    return std::chrono::steady_clock::now();
}

std::optional<std::chrono::steady_clock::time_point> SteadyClock::wakeAt(TimePoint t) const
{
    return t;
}

std::uint64_t SteadyClock::subscribe(std::function<void()>)
{
    // The listener is dropped, as real time passes without notice.
    return 0;
}

void SteadyClock::unsubscribe(std::uint64_t) {}

ManualClock::ManualClock(TimePoint start) : m_ticks(start.time_since_epoch().count()) {}

IClock::TimePoint ManualClock::now() const
{
    return TimePoint(TimePoint::duration(m_ticks.load()));
}

std::optional<std::chrono::steady_clock::time_point> ManualClock::wakeAt(TimePoint) const
{
    return std::nullopt;
}

std::uint64_t ManualClock::subscribe(std::function<void()> listener)
{
    std::lock_guard lock(m_listenerMutex);
    const std::uint64_t id = m_nextId++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void ManualClock::unsubscribe(std::uint64_t id)
{
    std::lock_guard lock(m_listenerMutex);
    m_listeners.erase(id);
}

void ManualClock::advance(std::chrono::nanoseconds step)
{
    if (step.count() < 0) {
        TARVEL_THROW(tarvel::system::LogicError, "a manual clock only moves forward");
    }
    // Time moves before the listeners run, so they already read the new now().
    m_ticks.fetch_add(std::chrono::duration_cast<TimePoint::duration>(step).count());
    // Listeners run on the caller's thread with the mutex held. An unsubscribe() from another
    // thread therefore waits until they are through.
    std::lock_guard lock(m_listenerMutex);
    for (const auto& [id, listener] : m_listeners) {
        listener();
    }
}

} // namespace kxmbsim
