/*
 * Tests that Mutexer::SleepUnlockedMs gives up the mutex during the sleep, holds it again on
 * return, and logs the call. The first test sleeps on a second thread while the main thread takes
 * the mutex; the second sleeps for 0 ms and looks mainly at the log. In both, the caller locks the
 * mutex before the call.
 */
#include "businesslogic/vtx/Mutexer.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "LogRecords.h"
#include "kx/testing/Wait.h"
#include "tarvel/system/test/LoggingFixture.h"

using businesslogic::vtx::Mutexer;
using businesslogic::vtx::test::recordWith;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(Mutexer, SleepUnlockedLetsOthersInAndHoldsTheMutexAgainOnReturn)
{
    tarvel::system::test::LoggingFixture log;
    Mutexer mutexer;
    std::atomic<bool> aboutToSleep{false};
    std::atomic<bool> returned{false};
    Clock::time_point returnedAt;

    std::thread sleeper([&] {
        std::unique_lock lock(mutexer.Mutex());
        // Set while the mutex is held, so once the main thread sees it, it can get the mutex only
        // when SleepUnlockedMs lets go.
        aboutToSleep = true;
        mutexer.SleepUnlockedMs(500, true);
        // Not atomic, so the main thread may read it only after join().
        returnedAt = Clock::now();
        returned = true;
    });

    ASSERT_TRUE(kx::testing::waitUntil([&] { return aboutToSleep.load(); }));
    Clock::time_point releasedAt;
    {
        // Blocks until the sleeper lets go, well within its sleep.
        std::lock_guard lock(mutexer.Mutex());
        EXPECT_FALSE(returned.load());
        // Held past the end of the sleep: the sleeper may return only once
        // it has the mutex again.
        std::this_thread::sleep_for(700ms);
        // Taken while the mutex is still held, so a sleeper that waits for the mutex cannot return
        // earlier than this.
        releasedAt = Clock::now();
    }
    sleeper.join();
    EXPECT_GE(returnedAt, releasedAt);

    std::string const record = recordWith(log.output(), "SleepUnlockedMs");
    EXPECT_TRUE(record.ends_with("libKxVTxCommon: SleepUnlockedMs 500ms")) << record;
    EXPECT_NE(record.find("[info   ]"), std::string::npos) << record;
}

TEST(Mutexer, LogsAtDebugLevelWithItsSourceUnlessAskedForInfo)
{
    tarvel::system::test::LoggingFixture log;
    Mutexer mutexer;
    std::unique_lock lock(mutexer.Mutex());
    // Without the second argument the record drops to debug level and its text gains the source in
    // front; a sleep of 0 ms is logged too.
    mutexer.SleepUnlockedMs(0);
    EXPECT_TRUE(lock.owns_lock());
    std::string const record = recordWith(log.output(), "SleepUnlockedMs");
    EXPECT_TRUE(record.ends_with("libKxVTxCommon: src/Mutexer:SleepUnlockedMs 0ms")) << record;
    EXPECT_NE(record.find("[debug  ]"), std::string::npos) << record;
}
