/*
 * Runs the timer and cyclic-thread classes against the real clock. In the timing tests a callback
 * on another thread records stamps or counts, the test thread polls them with waitUntil until
 * enough calls have come, and the differences are then checked. Bounds are chosen so that the
 * wrong behaviour would land clearly on the other side, for example 500 ms against 700 ms. Calls
 * that must not come are looked for over a wait longer than the period or delay under test.
 * RepeatedFunction calls its function inside execute(), so its tests need no waiting.
 */
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ProcessEnvironment.h"
#include "ThreadNames.h"
#include "kx/testing/Wait.h"
#include "tarvel/system/CyclicThread.h"
#include "tarvel/system/DelayedFunction.h"
#include "tarvel/system/PeriodicTimer.h"
#include "tarvel/system/Timer.h"

// Real-time behaviour: every check is a lower bound, an order or a count;
// upper bounds keep a second or more of slack for loaded machines.

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kx::testing::waitUntil;
using tarvel::system::test::procThreadName;

// Time stamps taken by a callback on another thread.
class Stamps
{
public:
    // The default argument is evaluated at the call, before the lock is taken, so waiting for the
    // mutex does not shift the stamp.
    void add(Clock::time_point t = Clock::now())
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stamps.push_back(t);
    }
    // Returns a copy made under the lock; a test can index it while the callback goes on
    // appending.
    std::vector<Clock::time_point> get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stamps;
    }
    // Copies the whole vector to count it, which is cheap for the few stamps taken here.
    std::size_t size() const { return get().size(); }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_stamps;
};

TEST(IntervalTimer, WaitsOutTheIntervalFromTheLastStartOrNotAtAll)
{
    tarvel::system::IntervalTimer timer(150ms);
    // Read after the constructor: the first delay() has to wait a whole interval from here, and
    // one counted from construction could end slightly too early.
    const auto start = Clock::now();
    timer.delay();
    const auto firstCycle = Clock::now();
    EXPECT_GE(firstCycle - start, 150ms);

    std::this_thread::sleep_for(200ms); // work longer than the interval
    const auto beforeDelay = Clock::now();
    timer.delay();
    // After 200 ms of work nothing is left of the 150 ms interval. A delay() that slept a full
    // interval anyway would take at least 150 ms and fail here.
    EXPECT_LT(Clock::now() - beforeDelay, 150ms) << "lost time is not slept again";

    // The second delay marked its start no earlier than beforeDelay, so the
    // third ends no earlier than a whole interval after it, however long the
    // 50 ms of work took on a loaded machine.
    std::this_thread::sleep_for(50ms);
    timer.delay();
    EXPECT_GE(Clock::now() - beforeDelay, 150ms) << "only the rest of the interval is slept";
}

TEST(CyclicThread, StartsEveryPeriodWhileTheFunctionIsShorter)
{
    Stamps starts;
    std::string name;
    tarvel::system::CyclicThread cyclic(100ms);
    EXPECT_FALSE(cyclic.isRunning());
    cyclic.init(
        [&] {
            // True on the first call alone, so the plain string is written once; the test reads it
            // after stop().
            if (starts.size() == 0) {
                name = procThreadName();
            }
            starts.add();
            std::this_thread::sleep_for(30ms);
        },
        "pacer");
    EXPECT_TRUE(cyclic.isRunning());
    // Six starts give the five gaps between stamps[0] and stamps[5] that are measured below.
    ASSERT_TRUE(waitUntil([&] { return starts.size() >= 6; }));
    cyclic.stop();
    EXPECT_FALSE(cyclic.isRunning());

    const auto stamps = starts.get();
    EXPECT_EQ(name, "C#pacer");
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        // The stamp is taken a little after the cycle begins. If one is late and the next prompt,
        // the gap shrinks, hence 1 ms of tolerance on the 100 ms period.
        EXPECT_GE(stamps[i] - stamps[i - 1], 99ms) << "cycle " << i;
    }
    // Paced from the starts, not from the ends: five cycles do not add up to
    // five periods plus five calls.
    EXPECT_LT(stamps[5] - stamps[0], 5 * 100ms + 5 * 30ms + 1s);
    // Counted after stop() has returned. The 150 ms wait is longer than a period, so a loop still
    // alive would add a start.
    const auto afterStop = starts.size();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(starts.size(), afterStop) << "no call after stop()";
}

