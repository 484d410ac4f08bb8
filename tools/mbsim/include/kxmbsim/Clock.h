#pragma once

// The engine's sense of time. The process runs on the steady clock; tests
// give the engine a ManualClock and step it, so that delays and periodic
// streams happen exactly when the test says.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace kxmbsim {

/// A clock the engine reads and waits on.
///
/// Threads: now() and wakeAt() from any thread; subscribe and unsubscribe
/// from any thread. Listeners run on the thread that moves the clock and
/// must not call back into the clock's subscriptions.
class IClock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~IClock() = default;

    virtual TimePoint now() const = 0;
    /// The steady-clock moment at which a waiter for `t` must wake up, or
    /// nothing when only a step of this clock can reach `t` (the clock then
    /// calls its listeners).
    virtual std::optional<std::chrono::steady_clock::time_point> wakeAt(TimePoint t) const = 0;
    /// `listener` runs after every step of the clock until unsubscribed.
    /// Returns the id to unsubscribe with.
    virtual std::uint64_t subscribe(std::function<void()> listener) = 0;
    /// Once it returns, the listener runs no more (a call in progress has
    /// ended).
    virtual void unsubscribe(std::uint64_t id) = 0;
};

/// The steady clock; it never steps, so nobody is called.
class SteadyClock : public IClock
{
public:
    TimePoint now() const override;
    std::optional<std::chrono::steady_clock::time_point> wakeAt(TimePoint t) const override;
    std::uint64_t subscribe(std::function<void()> listener) override;
    void unsubscribe(std::uint64_t id) override;
};

/// A clock that stands still until advance() moves it. It starts at
/// TimePoint{} unless told otherwise.
class ManualClock : public IClock
{
public:
    explicit ManualClock(TimePoint start = TimePoint{});

    TimePoint now() const override;
    std::optional<std::chrono::steady_clock::time_point> wakeAt(TimePoint t) const override;
    std::uint64_t subscribe(std::function<void()> listener) override;
    void unsubscribe(std::uint64_t id) override;

    /// Moves the clock forward by `step` (a negative step is refused with
    /// tarvel::system::LogicError), then calls every listener.
    void advance(std::chrono::nanoseconds step);

private:
    // now() is read by waiters that hold their own locks while the listeners
    // run under m_listenerMutex: keeping the time apart from that mutex
    // means reading it can never wait for a listener.
    std::atomic<TimePoint::rep> m_ticks;
    // Guards the listeners and is held while they run, so unsubscribe
    // returns only after a running listener has ended.
    std::mutex m_listenerMutex;
    std::map<std::uint64_t, std::function<void()>> m_listeners;
    std::uint64_t m_nextId = 1;
};

} // namespace kxmbsim
