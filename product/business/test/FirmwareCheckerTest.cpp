/*
 * Checks how firmware versions are compared once their test-build suffixes are cut off, and what a
 * mismatch sets off. The checker gets its three callbacks as one argument; the tests let them
 * append to a single list, which shows the order of the calls as well as their number.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/FirmwareChecker.h"

namespace businesslogic::vtx::test {
namespace {

TEST(FirmwareChecker, ReleasesMustAgreeAndAMismatchTripsTheErrorBeforeOneE28)
{
    struct Case
    {
        std::vector<std::string> versions;
        bool agree;
    };
    // Suffixes are cut before comparing, so "-x", "_y" and "" all become empty and agree. "1.2.3"
    // and "1.2.30" differ although one is a prefix of the other, and three different versions
    // still give just one error and one entry.
    const std::vector<Case> cases = {
        {{}, true},
        {{"1.2.3"}, true},
        {{"1.2.3", "1.2.3-rc1"}, true},
        {{"1.2.3_test", "1.2.3-rc1", "1.2.3"}, true},
        {{"-x", "_y", ""}, true},
        {{"1.2.3", "1.2.4_x"}, false},
        {{"1.2.3", "1.2.4", "1.2.5"}, false},
        {{"1.2.3", "1.2.30"}, false},
    };
    for (Case c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.versions));
        std::vector<std::string> events;
        const FirmwareChecker checker({[&] { events.push_back("triggerError"); },
                                       [&](lgb::Entry const& entry) { events.push_back(lgb::entryStr(entry)); },
                                       [&](lgb::Entry const&) { events.push_back("system entry"); }});
        EXPECT_EQ(checker.check(c.versions), c.agree);
        const std::vector<std::string> expected = c.agree ? std::vector<std::string>{} : std::vector<std::string>{"triggerError", "E28"};
        EXPECT_EQ(events, expected);
    }
}

TEST(FirmwareChecker, RemovesTheTestBuildSuffix)
{
    EXPECT_EQ(removeTestVersionString("1.2.3-rc1_x"), "1.2.3");
    // The cut is at the first '-' or '_', whichever comes earlier, so the order of the two
    // suffixes does not matter.
    EXPECT_EQ(removeTestVersionString("1.2.3_x-rc1"), "1.2.3");
    EXPECT_EQ(removeTestVersionString("1.2.3"), "1.2.3");
    EXPECT_EQ(removeTestVersionString("-1.2.3"), "");
    EXPECT_EQ(removeTestVersionString(""), "");
}

TEST(FirmwareChecker, AnEmptyCallbackThatIsNeededThrows)
{
    std::vector<std::string> versions = {"1", "2"};
    // Calling an empty std::function throws. The differing versions reach a callback, while the
    // equal ones below never do, so there a checker without callbacks works.
    EXPECT_THROW(FirmwareChecker({}).check(versions), std::bad_function_call);
    std::vector<std::string> same = {"1", "1"};
    EXPECT_TRUE(FirmwareChecker({}).check(same));
}

} // namespace
} // namespace businesslogic::vtx::test