// A 150 ms call overruns the 100 ms period, so no waiting time is left and the next start should
// follow the previous end directly.
TEST(CyclicThread, StartsAgainAtOnceWhenTheFunctionTakesLonger)
{
    Stamps starts;
    Stamps ends;
    tarvel::system::CyclicThread cyclic(100u);
    cyclic.init(
        [&] {
            starts.add();
            std::this_thread::sleep_for(150ms);
            ends.add();
        },
        "");
    ASSERT_TRUE(waitUntil([&] { return starts.size() >= 4; }));
    cyclic.stop();
    const auto s = starts.get();
    const auto e = ends.get();
    // e[i - 1] exists for every i: the calls run one after another, so start number i comes after
    // end number i - 1. With four starts at least three ends are recorded.
    for (std::size_t i = 1; i < s.size(); ++i) {
        EXPECT_GE(s[i] - s[i - 1], 150ms);
        EXPECT_LT(s[i] - e[i - 1], 1s) << "no pause after an overlong call";
    }
}

TEST(CyclicThread, InitWhileRunningJoinsTheOldLoopFirst)
{
    std::atomic<int> oldCalls{0};
    std::atomic<int> newCalls{0};
    std::atomic<bool> overlap{false};
    std::atomic<int> inside{0};
    std::string newName;
    std::mutex nameMutex;
    // Counts the callbacks currently inside. fetch_add returns the value before the addition, so
    // anything but 0 means that another callback has entered and not yet left.
    auto enter = [&] {
        if (inside.fetch_add(1) != 0) {
            overlap = true;
        }
    };

    tarvel::system::CyclicThread cyclic(20ms);
    cyclic.init(
        [&] {
            enter();
            ++oldCalls;
            // Keeps the old callback inside for a while, so that a new loop started without
            // joining the old one would have a real chance to overlap it.
            std::this_thread::sleep_for(5ms);
            --inside;
        },
        "old");
    // Makes sure that the old loop is really cycling when init() is called again.
    ASSERT_TRUE(waitUntil([&] { return oldCalls >= 2; }));
    cyclic.init(
        [&] {
            enter();
            if (newCalls++ == 0) {
                std::lock_guard<std::mutex> lock(nameMutex);
                newName = procThreadName();
            }
            --inside;
        },
        "a-much-longer-name");
    // Taken right after init() returns; the old callback must not raise the count from here on.
    const int oldAfterInit = oldCalls;
    ASSERT_TRUE(waitUntil([&] { return newCalls >= 3; }));
    cyclic.stop();

    EXPECT_EQ(oldCalls, oldAfterInit) << "the old loop ended before init returned";
    EXPECT_FALSE(overlap);
    std::lock_guard<std::mutex> lock(nameMutex);
    // Linux limits a thread name to 15 characters. The prefix "C#" takes two and the closing "#"
    // one, which leaves the first 12 characters of the given name.
    EXPECT_EQ(newName, "C#a-much-longe#");
}

TEST(CyclicTick, TicksFromOneThreadAndASecondStartDoesNothing)
{
    tarvel::system::CyclicTick tick;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> ticks{0};
    tick.tickSignal.connect([&] {
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
        ++ticks;
    });
    tick.start(20ms);
    // Were this second start obeyed, five ticks would need about 5 ms and the 80 ms bound below
    // would fail.
    tick.start(1ms);
    ASSERT_TRUE(waitUntil([&] { return ticks >= 5; }));
    // The time is read before the count, so the five further ticks all come after it. The first of
    // them may follow at once, which leaves four full gaps of 20 ms as the lower bound.
    const auto started = Clock::now();
    const int before = ticks;
    ASSERT_TRUE(waitUntil([&] { return ticks >= before + 5; }));
    EXPECT_GE(Clock::now() - started, 4 * 20ms) << "still paced by the first start's period";
    tick.stop();
    const int afterStop = ticks;
    // Five periods long, enough for a surviving thread to show itself.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ticks, afterStop);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // One id means that the ignored second start added no thread that emits the signal.
        EXPECT_EQ(threads.size(), 1u);
    }

    tick.start(10ms); // restarts after stop
    ASSERT_TRUE(waitUntil([&] { return ticks > afterStop; }));
}

