/*
 * Tests the functions that run a list of callables, executeAll in order and
 * common::executeSimultaneously on a thread each, and also common::setThreadName. LoggingFixture
 * captures the log, which the tests read back with recordWith and countOf. Where the order between
 * threads matters, one function sets an atomic flag and another waits for it, so the outcome does
 * not hang on which thread happens to start first.
 */
#include "businesslogic/vtx/Execute.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

#include "LogRecords.h"
#include "kx/testing/Wait.h"
#include "tarvel/system/test/LoggingFixture.h"

using namespace businesslogic::vtx;
using businesslogic::vtx::test::countOf;
using businesslogic::vtx::test::recordWith;
using namespace std::chrono_literals;

namespace {

// A list whose functions count their calls and answer from `answers`; a
// position holding -1 is an empty function.
struct CountedList
{
    // One zero per answer, so the position of an empty function stays 0 and can be compared like
    // the others.
    explicit CountedList(std::vector<int> const& answers) : calls(answers.size(), 0)
    {
        for (std::size_t i = 0; i < answers.size(); ++i) {
            if (answers[i] < 0) {
                functions.emplace_back();
            } else {
                bool const answer = answers[i] != 0;
                // The lambda keeps this, so a list must not be copied or moved once it is built. i
                // and answer are captured by value because they do not outlive the loop.
                functions.emplace_back([this, i, answer] {
                    ++calls[i];
                    return answer;
                });
            }
        }
    }
    std::vector<int> calls;
    std::vector<std::function<bool()>> functions;
};

} // namespace

TEST(ExecuteAll, CallsEveryFunctionInOrderAndCountsTheFailures)
{
    struct Row
    {
        std::vector<int> answers;
        bool result;
        std::vector<int> calls;
        char const* level;
        std::string text;
    };
    // An empty function counts as a success although nothing is called: {-1, 1, 1} gives true with
    // the calls 0, 1, 1. A failure does not stop the run: {0, 0, -1, 1, 0} still calls the last
    // two and reports 3 of 5, with the empty one included in the total.
    std::vector<Row> const rows{
        {{}, true, {}, "[debug  ]", "link all 0 items ok"},
        {{1, 0, 1}, false, {1, 1, 1}, "[error  ]", "link 1 of 3 items failed"},
        {{-1, 1, 1}, true, {0, 1, 1}, "[debug  ]", "link all 3 items ok"},
        {{0, 0, -1, 1, 0}, false, {1, 1, 0, 1, 1}, "[error  ]", "link 3 of 5 items failed"},
    };
    tarvel::system::test::LoggingFixture log;
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        CountedList unnamed(row.answers);
        EXPECT_EQ(executeAll(unnamed.functions), row.result);
        EXPECT_EQ(unnamed.calls, row.calls);
        // Without a name nothing is logged, even in the rows with failures.
        EXPECT_EQ(log.output(), "");

        CountedList named(row.answers);
        EXPECT_EQ(executeAll("link", named.functions), row.result);
        EXPECT_EQ(named.calls, row.calls);
        std::string const record = recordWith(log.output(), "libKxVTxCommon: ");
        EXPECT_TRUE(record.ends_with("libKxVTxCommon: " + row.text)) << record;
        EXPECT_NE(record.find(row.level), std::string::npos) << record;
        // Empties the capture, so that the next row starts with no output and recordWith cannot
        // find this row's record again.
        log.reset();
    }
}

TEST(ExecuteAll, AnExceptionLeavesAtOnce)
{
    // Counts the calls of the function behind the throwing one; it must stay 0.
    int later = 0;
    std::vector<std::function<bool()>> const functions{
        [] { return true; },
        []() -> bool { throw std::runtime_error("board gone"); },
        [&later] { return ++later > 0; },
    };
    try {
        executeAll("init", functions);
        FAIL() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "board gone");
    }
    EXPECT_EQ(later, 0);
}

TEST(ExecuteAll, ANullNameLogsAnEmptyRecord)
{
    tarvel::system::test::LoggingFixture log;
    // The null name affects the record alone; the function still runs and its false is still
    // returned.
    EXPECT_FALSE(executeAll(nullptr, {[] { return false; }}));
    EXPECT_TRUE(log.output().ends_with("libKxVTxCommon: \n")) << log.output();
}

TEST(ExecuteSimultaneously, RunsEachFunctionOnAThreadOfItsOwnAtTheSameTime)
{
    // Every function waits for all others to have started: run one after
    // another they would time out.
    constexpr int count = 4;
    std::atomic<int> started{0};
    std::atomic<int> metAll{0};
    std::mutex idsMutex; // guards ids
    std::set<std::thread::id> ids;
    std::vector<std::function<void()>> functions;
    for (int i = 0; i < count; ++i) {
        // Capturing the locals by reference relies on executeSimultaneously returning only after
        // every function has ended.
        functions.emplace_back([&] {
            {
                std::lock_guard lock(idsMutex);
                ids.insert(std::this_thread::get_id());
            }
            ++started;
            // Each function stays here until all four have started, so the count can be reached
            // only if they overlap. A wait that times out leaves metAll below 4.
            if (kx::testing::waitUntil([&] { return started.load() == count; })) {
                ++metAll;
            }
        });
    }
    common::executeSimultaneously(functions);
    EXPECT_EQ(metAll.load(), count);
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(count));
    // The calling thread must not have run any of the functions itself.
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 0U);

    common::executeSimultaneously(std::vector<std::function<void()>>{});
}

