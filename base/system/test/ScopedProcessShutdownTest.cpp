#include "tarvel/system/Process.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace tarvel::system;

namespace {

// Stands in for a process class: counts shutdowns and fails on request.
struct FakeProcess
{
    static FakeProcess& get()
    {
        static FakeProcess instance;
        return instance;
    }
    void shutdown()
    {
        ++shutdowns;
        if (failWith) {
            failWith();
        }
    }
    int shutdowns = 0;
    std::function<void()> failWith;
};

} // namespace

TEST(ScopedProcessShutdown, ShutsDownOnceWhenTheLastHolderLetsGo)
{
    auto& fake = FakeProcess::get();
    fake = FakeProcess{};
    auto guard = std::make_shared<ScopedProcessShutdown<FakeProcess>>(nullptr);
    auto second = guard;
    guard.reset();
    EXPECT_EQ(fake.shutdowns, 0);
    second.reset();
    EXPECT_EQ(fake.shutdowns, 1);
}

TEST(ScopedProcessShutdown, ReportsAFailedShutdownToTheErrorHandler)
{
    auto& fake = FakeProcess::get();
    fake = FakeProcess{};
    fake.failWith = [] { TARVEL_THROW(RuntimeError, "disk gone"); };
    std::vector<std::string> reported;
    {
        ScopedProcessShutdown<FakeProcess> guard([&reported](const char* what) { reported.emplace_back(what); });
    }
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], "std::exception"); // what() of the family is the generic text

    // Without a handler the failure is dropped: a destructor must not throw.
    EXPECT_NO_THROW({ ScopedProcessShutdown<FakeProcess> guard(nullptr); });
    EXPECT_EQ(fake.shutdowns, 2);
}
