/*
 * Exercises two setter helpers: a closure that stores a value once a read flag is set, and an
 * assignment with an upper limit. Both signal a refusal by returning false and logging a text, and
 * leave the target as it was. The log fixture is created first in each test, so it captures what
 * the helpers write.
 */
#include <atomic>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tarvel/system/test/LoggingFixture.h"
#include "typeplate/TypeplateHelpers.h"

namespace businesslogic::vtx::hw::test {
namespace {

using AlwaysValue = tarvel::system::signals::Value<std::uint64_t, tarvel::system::signals::AssignAlways>;

TEST(AssignFunc, RefusesBeforeTheTypeplateWasReadAndEmitsEveryValueAfterwards)
{
    tarvel::system::test::LoggingFixture logs;
    std::atomic<bool> read{false};
    AlwaysValue value{std::uint64_t{5}};
    int signals = 0;
    value.connect([&](const std::uint64_t&) { ++signals; });
    const auto set = assignFunc(read, value);

    EXPECT_FALSE(set(7));
    EXPECT_EQ(value.value(), 5u);
    EXPECT_EQ(signals, 0);
    EXPECT_NE(logs.output().find("Can not set value if no read was called before!"), std::string::npos);

    // The closure was built while the flag was false, so it must look at the atomic on each call;
    // a copy taken at creation would refuse forever.
    read = true;
    EXPECT_TRUE(set(7));
    // Setting the same 7 again must emit again, hence two signals.
    EXPECT_TRUE(set(7));
    EXPECT_EQ(value.value(), 7u);
    EXPECT_EQ(signals, 2);
}

TEST(AssignVal, StoresUpToTheMaximumAndNothingAbove)
{
    // The limit is inclusive: 100 is stored, 101 is refused and the field keeps 100.
    tarvel::system::test::LoggingFixture logs;
    std::uint64_t field = 3;
    EXPECT_TRUE(assignVal(field, std::uint32_t{100}, 100u));
    EXPECT_EQ(field, 100u);
    EXPECT_FALSE(assignVal(field, std::uint32_t{101}, 100u));
    EXPECT_EQ(field, 100u);
    EXPECT_NE(logs.output().find("can not set value! value > maximum: 101>100"), std::string::npos) << logs.output();
}

} // namespace
} // namespace businesslogic::vtx::hw::test
