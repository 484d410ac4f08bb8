/*
 * Checks that ExceptionList keeps exceptions in order of arrival, also under concurrent appends,
 * and that unprotectedRun passes on whatever its function throws. Stored exceptions are compared
 * through their texts.
 */
#include "tarvel/system/ProtectedRun.h"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace tarvel::system;

namespace {

// An exception_ptr gives no direct access to its object, so it is thrown again and caught. The
// pointer must not be null, and an exception not derived from std::exception would leave this
// function.
std::string whatOf(const std::exception_ptr& p)
{
    try {
        std::rethrow_exception(p);
    } catch (const std::exception& e) {
        return e.what();
    }
}

} // namespace

TEST(ExceptionList, KeepsArrivalOrderAndHandsOutSnapshots)
{
    ExceptionList list;
    EXPECT_TRUE(list.getList().empty());
    // Clearing an empty list must be accepted.
    list.clear();

    list.push_back(std::make_exception_ptr(std::runtime_error("first")));
    // Taken between the two appends: it must stay at one entry after the second append and after
    // clear().
    const auto snapshot = list.getList();
    list.push_back(std::make_exception_ptr(std::logic_error("second")));

    ASSERT_EQ(snapshot.size(), 1u);
    const auto all = list.getList();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(whatOf(all.front()), "first");
    EXPECT_EQ(whatOf(all.back()), "second");

    list.clear();
    EXPECT_TRUE(list.getList().empty());
    EXPECT_EQ(snapshot.size(), 1u);
}

TEST(ExceptionList, ConcurrentAppendsAreAllKept)
{
    ExceptionList list;
    constexpr int threads = 4;
    // Four threads with 500 appends each must leave 2000 entries; a lost update would show as a
    // smaller number.
    constexpr int perThread = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&list] {
            for (int i = 0; i < perThread; ++i) {
                list.push_back(std::make_exception_ptr(std::runtime_error("x")));
            }
        });
    }
    for (auto& worker : workers) {
        // The list is counted only after every worker has ended.
        worker.join();
    }
    EXPECT_EQ(list.getList().size(), static_cast<std::size_t>(threads * perThread));
}

TEST(UnprotectedRun, LetsExceptionsPass)
{
    bool ran = false;
    unprotectedRun([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_THROW(unprotectedRun([] { throw std::runtime_error("passes"); }), std::runtime_error);
    // Calling an empty std::function throws std::bad_function_call, which must get through as
    // well.
    EXPECT_THROW(unprotectedRun(std::function<void()>()), std::bad_function_call);
}