TEST(ExecuteSimultaneously, PassesTheFirstExceptionOnOnlyAfterAllHaveEnded)
{
    std::atomic<bool> secondThrew{false};
    std::atomic<bool> thirdEnded{false};
    std::vector<std::function<void()>> const functions{
        [&] {
            // Throws last, yet is first in the list.
            kx::testing::waitUntil([&] { return secondThrew.load(); });
            // This is the exception the caller must get, because its function stands first in the
            // list, although "second" is thrown earlier. The two types differ, so the handler
            // below would not catch the other one.
            throw std::runtime_error("first");
        },
        [&] {
            // Set before the throw, as nothing behind it runs; it releases the two waiting
            // functions.
            secondThrew = true;
            throw std::logic_error("second");
        },
        [&] {
            kx::testing::waitUntil([&] { return secondThrew.load(); });
            std::this_thread::sleep_for(300ms); // work that outlasts both throws
            thirdEnded = true;
        },
    };
    try {
        common::executeSimultaneously(functions);
        FAIL() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "first");
    }
    // Holds only if the call waited for the third function, even though both others had already
    // thrown.
    EXPECT_TRUE(thirdEnded.load());
}

TEST(ExecuteSimultaneously, AnEmptyFunctionThrowsBadFunctionCall)
{
    std::atomic<bool> otherRan{false};
    // Calling an empty std::function throws std::bad_function_call. executeAll passes over such an
    // entry, but here it reaches the caller, and the other function runs all the same.
    std::vector<std::function<void()>> const functions{{}, [&] { otherRan = true; }};
    EXPECT_THROW(common::executeSimultaneously(functions), std::bad_function_call);
    EXPECT_TRUE(otherRan.load());

    std::vector<std::function<bool()>> const checks{{}};
    EXPECT_THROW(common::executeSimultaneously(checks), std::bad_function_call);
}

TEST(ExecuteSimultaneously, BoolVariantCombinesTheAnswersAndLogsEachFailure)
{
    tarvel::system::test::LoggingFixture log;
    std::atomic<bool> slowEnded{false};
    std::atomic<bool> failed{false};
    std::vector<std::function<bool()>> const functions{
        [] { return true; },
        [&] {
            // Releases the third function, which therefore ends after the failure. slowEnded then
            // shows that a false does not cut the others short.
            failed = true;
            return false;
        },
        [&] {
            kx::testing::waitUntil([&] { return failed.load(); });
            slowEnded = true;
            return true;
        },
    };
    EXPECT_FALSE(common::executeSimultaneously(functions));
    EXPECT_TRUE(slowEnded.load());
    // One failure gives exactly one record, and the functions that returned true add none.
    EXPECT_EQ(countOf(log.output(), "libKxVTxCommon: operator() function failed\n"), 1U);
    EXPECT_NE(recordWith(log.output(), "operator()").find("[warning]"), std::string::npos);

    log.reset();
    EXPECT_TRUE(common::executeSimultaneously(std::vector<std::function<bool()>>{[] { return true; }, [] { return true; }}));
    // An empty list counts as success, as with executeAll.
    EXPECT_TRUE(common::executeSimultaneously(std::vector<std::function<bool()>>{}));
    EXPECT_EQ(log.output(), "");
}

TEST(SetThreadName, KeepsTheLastFifteenCharacters)
{
    struct Row
    {
        char const* name;
        std::string expected;
    };
    // A Linux thread name holds 15 characters and a closing zero. The 21 letters lose their first
    // 6, the 16 letters lose one, shorter names stay whole, and null gives an empty name.
    std::vector<Row> const rows{
        {"abcdefghijklmnopqrstu", "ghijklmnopqrstu"},
        {"abcdefghijklmno", "abcdefghijklmno"},
        {"abcdefghijklmnop", "bcdefghijklmnop"},
        {"rfswitch", "rfswitch"},
        {nullptr, ""},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.expected);
        // Keeps this text if the name cannot be read, which matches no row and so fails the check.
        std::string seen = "unset";
        // Each row names a thread of its own, so the thread that runs the tests keeps its name.
        // join() comes before seen is read.
        std::thread([&] {
            common::setThreadName(row.name);
            char buffer[32] = {};
            if (pthread_getname_np(pthread_self(), buffer, sizeof(buffer)) == 0) {
                seen = buffer;
            }
        }).join();
        EXPECT_EQ(seen, row.expected);
    }
}
