/*
 * Replaces real time by one process-wide clock that moves only when told to. The first use of
 * testClock() creates it and installs it as the monotonic clock; ManualTime objects share it, but
 * each keeps its own list of sleeps. A sleep through sleeper() or sleepFunction() is noted in that
 * list and then advances the clock, so waiting code goes on at once.
 */
#include "kit/ManualTime.h"

#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace businesslogic::vtx::test {

namespace {

/// The stepped clock whose sleep a harness may take over.
class TestClock : public SteppedClock
{
public:
    void sleep(std::chrono::nanoseconds duration) const override
    {
        // The hook is copied under the lock and called after it is released, so a hook may itself
        // call setSleep or block without holding up other threads.
        std::function<void(std::chrono::nanoseconds)> hook;
        {
            std::lock_guard lock(m_mutex);
            hook = m_sleep;
        }
        if (hook) {
            hook(duration);
        } else {
            SteppedClock::sleep(duration);
        }
    }

    void setSleep(std::function<void(std::chrono::nanoseconds)> sleep)
    {
        std::lock_guard lock(m_mutex);
        m_sleep = std::move(sleep);
    }

private:
    mutable std::mutex m_mutex; // guards m_sleep
    std::function<void(std::chrono::nanoseconds)> m_sleep;
};

TestClock& theTestClock()
{
    // Never removed, never destroyed: gates may read it up to the exit.
    static TestClock* const clock = [] {
        auto* created = new TestClock();
        setMonotonicClock(created);
        return created;
    }();
    return *clock;
}

} // namespace

SteppedClock& testClock()
{
    return theTestClock();
}

void setTestClockSleep(std::function<void(std::chrono::nanoseconds)> sleep)
{
    // An empty function brings back the sleep of SteppedClock.
    theTestClock().setSleep(std::move(sleep));
}

struct ManualTime::State
{
    void sleep(std::chrono::milliseconds const& duration)
    {
        {
            std::lock_guard lock(mutex);
            slept.push_back(duration);
        }
        // Outside the lock on slept, so the clock's own work does not run while that mutex is
        // held.
        testClock().advance(duration);
        // Lets threads that the sleeping one waits for run, as a real sleep
        // would.
        std::this_thread::yield();
    }

    mutable std::mutex mutex; // guards slept
    std::vector<std::chrono::milliseconds> slept;
};

class ManualTime::RecordingSleeper : public helper::ISleeper
{
public:
    explicit RecordingSleeper(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    void operator()(std::chrono::milliseconds const& duration) const override { m_state->sleep(duration); }

private:
    std::shared_ptr<State> m_state;
};

ManualTime::ManualTime()
    : m_state(std::make_shared<State>()), m_sleeper(std::make_shared<RecordingSleeper>(m_state))
{
    // Called for its side effect: the clock is installed before code that uses this object reads
    // the time.
    testClock();
}

std::chrono::steady_clock::time_point ManualTime::now() const
{
    return testClock().now();
}

void ManualTime::advance(std::chrono::nanoseconds step)
{
    testClock().advance(step);
}

void ManualTime::openMinuteGates()
{
    // One millisecond beyond the minute, 60001 ms in total, so a gate that asks for more than
    // 60000 ms opens as well.
    testClock().advance(std::chrono::minutes(1) + std::chrono::milliseconds(1));
}

helper::ISleeper const& ManualTime::sleeper() const
{
    return *m_sleeper;
}

ManualTime::SleepFunction ManualTime::sleepFunction() const
{
    // Captures the shared state and not this, so the function stays usable after the ManualTime
    // object is gone.
    return [state = m_state](std::chrono::milliseconds const& duration) { state->sleep(duration); };
}

std::vector<std::chrono::milliseconds> ManualTime::sleeps() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->slept;
}

} // namespace businesslogic::vtx::test
