/*
 * Drives a pool of worker threads around a Boost.Asio context, and strands that serialize
 * functions on that pool. Functions are posted from the test thread or from helper threads, run on
 * workers, and report back through atomics or data under a mutex, which the tests poll with a time
 * limit. The work-queue function given to the service wraps each worker's loop, so a test can
 * count loops or catch what a handler throws. Much of the checking concerns the life cycle: stop,
 * restart, running out of work and destruction.
 */
#include "tarvel/system/IOService.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include "ProcessEnvironment.h"
#include "ThreadNames.h"
#include "kx/testing/Wait.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/IOServiceAsio.h"
#include "tarvel/system/ProtectedRun.h"

namespace {

using namespace std::chrono_literals;
using kx::testing::waitUntil;
using tarvel::system::IOService;
using tarvel::system::Strand;

// A work-queue function that counts the worker loops that ended.
struct CountingQueue
{
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    tarvel::system::WorkQueueFunction function()
    {
        // The lambda keeps a pointer to this object, so the queue must outlive the service. The
        // tests declare it before the service, which is then destroyed first. An exception from
        // the loop would skip the second count.
        return [this](std::function<void()> loop) {
            ++started;
            loop();
            ++ended;
        };
    }
};

TEST(IOService, OneWorkerRunsPostedFunctionsInPostingOrder)
{
    IOService service(1, tarvel::system::unprotectedRun);
    std::mutex mutex;
    std::vector<int> order;
    for (int i = 0; i < 200; ++i) {
        // The number is captured by value, because the loop variable has moved on by the time a
        // worker runs the function.
        service.post([&, i] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
        });
    }
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return order.size() == 200;
    }));
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

TEST(IOService, WorkersAreNamedAndRunThroughTheWorkQueueFunction)
{
    CountingQueue queue;
    IOService service(4, queue.function());
    EXPECT_EQ(service.numWorker(), 4u);
    // Threads start asynchronously: the service already counts four workers while some of them may
    // not have entered their loop.
    ASSERT_TRUE(waitUntil([&] { return queue.started == 4; }));

    std::mutex mutex;
    std::set<std::string> names;
    std::atomic<int> done{0};
    for (int i = 0; i < 4; ++i) {
        service.post([&] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                names.insert(tarvel::system::test::procThreadName());
            }
            ++done;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return done == 4; }));
    // The set keeps one entry however many workers took part, so any other thread name would make
    // it differ.
    EXPECT_EQ(names, (std::set<std::string>{"ioServiceWorker"}));
}

TEST(IOService, StopThenStartWorkerRunsAgain)
{
    CountingQueue queue;
    IOService service(4, queue.function());
    std::atomic<int> runs{0};
    // Repeated: a worker that started before the context was restarted would
    // find it stopped and end at once, and the post below would hang.
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        service.stop();
        EXPECT_EQ(service.numWorker(), 0u);
        // Read after stop() has joined the old workers, so a later increase can only come from new
        // workers that ended too early.
        const int endedBefore = queue.ended;
        service.startWorker(2);
        EXPECT_EQ(service.numWorker(), 2u);
        const int before = runs;
        service.post([&] { ++runs; });
        ASSERT_TRUE(waitUntil([&] { return runs == before + 1; }, 5s));
        EXPECT_EQ(queue.ended, endedBefore) << "the new workers keep waiting for work";
    }
}

TEST(IOService, HandlersQueuedAtStopStayQueuedForTheNextWorkers)
{
    IOService service(1, tarvel::system::unprotectedRun);
    std::atomic<bool> release{false};
    std::atomic<bool> blocking{false};
    std::atomic<int> later{0};
    service.post([&] {
        blocking = true;
        while (!release) {
            std::this_thread::sleep_for(1ms);
        }
    });
    // The only worker must be inside the blocking function before more is posted; the three
    // functions below then have nobody to run them.
    ASSERT_TRUE(waitUntil([&] { return blocking.load(); }));
    for (int i = 0; i < 3; ++i) {
        service.post([&] { ++later; });
    }
    // stop() joins the worker, which is held until release is set. Called on this thread it would
    // never return.
    std::thread stopper([&] { service.stop(); });
    // Release only once the context is stopped. Otherwise the worker could finish its handler and
    // take the queued functions before the stop arrives.
    ASSERT_TRUE(waitUntil([&] { return service.native().stopped(); }));
    release = true; // the current handler finishes, then the worker ends
    stopper.join();
    EXPECT_EQ(later, 0);
    service.startWorker(1);
    EXPECT_TRUE(waitUntil([&] { return later == 3; }));
}

