// The repetition counter: entries per failure up to the limit, escalation
// once, the minute-gated line beyond, reset.

#include "helper/CheckRepetition.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "lgb/code/Codes.h"

namespace businesslogic::vtx::test {
namespace {

using helper::CheckRepetition;
using tarvel::vop::vtx::enums::LogbookEntryType;

// Feeds single results to a CheckRepetition and checks both its answers and what it hands to its
// write function, which the fixture captures as Written records in call order. fail() and pass()
// each send one result, and an answer of true means that the count has just gone past the limit
// and the caller should escalate. The count lives on between calls, so each test is a sequence
// whose steps cannot be reordered. Log lines are collected separately, with a manual clock where
// the minute gate matters.
struct Written
{
    LogbookEntryType type;
    unsigned id;
    std::string text;

    bool operator==(Written const&) const = default;
};

class CheckRepetitionTest : public ::testing::Test
{
protected:
    // Every counter made here appends to the same m_written, so a test that uses several must
    // clear it in between.
    CheckRepetition checker(unsigned limit)
    {
        return CheckRepetition(limit, [this](lgb::code::ServiceCode const& code, std::string const& text) {
            m_written.push_back({code.type(), code.id(), text});
        });
    }

    /// The answer to one failure with the text "temp high".
    bool fail(CheckRepetition& checker, bool error = false)
    {
        // onNextResult appends " counter=N" to the string it is given. A fresh copy per call keeps
        // the suffixes from piling up.
        std::string text = "temp high";
        return checker.onNextResult(false, text, error);
    }

    bool pass(CheckRepetition& checker)
    {
        std::string text = "temp ok";
        bool const result = checker.onNextResult(true, text, false);
        EXPECT_EQ(text, "temp ok") << "a pass extends no text";
        return result;
    }