TEST(PeriodicTimer, PeriodCountsFromTheEndOfTheCallback)
{
    Stamps starts;
    Stamps ends;
    {
        // The call (300 ms) is longer than the period (200 ms). A timer pacing from the starts
        // would call again at once; one pacing from the ends starts every 500 ms or later. The
        // inner scope destroys the timer before the stamps are compared.
        tarvel::system::PeriodicTimer timer(200, [&] {
            starts.add();
            std::this_thread::sleep_for(300ms);
            ends.add();
        });
        timer.start(true);
        ASSERT_TRUE(waitUntil([&] { return ends.size() >= 3; }));
    }
    const auto s = starts.get();
    const auto e = ends.get();
    ASSERT_GE(s.size(), 3u);
    // A fourth call may have begun before the timer was destroyed, so the comparison stops at the
    // three calls that were waited for.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_GE(s[i] - e[i - 1], 199ms) << "a full period after the previous call ended";
        EXPECT_GE(s[i] - s[i - 1], 499ms);
    }
}

TEST(PeriodicTimer, StartImmediatelyCallsAtOnceElseAfterOnePeriod)
{
    for (bool immediately : {true, false}) {
        SCOPED_TRACE(immediately);
        Stamps calls;
        // The long period separates the two cases: an immediate call has to come within 1000 ms, a
        // delayed one not before about 1500 ms.
        tarvel::system::PeriodicTimer timer(1500, [&] { calls.add(); });
        const auto started = Clock::now();
        timer.start(immediately);
        // In the false round an obeyed start(true) would cause a call at once, and the 1499 ms
        // bound below would catch it.
        timer.start(true); // ignored: no extra call, no second thread
        ASSERT_TRUE(waitUntil([&] { return calls.size() >= 1; }));
        const auto first = calls.get()[0] - started;
        if (immediately) {
            EXPECT_LT(first, 1000ms) << "well before the first period ends";
            ASSERT_TRUE(waitUntil([&] { return calls.size() >= 2; }));
            EXPECT_GE(calls.get()[1] - calls.get()[0], 1499ms);
        } else {
            EXPECT_GE(first, 1499ms);
        }
    }
}

TEST(PeriodicTimer, DestructionWaitsForARunningCallAndNoneFollows)
{
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
    {
        tarvel::system::PeriodicTimer timer(10, [&] {
            ++calls;
            // Set before the sleep, while finished is set after it. The test leaves the scope once
            // entered is true, so the destructor meets a call with most of its 200 ms still ahead.
            entered = true;
            std::this_thread::sleep_for(200ms);
            finished = true;
        });
        timer.start(false);
        ASSERT_TRUE(waitUntil([&] { return entered.load(); }));
    }
    EXPECT_TRUE(finished) << "the call in progress completed before the destructor returned";
    const int afterDestruction = calls;
    // Ten periods, in which a timer thread that outlived the object would call again.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(calls, afterDestruction);
}

TEST(PeriodicTimer, AnExceptionIsRecordedAndTheTimerGoesOn)
{
    std::atomic<int> calls{0};
    {
        tarvel::system::PeriodicTimer timer(10, [&] {
            // The first call throws and the later ones return normally, so reaching three calls
            // proves that the timer survived the exception.
            if (calls++ == 0) {
                throw std::runtime_error("periodic failure");
            }
        });
        timer.start(true);
        ASSERT_TRUE(waitUntil([&] { return calls >= 3; }));
    }
    const auto recorded = tarvel::system::test::takeRecordedExceptions();
    // One failing call must leave exactly one record; rethrowing it below gives access to its type
    // and text.
    ASSERT_EQ(recorded.size(), 1u);
    try {
        std::rethrow_exception(recorded.front());
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "periodic failure");
    }
}