TEST(IOService, ResetWorkLetsIdleWorkersEndAndLaterPostsWaitForNewOnes)
{
    CountingQueue queue;
    IOService service(2, queue.function());
    ASSERT_TRUE(waitUntil([&] { return queue.started == 2; }));

    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    // Keeps one worker busy, so the context does not run out of work between resetWork() and the
    // next post.
    service.post([&] {
        while (!release) {
            std::this_thread::sleep_for(1ms);
        }
        ++runs;
    });
    // From here nothing holds the context open: the workers return as soon as no handler is queued
    // or running.
    service.resetWork();
    service.post([&] { ++runs; }); // posted while a worker still runs: runs
    release = true;
    ASSERT_TRUE(waitUntil([&] { return runs == 2; }));
    ASSERT_TRUE(waitUntil([&] { return queue.ended == 2; })) << "idle workers returned";
    EXPECT_EQ(service.numWorker(), 2u) << "ended threads stay counted until stop()";

    service.post([&] { ++runs; });
    // Here a timeout is the expected result. The function is not lost, only queued, and the worker
    // started below runs it.
    EXPECT_FALSE(waitUntil([&] { return runs == 3; }, 300ms)) << "nobody runs the context";
    service.startWorker(1);
    EXPECT_TRUE(waitUntil([&] { return runs == 3; }));
}

TEST(IOService, AThrowingHandlerEndsOneProtectedWorkerAndStopsTheProcess)
{
    CountingQueue counting;
    auto protectedQueue = [&counting](std::function<void()> loop) {
        ++counting.started;
        // Catches what the handler throws and records it with the process, so the line after it is
        // still reached and the ended loop is counted.
        tarvel::system::protectedRun(loop);
        ++counting.ended;
    };
    IOService service(3, protectedQueue);
    ASSERT_TRUE(waitUntil([&] { return counting.started == 3; }));

    service.post([] { TARVEL_THROW(tarvel::system::RuntimeError, "handler failed"); });
    // waitForStop returns: the process was asked to stop.
    tarvel::system::Process::get().waitForStop();
    EXPECT_FALSE(tarvel::system::Process::get().isRunning());
    ASSERT_TRUE(waitUntil([&] { return counting.ended == 1; }));

    std::atomic<int> runs{0};
    for (int i = 0; i < 10; ++i) {
        service.post([&] { ++runs; });
    }
    // Of three workers one has ended. The context itself was not stopped, so the remaining two
    // take the new functions.
    EXPECT_TRUE(waitUntil([&] { return runs == 10; })) << "the other workers go on";
    EXPECT_EQ(counting.ended, 1);

    // This is a copy, so it survives the clear on the next line. The list belongs to the
    // process-wide object and would otherwise carry this exception beyond the test.
    const auto recorded = tarvel::system::Process::get().getExceptionList().getList();
    tarvel::system::Process::get().getExceptionList().clear();
    ASSERT_EQ(recorded.size(), 1u);
    try {
        std::rethrow_exception(recorded.front());
    } catch (const tarvel::system::RuntimeError& e) {
        EXPECT_EQ(tarvel::system::extractErrorMessage(e), "handler failed");
    }
}

TEST(IOService, TimersOnTheNativeContextCompleteOnWorkers)
{
    IOService service(2, tarvel::system::unprotectedRun);
    boost::asio::steady_timer timer(service(), 20ms);
    std::atomic<bool> fired{false};
    std::string name;
    timer.async_wait([&](const boost::system::error_code& ec) {
        // The name is written before the atomic flag is set, so the test thread may read it once
        // it has seen the flag.
        name = tarvel::system::test::procThreadName();
        // A cancelled timer also calls its handler, but with an error code, and then the flag
        // stays false.
        fired = !ec;
    });
    ASSERT_TRUE(waitUntil([&] { return fired.load(); }));
    EXPECT_EQ(name, "ioServiceWorker");
    EXPECT_EQ(&service.native(), &service());
}

