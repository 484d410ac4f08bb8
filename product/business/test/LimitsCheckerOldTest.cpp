// The repetition counter of the old generation's limit check: service
// entries for the first two failures in a row, the report at the third,
// the latch after it, the shared minute gate beyond.

#include "unit/limits/old/LimitsCheckerOld.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/StringUtils.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "lgb/code/Codes.h"

namespace businesslogic::vtx::test {
namespace {

// One call of Check(): the result handed in, the count expected afterwards, and whether that call
// is the one that reports.
struct Step
{
    bool ok;
    unsigned counter; // after the step
    bool report;
};

struct CheckCase
{
    char const* name;
    // This chooses the letter of the service entries, E for an error and W for a warning. The
    // counting is the same for both.
    bool error;
    bool logService;
    // Without a writer, Check() gets an empty function and must still count and report as usual.
    bool withWriter;
    std::vector<Step> steps;
    // "<code>:<text>" of each service entry written.
    std::vector<std::string> entries;
};

// Names for the first field of a step, so that the tables below can be read without counting
// booleans.
constexpr bool kFail = false;
constexpr bool kPass = true;

TEST(LimitsCheckerOld, CountsFailuresInARowWritesTheFirstTwoAndReportsTheThird)
{
    // The two cases with a pass differ in when it comes: after two failures it returns the count
    // to 0, but after the report it leaves the count at 3, and the next failure is 4 without a
    // second report.
    std::vector<CheckCase> const cases{
        {"warnings",
         false,
         true,
         true,
         {{kFail, 1, false}, {kFail, 2, false}, {kFail, 3, true}, {kFail, 4, false}, {kFail, 5, false}},
         {"W:v counter=1", "W:v counter=2"}},
        {"errors",
         true,
         true,
         true,
         {{kFail, 1, false}, {kFail, 2, false}, {kFail, 3, true}},
         {"E:v counter=1", "E:v counter=2"}},
        {"a pass before the report starts anew",
         false,
         true,
         true,
         {{kFail, 1, false}, {kFail, 2, false}, {kPass, 0, false}, {kFail, 1, false}, {kPass, 0, false}},
         {"W:v counter=1", "W:v counter=2", "W:v counter=1"}},
        {"a reported violation stays latched",
         false,
         true,
         true,
         {{kFail, 1, false}, {kFail, 2, false}, {kFail, 3, true}, {kPass, 3, false}, {kFail, 4, false}},
         {"W:v counter=1", "W:v counter=2"}},
        {"no service log", true, false, true, {{kFail, 1, false}, {kFail, 2, false}, {kFail, 3, true}}, {}},
        {"no writer", false, true, false, {{kFail, 1, false}, {kFail, 2, false}, {kFail, 3, true}}, {}},
    };
    for (CheckCase const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> entries;
        LimitsCheckerOld::ServiceLogFunction writer;
        if (c.withWriter) {
            writer = [&entries](lgb::code::ServiceCode const& code, std::string const& text) {
                entries.push_back(createStr(code, ":", text));
            };
        }
        // The count belongs to the caller and lives across the steps of a case. Check() only
        // updates it through the reference.
        unsigned counter = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            Step const& step = c.steps[i];
            // The text has to be fresh for each step, because a failure appends " counter=n" to
            // it. A pass leaves it as it was.
            std::string text = "v";
            // This call changes the counter and the text, so it has to stay ahead of the two
            // comparisons that follow.
            EXPECT_EQ(LimitsCheckerOld::Check(step.ok, counter, text, c.error, c.logService, writer), step.report);
            EXPECT_EQ(counter, step.counter);
            EXPECT_EQ(text, step.ok ? std::string("v") : "v counter=" + std::to_string(step.counter));
        }
        EXPECT_EQ(entries, c.entries);
    }
}

TEST(LimitsCheckerOld, BeyondTheReportAnErrorIsLoggedOnceAMinuteForAllChecksAndAtDebugAlways)
{
    ManualTime time;
    time.openMinuteGates();
    LogLines logs;
    // The counts begin at or beyond the report, so each call below is a later failure: the first
    // gives 4, the second 8 and the warning 4.
    unsigned first = 3;
    unsigned second = 7;
    unsigned warning = 3;
    auto fail = [](unsigned& counter, bool error) {
        std::string text = "acb 5V";
        return LimitsCheckerOld::Check(false, counter, text, error, true, {});
    };

    EXPECT_FALSE(fail(first, true));
    EXPECT_FALSE(fail(second, true));
    EXPECT_FALSE(fail(warning, false));
    // The first error uses up the minute for the second as well, although that has its own
    // counter. The warning does not appear at this level at all, while the debug lines show all
    // three.
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"(1min) Check acb 5V counter=4"}));
    EXPECT_EQ(logs.texts("debug"), (std::vector<std::string>{"src/unit/limits/old/LimitsCheckerOld:Check acb 5V counter=4",
                                                             "src/unit/limits/old/LimitsCheckerOld:Check acb 5V counter=8",
                                                             "src/unit/limits/old/LimitsCheckerOld:Check acb 5V counter=4"}));

    logs.clear();
    time.advance(std::chrono::seconds(59));
    // The second check has not logged an error itself, yet it stays quiet at 59 s because the gate
    // is shared. At 61 s the gate is open again, and the first check passes it with counter=5.
    fail(second, true);
    EXPECT_TRUE(logs.texts("error").empty()) << logs.output();
    time.advance(std::chrono::seconds(2));
    fail(first, true);
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"(1min) Check acb 5V counter=5"}));
}

} // namespace
} // namespace businesslogic::vtx::test