TEST(DelayedFunction, ReArmingWithinTheDelayPostponesTheSingleCall)
{
    Stamps calls;
    tarvel::system::DelayedFunction delayed([&] { calls.add(); });
    const auto firstArm = Clock::now();
    delayed.executeAfter(500u);
    std::this_thread::sleep_for(200ms);
    // Re-arming at 200 ms moves the expiry from 500 ms to 700 ms. A call that kept the first
    // expiry would come about 200 ms too early for the lower bound.
    delayed.executeAfter(500u);
    ASSERT_TRUE(waitUntil([&] { return calls.size() >= 1; }, 5s));
    EXPECT_GE(calls.get()[0] - firstArm, 699ms);
    EXPECT_LT(calls.get()[0] - firstArm, 700ms + 2s);
    // This wait is meant to run out. At 700 ms it outlasts the 500 ms delay, so a second pending
    // call would appear within it.
    EXPECT_FALSE(waitUntil([&] { return calls.size() >= 2; }, 700ms)) << "exactly one call";
}

TEST(DelayedFunction, CancelBeforeExpiryMeansNoCall)
{
    std::atomic<int> calls{0};
    tarvel::system::DelayedFunction delayed([&] { ++calls; });
    delayed.executeAfter(300ms);
    delayed.cancel();
    // Waits well past the cancelled 300 ms expiry.
    EXPECT_FALSE(waitUntil([&] { return calls > 0; }, 800ms));

    // Armed again after a cancel, it runs.
    delayed.executeAfter(0ms);
    EXPECT_TRUE(waitUntil([&] { return calls == 1; }));
}

TEST(DelayedFunction, DelaysBeyondTheClockRangeSaturate)
{
    std::atomic<int> calls{0};
    tarvel::system::DelayedFunction delayed([&] { ++calls; });
    // An overflowing sum would land in the past and fire at once.
    delayed.executeAfter(std::chrono::milliseconds::max());
    EXPECT_FALSE(waitUntil([&] { return calls > 0; }, 300ms));
    // The opposite end of the range: a hugely negative delay counts as already due and must not
    // wrap round into the far future. A count of 1 also shows that the earlier arming was
    // replaced.
    delayed.executeAfter(std::chrono::milliseconds::min());
    EXPECT_TRUE(waitUntil([&] { return calls == 1; }));
}

TEST(DelayedFunction, ReArmsItselfAndIsStoppedFromAnotherThread)
{
    std::atomic<int> calls{0};
    std::atomic<bool> keepGoing{true};
    std::unique_ptr<tarvel::system::DelayedFunction> delayed;
    // The function reaches its own object through the pointer declared above, so the pointer has
    // to be assigned before the first executeAfter() below.
    delayed = std::make_unique<tarvel::system::DelayedFunction>([&] {
        ++calls;
        if (keepGoing) {
            delayed->executeAfter(1u);
        }
    });
    delayed->executeAfter(1u);
    ASSERT_TRUE(waitUntil([&] { return calls >= 20; }));

    // Cancel from a thread of its own while the function keeps re-arming:
    // no deadlock, and the chain ends once the function stops re-arming.
    std::thread stopper([&] {
        // Cleared before cancel(); in the other order a call could still see true after the cancel
        // and arm the chain again.
        keepGoing = false;
        delayed->cancel();
    });
    stopper.join();
    const int atCancel = calls;
    std::this_thread::sleep_for(100ms);
    // A call that had read the flag as true may still re-arm after the cancel. The call this
    // causes finds the flag false, so the count grows by one at most.
    EXPECT_LE(calls, atCancel + 1) << "at most the call that was already running";

}