TEST(IOService, AnEmptyWorkQueueFunctionIsRefused)
{
    try {
        IOService service(1, nullptr);
        // Reached only if the constructor accepts the empty function; the check must throw before
        // there is a service to use.
        FAIL() << "expected LogicError";
    } catch (const tarvel::system::LogicError& e) {
        EXPECT_EQ(tarvel::system::extractErrorMessage(e), "IOService needs a work-queue function");
    }
}

TEST(IOService, DestructionDropsQueuedFunctionsAndJoins)
{
    std::atomic<int> runs{0};
    std::atomic<bool> blocking{false};
    {
        IOService service(1, tarvel::system::unprotectedRun);
        service.post([&] {
            blocking = true;
            // Leaves time to queue five more functions and enter the destructor while this handler
            // still runs.
            std::this_thread::sleep_for(100ms);
            ++runs;
        });
        ASSERT_TRUE(waitUntil([&] { return blocking.load(); }));
        for (int i = 0; i < 5; ++i) {
            service.post([&] { ++runs; });
        }
    }
    EXPECT_EQ(runs, 1) << "the running handler completed, the queued ones were dropped";
}

TEST(Strand, KeepsOrderAndNeverOverlapsAcrossFiveWorkersUnderLoad)
{
    IOService service(5, tarvel::system::unprotectedRun);
    // Each strand gets 3 x 3000 = 9000 functions, 36000 over all four, and another 9000 go to the
    // service directly.
    constexpr int Strands = 4;
    constexpr int Posters = 3;
    constexpr int PerPoster = 3000;

    struct Track
    {
        std::atomic<int> inside{0};
        std::atomic<int> overlaps{0};
        std::atomic<int> done{0};
        // Last sequence number seen per poster; only touched inside the strand.
        int last[Posters] = {-1, -1, -1};
        // Needs no atomic: only functions of one strand change it, and it is read after the
        // workers have been joined.
        int outOfOrder = 0;
    };
    std::vector<std::unique_ptr<Track>> tracks;
    std::vector<Strand> strands;
    for (int s = 0; s < Strands; ++s) {
        tracks.push_back(std::make_unique<Track>());
        strands.emplace_back(service);
    }
    std::atomic<int> plain{0};

    std::vector<std::thread> posters;
    for (int p = 0; p < Posters; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < PerPoster; ++i) {
                for (int s = 0; s < Strands; ++s) {
                    Track& t = *tracks[static_cast<std::size_t>(s)];
                    // A copy of the strand posts to the same strand.
                    Strand copy = strands[static_cast<std::size_t>(s)];
                    // The track is held by a pointer, so its address stays valid in the queued
                    // function. The strand copy itself is gone before many of its functions run.
                    copy.post([&t, p, i] {
                        // fetch_add returns the count before the increment, so anything but 0
                        // means that another function of this strand is still inside.
                        if (t.inside.fetch_add(1) != 0) {
                            ++t.overlaps;
                        }
                        // Order is promised per poster, not between posters, so each has its own
                        // last number. After 6 from one poster, its next must be 7, whatever the
                        // others posted in between.
                        if (t.last[p] != i - 1) {
                            ++t.outOfOrder;
                        }
                        t.last[p] = i;
                        t.inside.fetch_sub(1);
                        // Counted last, so a full count means that every function has finished its
                        // checks.
                        ++t.done;
                    });
                }
                service.post([&] { ++plain; }); // unordered load beside the strands
            }
        });
    }
    for (auto& poster : posters) {
        poster.join();
    }
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& t : tracks) {
            if (t->done != Posters * PerPoster) {
                return false;
            }
        }
        return plain == Posters * PerPoster;
    }, 60s));
    service.stop(); // joins the workers: the tracks are read after the last handler
    for (int s = 0; s < Strands; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(tracks[static_cast<std::size_t>(s)]->overlaps, 0);
        EXPECT_EQ(tracks[static_cast<std::size_t>(s)]->outOfOrder, 0);
    }
}

} // namespace