    std::vector<Written> m_written;
};

TEST_F(CheckRepetitionTest, WritesAnEntryPerFailureUpToTheLimitAndEscalatesOnceAfterIt)
{
    for (bool const error : {false, true}) {
        SCOPED_TRACE(error ? "error" : "warning");
        // The records of the warning round would otherwise be compared with those of the error
        // round.
        m_written.clear();
        auto const type = error ? LogbookEntryType::error : LogbookEntryType::warning;
        CheckRepetition repetition = checker(2);
        // Called directly instead of through fail(), to see that the suffix also reaches the
        // caller's string.
        std::string text = "temp high";
        EXPECT_FALSE(repetition.onNextResult(false, text, error));
        EXPECT_EQ(text, "temp high counter=1");
        EXPECT_FALSE(fail(repetition, error));
        // Count 3 exceeds the limit of 2 and escalates. Count 4 answers false again, so a lasting
        // fault is escalated once.
        EXPECT_TRUE(fail(repetition, error));
        EXPECT_FALSE(fail(repetition, error));
        // The escalating failure has no record here: the counter only answers true and leaves the
        // writing to its caller.
        EXPECT_EQ(m_written, (std::vector<Written>{{type, 0, "temp high counter=1"}, {type, 0, "temp high counter=2"}}));
        EXPECT_EQ(repetition.count(), 4u);
    }
}

TEST_F(CheckRepetitionTest, APassResetsTheCountOnlyBeforeTheEscalation)
{
    CheckRepetition repetition = checker(2);
    EXPECT_FALSE(fail(repetition));
    // The count is 1, still within the limit, so this pass sets it back to 0 and the next failure
    // starts at counter=1.
    EXPECT_FALSE(pass(repetition));
    EXPECT_FALSE(fail(repetition));
    EXPECT_EQ(m_written.back().text, "temp high counter=1");

    EXPECT_FALSE(fail(repetition));
    EXPECT_TRUE(fail(repetition));
    // Now the count is 3 and past the limit, so the pass leaves it alone. The next failure becomes
    // the fourth and stays silent.
    EXPECT_FALSE(pass(repetition));
    EXPECT_EQ(repetition.count(), 3u);
    EXPECT_FALSE(fail(repetition)) << "no second escalation after a pass";
    EXPECT_EQ(repetition.count(), 4u);
    // The records are counter=1 from before the first pass, then counter=1 and counter=2 from
    // after it.
    EXPECT_EQ(m_written.size(), 3u);
}

TEST_F(CheckRepetitionTest, ResetRearmsTheEntriesAndTheEscalation)
{
    // With a limit of 1 the cycle is short: one record, one escalation, then silence. After
    // reset() it runs again in full.
    CheckRepetition repetition = checker(1);
    EXPECT_FALSE(fail(repetition));
    EXPECT_TRUE(fail(repetition));
    EXPECT_FALSE(fail(repetition));
    repetition.reset();
    EXPECT_EQ(repetition.count(), 0u);
    EXPECT_FALSE(fail(repetition));
    EXPECT_TRUE(fail(repetition));
    EXPECT_EQ(m_written, (std::vector<Written>{{LogbookEntryType::warning, 0, "temp high counter=1"},
                                               {LogbookEntryType::warning, 0, "temp high counter=1"}}));
}

TEST_F(CheckRepetitionTest, LimitZeroEscalatesAtTheFirstFailureWithoutAnEntry)
{
    CheckRepetition repetition = checker(0);
    // The first failure makes the count 1, which already exceeds 0, so no failure is left to be
    // recorded.
    EXPECT_TRUE(fail(repetition, true));
    EXPECT_FALSE(fail(repetition, true));
    EXPECT_TRUE(m_written.empty());
}

TEST_F(CheckRepetitionTest, BeyondTheEscalationLogsOnlyOnceAMinuteAtErrorAndAlwaysAtDebug)
{
    ManualTime time;
    CheckRepetition repetition = checker(0);
    // Uses up the escalation at count 1 before the log is collected, so the lines below begin at
    // counter=2.
    EXPECT_TRUE(fail(repetition, true));
    time.openMinuteGates();
    LogLines logs;
    EXPECT_FALSE(fail(repetition, true));
    // Count 3 meets a closed gate and shows up at debug only, as does the warning at count 4.
    // Reopening the gate lets count 5 through at error.
    EXPECT_FALSE(fail(repetition, true));
    EXPECT_FALSE(fail(repetition, false)) << "a warning never reaches the gate";
    time.openMinuteGates();
    EXPECT_FALSE(fail(repetition, true));
    EXPECT_EQ(logs.texts("error"),
              (std::vector<std::string>{"(1min) onNextResult temp high counter=2", "(1min) onNextResult temp high counter=5"}));
    EXPECT_EQ(logs.texts("debug"), (std::vector<std::string>{
                                       "src/helper/CheckRepetition:onNextResult temp high counter=2",
                                       "src/helper/CheckRepetition:onNextResult temp high counter=3",
                                       "src/helper/CheckRepetition:onNextResult temp high counter=4",
                                       "src/helper/CheckRepetition:onNextResult temp high counter=5",
                                   }));
}

TEST_F(CheckRepetitionTest, LogWritesThroughTheFunctionWithADebugLine)
{
    LogLines logs;
    CheckRepetition const repetition = checker(3);
    // Bypasses the counting: the text is passed on without a suffix, and a const object is enough.
    repetition.log(lgb::code::EService(), "fan stuck");
    EXPECT_EQ(m_written, (std::vector<Written>{{LogbookEntryType::error, 0, "fan stuck"}}));
    EXPECT_EQ(logs.texts("debug"), (std::vector<std::string>{"src/helper/CheckRepetition:log E fan stuck"}));
}

TEST(CheckRepetition, RefusesAnEmptyLogFunction)
{
    // A try block instead of EXPECT_THROW, so that the message can be compared too. The refusal
    // comes at construction, not at the first failure.
    try {
        CheckRepetition repetition(2, {});
        FAIL() << "constructed without a log function";
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "CheckRepetition null log");
    }
}

} // namespace
} // namespace businesslogic::vtx::test
