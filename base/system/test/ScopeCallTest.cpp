/*
 * Checks that a ScopeCall runs its function once on destruction, however often it was moved, and
 * that a ScopeCallList runs its entries newest first. The functions write to counters or vectors
 * declared outside the tested scope, which are read once that scope has closed. The failing entry
 * reports through the process frame, which has to be initialised by then.
 */
#include "tarvel/system/ScopeCall.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProcessEnvironment.h"

namespace {

using tarvel::system::utils::ScopeCall;
using tarvel::system::utils::ScopeCallList;

TEST(ScopeCall, RunsOnceWhenDestroyedAndNotWhenMovedFrom)
{
    int calls = 0;
    {
        ScopeCall outer;
        {
            ScopeCall inner([&] { ++calls; });
            EXPECT_TRUE(static_cast<bool>(inner));
            outer = std::move(inner);
            EXPECT_FALSE(static_cast<bool>(inner));
        }
        EXPECT_EQ(calls, 0) << "the moved-from entry runs nothing";
        ScopeCall moved(std::move(outer));
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(calls, 1);
}

TEST(ScopeCall, MoveAssignmentRunsTheReplacedCall)
{
    // Must outlive target: at the end of the test target still runs its "new" call, which writes
    // into this vector.
    std::vector<std::string> order;
    ScopeCall target([&] { order.push_back("old"); });
    target = ScopeCall([&] { order.push_back("new"); });
    EXPECT_EQ(order, (std::vector<std::string>{"old"}));
}

TEST(ScopeCallList, RunsTheLatestFirstWhenDestroyed)
{
    std::vector<int> order;
    {
        ScopeCallList list;
        for (int i = 1; i <= 3; ++i) {
            list.push_front([&order, i] { order.push_back(i); });
        }
        list.push_front(ScopeCall([&order] { order.push_back(4); }));
        EXPECT_EQ(list.size(), 4u);
        EXPECT_TRUE(order.empty());
    }
    EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1}));
}

TEST(ScopeCallList, ClearRunsAndEmptiesAndEachEntryRunsOnce)
{
    int calls = 0;
    ScopeCallList list;
    list.push_front([&] { ++calls; });
    list.push_front([&] { ++calls; });
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(calls, 2);
    list.clear();
    EXPECT_EQ(calls, 2);

    // A moved list hands its entries over; the source runs nothing.
    list.push_front([&] { ++calls; });
    ScopeCallList other(std::move(list));
    EXPECT_EQ(calls, 2);
    other.clear();
    EXPECT_EQ(calls, 3);
}

TEST(ScopeCallList, AFailingEntryIsRecordedAndTheOthersStillRun)
{
    std::vector<int> order;
    {
        ScopeCallList list;
        list.push_front([&] { order.push_back(1); });
        // This entry sits between the two others, so the order 3, 1 shows that the exception did
        // not stop the rest.
        list.push_front([] { throw std::runtime_error("undo failed"); });
        list.push_front([&] { order.push_back(3); });
    }
    EXPECT_EQ(order, (std::vector<int>{3, 1}));

    // Also consumes the stop request that the failure made; left pending, it would end a later
    // test's wait too early.
    const auto recorded = tarvel::system::test::takeRecordedExceptions();
    ASSERT_EQ(recorded.size(), 1u);
    try {
        std::rethrow_exception(recorded.front());
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "undo failed");
    }
}

} // namespace
