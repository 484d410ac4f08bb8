#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <utility>

namespace tarvel::time {

/// A moment taken at construction and again on each reset(), and the time
/// elapsed since then. The time source is given at construction (the steady
/// clock by default), so that an owner whose deadlines run on another clock
/// (a product clock that tests step) reads the same clock here.
///
/// Threads: any. The moment is one atomic count, so reset() and the
/// readings may run on different threads; the source is called on the
/// calling thread. Not copyable.
class Timestamp
{
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Duration = Clock::duration;
    /// Never goes back; called by the constructor, reset() and the readings.
    using Source = std::function<TimePoint()>;

    /// On the steady clock.
    Timestamp() : Timestamp(Source()) {}
    /// On `source`; an empty one is the steady clock.
    explicit Timestamp(Source source)
        : m_source(source ? std::move(source) : Source(&Clock::now)), m_taken(m_source().time_since_epoch().count())
    {
    }

    Timestamp(Timestamp const&) = delete;
    Timestamp& operator=(Timestamp const&) = delete;

    /// Takes the moment anew.
    void reset() { m_taken = m_source().time_since_epoch().count(); }

    /// The moment taken last.
    TimePoint taken() const { return TimePoint(Duration(m_taken.load())); }

    /// The source's time since the moment taken last.
    Duration elapsed() const { return m_source() - taken(); }

private:
    Source const m_source;
    // Only the count is shared; nothing else is ordered by it.
    std::atomic<Duration::rep> m_taken;
};

} // namespace tarvel::time
