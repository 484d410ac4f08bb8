/*
 * Checks thread names, the split of durations into a timespec, and sleep_for. Names are set in a
 * fresh thread and read back through /proc, so the comparison is with what the kernel kept. The
 * sleep tests measure with the steady clock, which changes to the system time do not affect.
 */
#include "tarvel/system/Thread.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <pthread.h>

#include "ThreadNames.h"

namespace {

using namespace std::chrono_literals;
using tarvel::system::test::procThreadName;
namespace this_thread = tarvel::system::this_thread;

// The setter acts on the calling thread, so it runs in a temporary one and the test runner keeps
// its name. The join makes seen readable here.
std::string nameInThread(void (*setter)(const std::string&), const std::string& name)
{
    std::string seen;
    std::thread([&] {
        setter(name);
        seen = procThreadName();
    }).join();
    return seen;
}

TEST(ThreadName, IsCutToFourteenCharactersAndAHashWhenLonger)
{
    struct Case
    {
        std::string name;
        std::string expected;
    };
    // Linux keeps at most 15 characters of a thread name. A name of 16 or more becomes its first
    // 14 and a '#', again 15 in all.
    const Case cases[] = {
        {"main", "main"},
        {"ioServiceWorker", "ioServiceWorker"},          // 15: unchanged
        {"ioServiceWorkers", "ioServiceWorke#"},         // 16
        {"C#abcdefghijklmn", "C#abcdefghijkl#"},         // "C#" + 14
        {"a very long thread name indeed", "a very long th#"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nameInThread(&this_thread::setThreadName, c.name), c.expected);
    }
}

TEST(ThreadName, CyclicThreadsAreMarkedWithCHash)
{
    EXPECT_EQ(nameInThread(&tarvel::system::setCyclicThreadName, "tick"), "C#tick");
    EXPECT_EQ(nameInThread(&tarvel::system::setCyclicThreadName, ""), "Cyclic");
    // The prefix counts towards the limit: 2 + 14 = 16 characters, so the last two letters give
    // way to the '#'.
    EXPECT_EQ(nameInThread(&tarvel::system::setCyclicThreadName, "abcdefghijklmn"), "C#abcdefghijkl#");
}

TEST(ToTimespec, SplitsSecondsAndNanoseconds)
{
    struct Case
    {
        std::chrono::nanoseconds d;
        time_t sec;
        long nsec;
    };
    const Case cases[] = {
        {0ns, 0, 0},
        {999'999'999ns, 0, 999'999'999},
        {1s, 1, 0},
        {2500ms, 2, 500'000'000},
        {std::chrono::hours(1000) + 1ns, 3'600'000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d.count());
        const timespec ts = this_thread::to_timespec(c.d);
        EXPECT_EQ(ts.tv_sec, c.sec);
        EXPECT_EQ(ts.tv_nsec, c.nsec);
    }
}

TEST(SleepFor, ZeroAndNegativeReturnAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    this_thread::sleep_for(0ns);
    this_thread::sleep_for(-5s);
    // The smallest value has no positive counterpart, so negating it would overflow.
    this_thread::sleep_for(std::chrono::nanoseconds::min());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

extern "C" void ignoreUsr1(int) {}

TEST(SleepFor, ResumesWhenASignalInterruptsIt)
{
    struct sigaction action {};
    action.sa_handler = ignoreUsr1;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the sleep really is interrupted
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    std::atomic<bool> sleeping{false};
    std::chrono::steady_clock::duration slept{};
    std::thread sleeper([&] {
        sleeping = true;
        const auto start = std::chrono::steady_clock::now();
        this_thread::sleep_for(400ms);
        slept = std::chrono::steady_clock::now() - start;
    });
    // No signal is sent before the sleeper thread is running.
    while (!sleeping) {
        std::this_thread::yield();
    }
    // Five signals 20 ms apart take about 100 ms, well within the 400 ms sleep, so the thread
    // normally still sleeps when each arrives.
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(20ms);
        pthread_kill(sleeper.native_handle(), SIGUSR1);
    }
    sleeper.join();
    sigaction(SIGUSR1, &previous, nullptr);
    // Only the lower bound is checked, since a busy machine may wake the thread late. A sleep that
    // ended at the first signal would last about 20 ms.
    EXPECT_GE(slept, 400ms);
}

} // namespace