TEST(DelayedFunction, DestroyedFromAnotherThreadDuringACallWaitsForIt)
{
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
    auto delayed = std::make_unique<tarvel::system::DelayedFunction>([&] {
        ++calls;
        entered = true;
        std::this_thread::sleep_for(200ms);
        finished = true;
    });
    delayed->executeAfter(0u);
    ASSERT_TRUE(waitUntil([&] { return entered.load(); }));
    // Due after 1 ms, while the first call still sleeps for 200 ms, so it has to wait and is
    // pending when the object is destroyed.
    delayed->executeAfter(1u); // pending behind the running call
    std::thread destroyer([&] { delayed.reset(); });
    destroyer.join();
    EXPECT_TRUE(finished);
    // Gives a pending call that was not dropped time to show up.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls, 1) << "the pending call was dropped";
}

TEST(DelayedFunction, AnExceptionIsRecordedAndTheObjectStaysUsable)
{
    std::atomic<int> calls{0};
    tarvel::system::DelayedFunction delayed([&] {
        if (calls++ == 0) {
            throw std::logic_error("delayed failure");
        }
    });
    delayed.executeAfter(0u);
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    // The count reaches 1 before the exception is thrown, so this arming may arrive while the
    // first call is still unwinding.
    delayed.executeAfter(0u);
    ASSERT_TRUE(waitUntil([&] { return calls == 2; }));
    const auto recorded = tarvel::system::test::takeRecordedExceptions();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_THROW(std::rethrow_exception(recorded.front()), std::logic_error);
}

TEST(RepeatedFunction, RunsAsOftenAsTheRepetitionsSay)
{
    int calls = 0;
    tarvel::system::RepeatedFunction repeated([&] { ++calls; });
    struct Case
    {
        int repetitions;
        int executes;
        int expectedCalls;
    };
    // Read as {repetitions, executes, expected calls}: 0 blocks everything, 2 lets two of three
    // executes through, and -1 sets no limit, so all five run.
    const Case cases[] = {{0, 3, 0}, {2, 3, 2}, {-1, 5, 5}, {1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repetitions);
        calls = 0;
        repeated.setRepetitions(c.repetitions);
        for (int i = 0; i < c.executes; ++i) {
            repeated.execute();
        }
        EXPECT_EQ(calls, c.expectedCalls);
    }

    repeated.setRepetitions(-1);
    // Cancelling also ends the unlimited setting; the next execute() does nothing.
    repeated.cancel();
    calls = 0;
    repeated.execute();
    EXPECT_EQ(calls, 0);

    int otherCalls = 0;
    repeated.setFunction([&] { ++otherCalls; });
    // A new repetition count makes the object usable again after the cancel, now with the new
    // function.
    repeated.setRepetitions(1);
    repeated.execute();
    EXPECT_EQ(otherCalls, 1);
}

TEST(RepeatedFunction, AnEmptyFunctionThrowsAndUsesUpTheRepetition)
{
    int calls = 0;
    tarvel::system::RepeatedFunction repeated(nullptr);
    repeated.setRepetitions(1);
    // The one repetition is spent although the call fails, so the valid function set next is not
    // run by the second execute().
    EXPECT_THROW(repeated.execute(), std::bad_function_call);
    repeated.setFunction([&] { ++calls; });
    repeated.execute();
    EXPECT_EQ(calls, 0);
}

TEST(RepeatedFunction, ConcurrentCallsNeverRunMoreThanTheRepetitions)
{
    std::atomic<int> calls{0};
    tarvel::system::RepeatedFunction repeated([&] { ++calls; });
    constexpr int Threads = 8;
    // Repeated because a race between the threads may not show in a single round.
    for (int round = 0; round < 200; ++round) {
        calls = 0;
        repeated.setRepetitions(1);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([&] {
                ++ready;
                // Spins until all eight threads are up, so that they compete for the single
                // repetition at nearly the same moment.
                while (ready < Threads) {
                }
                repeated.execute();
            });
        }
        for (auto& t : threads) {
            t.join();
        }
        ASSERT_EQ(calls, 1) << "round " << round;
    }
}

} // namespace
