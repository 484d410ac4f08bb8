// Range checks: single checks and their texts, checks counted in a row and
// time-limited checks written to a board's logbook.

#include "unit/hw/CheckRange.h"

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kit/RecordingLogbook.h"
#include "lgb/Params.h"
#include "lgb/code/Codes.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using hw::CheckResult;
using tarvel::vop::vtx::enums::LogbookEntryType;

// Exercises the range checks through their free functions and compares complete results, logbook
// entries and log lines with literal expectations. Readings enter through the getter stored in a
// check, and logbook output ends in a RecordingLogbook, from which written() extracts the compared
// fields. RepetitionTest adds a failure counter that outlives the single call, so its tests are
// sequences in which the order of calls and resets matters. TimeLimitedTest builds on that fixture
// for the board address and recorder, and adds a manual clock that both the readings and the
// checker's pauses use.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Passed by address wherever a check takes a formatter. One decimal is enough to tell the test
// values from their limits, as in 5.6 against 5.5, and a NaN comes out as "nanV".
std::string volts(double value)
{
    return voltStr<double, 1>(value);
}

/// A logbook entry as the checks write it: type, code number, description
/// and parameter text.
struct Written
{
    LogbookEntryType type;
    std::uint64_t code;
    std::string description;
    // In the entries expected here, service entries (code 0) keep their text in the description
    // and leave this empty, while coded entries do the reverse.
    std::string params;

    // Lets whole vectors be compared, so an extra, absent or reordered entry fails a test as much
    // as a wrong text does.
    bool operator==(Written const&) const = default;
};

// Keeps the recorded order and drops what else an entry holds, so a difference outside these four
// fields goes unnoticed.
std::vector<Written> written(RecordingLogbook const& logbook)
{
    std::vector<Written> result;
    for (lgb::Entry const& entry : logbook.entries()) {
        result.push_back({entry.type, entry.code, entry.description, entry.details.params});
    }
    return result;
}

// The NaN rows depend on the order of the comparisons. A NaN limit is skipped while the other
// limit is set, but with both NaN the maximum is still compared and fails, even for 5.0. A NaN
// reading fails at the maximum too, so it is never taken for a pass.
TEST(CheckRange, ComparesWithTheMaximumFirstAndIncludesTheLimits)
{
    struct Row
    {
        char const* what;
        double min;
        double max;
        double value;
        // A default result means the check passed. Otherwise it holds the failure text and a flag
        // that is true below the minimum and false above the maximum.
        CheckResult expected;
    };
    std::vector<Row> const rows{
        {"at the minimum", 4.5, 5.5, 4.5, {}},
        {"at the maximum", 4.5, 5.5, 5.5, {}},
        {"above", 4.5, 5.5, 5.6, {"5V=5.6V is > max(5.5V)", false}},
        {"below", 4.5, 5.5, 4.4, {"5V=4.4V is < min(4.5V)", true}},
        {"only a maximum, low value", nan, 5.5, -100.0, {}},
        {"only a maximum, high value", nan, 5.5, 5.6, {"5V=5.6V is > max(5.5V)", false}},
        {"only a minimum, high value", 4.5, nan, 100.0, {}},
        {"only a minimum, low value", 4.5, nan, 4.4, {"5V=4.4V is < min(4.5V)", true}},
        {"no limits", nan, nan, 5.0, {"5V=5.0V is > max(nanV)", false}},
        {"no limits, low value", nan, nan, -5.0, {"5V=-5.0V is > max(nanV)", false}},
        {"a NaN value", 4.5, 5.5, nan, {"5V=nanV is > max(5.5V)", false}},
    };
    for (Row const& row : rows) {
        // Names the row in a failure message, since EXPECT_EQ lets the loop go on and its line
        // number is the same for all rows.
        SCOPED_TRACE(row.what);
        EXPECT_EQ(hw::checkDouble(hw::Range{"5V", row.min, row.max}, row.value, &volts), row.expected);
    }
}

TEST(CheckRange, FailureTextsNameTheValueAndTheLimits)
{
    EXPECT_EQ(checkMaxStr<double>(5.8, "5V", 5.5, &volts), "5V=5.8V is > max(5.5V)");
    EXPECT_EQ(checkMinStr<double>(4.4, "5V", 4.5, &volts), "5V=4.4V is < min(4.5V)");
    EXPECT_EQ(checkRangeStr<double>(18.5, "vddNt0", {20.0, 24.0}, &volts), "vddNt0=18.5V out of range(20.0V..24.0V)");
    // The limits are sorted before use: {24.0, 20.0} still prints as 20.0V..24.0V, and 24.5 is
    // outside by the upper one.
    EXPECT_EQ(checkRangeStr<double>(24.5, "vddNt0", {24.0, 20.0}, &volts), "vddNt0=24.5V out of range(20.0V..24.0V)")
        << "the limits in either order";
    // Both ends belong to the range, and an empty text means there is nothing to report.
    EXPECT_EQ(checkRangeStr<double>(20.0, "vddNt0", {24.0, 20.0}, &volts), "");
    EXPECT_EQ(checkRangeStr<double>(24.0, "vddNt0", {20.0, 24.0}, &volts), "");
    EXPECT_EQ(checkRangeStr<double>(nan, "vddNt0", {20.0, 24.0}, &volts), "") << "a NaN value is not outside";
    // Unlike the range text above, the maximum text does report a NaN. The two functions are
    // therefore not interchangeable for a reading that may be NaN.
    EXPECT_EQ(checkMaxStr<double>(nan, "5V", 5.5, &volts), "5V=nanV is > max(5.5V)");
    // An empty formatter falls back to six decimals without a unit, the form std::to_string gives
    // a double.
    EXPECT_EQ(checkMaxStr<double>(5.8, "5V", 5.5, {}), "5V=5.800000 is > max(5.500000)") << "no formatter";
    EXPECT_EQ(checkRangeStr<double>(1.0, "x", {2.0, 3.0}, {}), "x=1.000000 out of range(2.000000..3.000000)");
}

TEST(CheckRange, AMissingValueIsNamedOrOnlyLoggedOnceAMinute)
{
    ManualTime time;
    time.openMinuteGates();
    LogLines logs;
    // The getter returns an empty optional, so neither limit is compared and neither code matters
    // to the answers below.
    hw::ToCheckRange const check{{{"5V", 4.5, 5.5}, lgb::code::W250(), lgb::code::E73()}, [] {
                                     return std::optional<double>();
                                 }};

    // With the last argument false the missing reading is a failure for the caller to handle: it
    // gets the text, and nothing is logged.
    EXPECT_EQ(hw::checkDouble(check, &volts, false), (CheckResult{"5V not available", false}));
    EXPECT_TRUE(logs.texts().empty());

    // With true the same missing reading counts as a pass and leaves its trace in the log instead.
    EXPECT_EQ(hw::checkDouble(check, &volts, true), CheckResult{});
    EXPECT_EQ(hw::checkDouble(check, &volts, true), CheckResult{});
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"(1min) checkDouble 5V not available"}));
    // The line with the source path is not gated: it appears for both calls, while the "(1min)"
    // error line above appears once.
    EXPECT_EQ(logs.count("src/unit/hw/CheckRange:checkDouble 5V not available"), 2u);

    time.openMinuteGates();
    EXPECT_EQ(hw::checkDouble(check, &volts, true), CheckResult{});
    // Reopening the gate lets one more error line through, which makes two over three logged
    // calls.
    EXPECT_EQ(logs.texts("error").size(), 2u);
}

// The threads make 8 * 200 = 1600 calls on one shared check. Testing the gate and closing it must
// act as one step, otherwise two threads could both find it open and write the line twice.
TEST(CheckRange, AMissingValueCheckedOnEightThreadsAtOnceGivesOneGatedLine)
{
    ManualTime time;
    time.openMinuteGates();
    LogLines logs;
    hw::ToCheckRange const check{{{"12V", 11.0, 13.0}, lgb::code::W250(), lgb::code::E73()}, [] {
                                     return std::optional<double>();
                                 }};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&check] {
            for (int i = 0; i < 200; ++i) {
                hw::checkDouble(check, &volts, true);
            }
        });
    }
    // Every thread has to finish before the log is read, and destroying a thread that is still
    // joinable would end the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"(1min) checkDouble 12V not available"}));
}

/// A board at 0.3 with one counted check of the 5V rail.
class RepetitionTest : public ::testing::Test
{
protected:
    // The getter captures the fixture, so a later change of m_value reaches a check built earlier.
    // Checks made here count into the same m_repetition, and none may outlive the fixture.
    hw::ToCheckRangeRepetition check(lgb::code::Code const& codeMin, lgb::code::Code const& codeMax)
    {
        return {{{{"5V", 4.5, 5.5}, codeMin, codeMax}, [this] { return m_value; }}, m_repetition};
    }

    // Builds the expected parameter text with the production helper. Bus 0 and module 3 must stay
    // equal to m_address, or no coded entry would match.
    std::string service(char const* text) const
    {
        return lgb::params::createBusModuleAndService(0, 3, text);
    }

    // The declaration order matters here: the logbook is constructed from the address and the
    // recorder, and the counter's callback writes to the logbook.
    hw::BusModule m_address{0, 3};
    RecordingLogbook m_recorder;
    HwLogbook m_logbook{m_address, m_recorder.functions()};
    // With a limit of 2, failures one and two become service entries through this callback, and
    // the third is reported with the check's own code.
    helper::CheckRepetition m_repetition{
        2, [this](lgb::code::ServiceCode const& code, std::string const& text) { m_logbook.writeService(code, text); }};
    // Above the 5.5 maximum, so a test starts with a failing rail unless it sets another value.
    std::optional<double> m_value = 5.8;
};

TEST_F(RepetitionTest, TwoFailuresWriteServiceEntriesAndTheThirdTheCodeWhoseTypeGivesTheAnswer)
{
    struct Row
    {
        char const* what;
        lgb::code::Code code;
        LogbookEntryType serviceType;
        // The answer to the third call only; the other failing calls answer true for either code.
        bool answer;
    };
    std::vector<Row> const rows{
        {"error code", lgb::code::E73(), LogbookEntryType::error, false},
        {"warning code", lgb::code::W250(), LogbookEntryType::warning, true},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        // Recorder and counter are shared by the rows. The first row ends at count 4, so without
        // the reset the second row would be past its report and write nothing.
        m_recorder.clear();
        m_repetition.reset();
        auto const rail = check(row.code, row.code);

        EXPECT_TRUE(hw::checkRepetition(rail, m_logbook, &volts));
        EXPECT_TRUE(hw::checkRepetition(rail, m_logbook, &volts));
        // Only the reporting call lets the code decide: an error code answers false, a warning
        // code true, although the rail is too high in both rows.
        EXPECT_EQ(hw::checkRepetition(rail, m_logbook, &volts), row.answer);
        EXPECT_TRUE(hw::checkRepetition(rail, m_logbook, &volts)) << "the fourth failure writes nothing";
        EXPECT_EQ(written(m_recorder),
                  (std::vector<Written>{
                      {row.serviceType, 0, "5V=5.8V is > max(5.5V) counter=1", ""},
                      {row.serviceType, 0, "5V=5.8V is > max(5.5V) counter=2", ""},
                      {row.code.type(), row.code.id(), "", service("5V=5.8V is > max(5.5V) counter=3")},
                  }));
    }
}

// This overload takes no logbook and returns the report instead. It stays at the default result
// until the third failure, 4.0 against a minimum of 4.5, and is back at it for the fourth.
TEST_F(RepetitionTest, AReportedLowValueCarriesTheMinimumCodeAndFlag)
{
    m_value = 4.0;
    auto const rail = check(lgb::code::E73(), lgb::code::W250());
    EXPECT_EQ(hw::checkRepetition(rail, &volts), CheckResult{});
    EXPECT_EQ(hw::checkRepetition(rail, &volts), CheckResult{});
    EXPECT_EQ(hw::checkRepetition(rail, &volts), (CheckResult{"5V=4.0V is < min(4.5V) counter=3", true}));
    EXPECT_EQ(hw::checkRepetition(rail, &volts), CheckResult{});
}

TEST_F(RepetitionTest, APassAfterTheReportKeepsTheCountUntilReset)
{
    auto const rail = check(lgb::code::W250(), lgb::code::E73());
    // Three failures against a limit of 2 use up the report before the value recovers.
    for (int i = 0; i < 3; ++i) {
        hw::checkRepetition(rail, m_logbook, &volts);
    }
    m_value = 5.0;
    EXPECT_TRUE(hw::checkRepetition(rail, m_logbook, &volts));
    // Before the report a pass would set the count back to 0. After it the count stays, so a value
    // swinging around its limit is not reported again.
    EXPECT_EQ(m_repetition.count(), 3u);
    m_value = 5.8;
    EXPECT_TRUE(hw::checkRepetition(rail, m_logbook, &volts));
    EXPECT_EQ(m_recorder.entries().size(), 3u) << "no new report after a pass";

    m_repetition.reset();
    m_recorder.clear();
    EXPECT_TRUE(hw::checkRepetition(rail, m_logbook, &volts));
    // Counting starts over at 1. The entry is an error because a value above the maximum takes the
    // type of the second code, E73.
    EXPECT_EQ(written(m_recorder),
              (std::vector<Written>{{LogbookEntryType::error, 0, "5V=5.8V is > max(5.5V) counter=1", ""}}));
}

TEST_F(RepetitionTest, AMissingValueCountsAsAPassWithOneRateLimitedLine)
{
    ManualTime time;
    time.openMinuteGates();
    LogLines logs;
    auto const rail = check(lgb::code::W250(), lgb::code::E73());
    EXPECT_TRUE(hw::checkRepetition(rail, m_logbook, &volts));
    // One failure has been counted by now. The missing reading then acts like a pass before the
    // report and sets the count to 0, leaving that first entry as the only one.
    m_value.reset();
    EXPECT_TRUE(hw::checkRepetition(rail, m_logbook, &volts));
    EXPECT_TRUE(hw::checkRepetition(rail, m_logbook, &volts));
    EXPECT_EQ(m_repetition.count(), 0u);
    EXPECT_EQ(m_recorder.entries().size(), 1u);
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"(1min) checkDouble 5V not available"}));
}

TEST_F(RepetitionTest, AListRunsEveryCheckAndAnswersFalseForAnyReportedError)
{
    // A limit of 0 reports the first failure at once, with counter=1. The checks below count into
    // this object, so it is declared ahead of them.
    helper::CheckRepetition other{0, [](lgb::code::ServiceCode const&, std::string const&) {}};
    // Captured by reference, so the change to 6.0 further down takes effect without rebuilding the
    // list.
    std::optional<double> high = 7.0;
    std::vector<hw::ToCheckRangeRepetition> const checks{
        {{{{"6V", 5.5, 6.5}, lgb::code::E73(), lgb::code::E73()}, [&high] { return high; }}, other},
        {{{{"5V", 4.5, 5.5}, lgb::code::W250(), lgb::code::W250()}, [] { return std::optional<double>(5.0); }},
         m_repetition},
    };
    LogLines logs;
    EXPECT_FALSE(hw::checkRepetition(checks, m_logbook, &volts));
    EXPECT_EQ(logs.count("src/unit/hw/CheckRange:checkRepetition error(s)"), 1u);
    high = 6.0;
    EXPECT_TRUE(hw::checkRepetition(checks, m_logbook, &volts)) << "counted beyond its report";
    EXPECT_EQ(logs.count("src/unit/hw/CheckRange:checkRepetition no error(s)"), 1u);
    EXPECT_EQ(written(m_recorder),
              (std::vector<Written>{{LogbookEntryType::error, 73, "", service("6V=7.0V is > max(6.5V) counter=1")}}));
}

/// Time-limited checks on the kit's stepped clock: the checker's pauses
/// advance it, so 200 ms pass in no real time.
class TimeLimitedTest : public RepetitionTest
{
protected:
    /// The value becomes 5.0 `after` the start, 5.8 before.
    std::function<std::optional<double>()> settlingAfter(std::chrono::milliseconds after)
    {
        // The moment is fixed when this is called, so a check should be built right before it is
        // run: an earlier check has already moved the clock on.
        auto const settled = m_time.now() + after;
        return [this, settled]() -> std::optional<double> { return m_time.now() >= settled ? 5.0 : 5.8; };
    }

    // Declared before the checker, which takes its sleep function from this clock.
    ManualTime m_time;
    helper::TimeoutChecker m_checker{m_time.sleepFunction(), helper::TimeoutChecker::DEFAULT_ADD_TIME};
};

TEST_F(TimeLimitedTest, AValueThatSettlesWithinTheTimeLimitPassesOneThatSettlesLaterIsWrittenWithCodeMin)
{
    auto const realStart = std::chrono::steady_clock::now();

    // Settles at 150 ms, inside the 200 ms limit: the early 5.8 readings are retried and leave no
    // entry.
    hw::ToCheckRange const early{{{"5V", 4.5, 5.5}, lgb::code::E73(), lgb::code::W250()}, settlingAfter(150ms)};
    EXPECT_TRUE(hw::checkDouble(m_time.now(), early, m_checker, m_logbook, &volts));
    EXPECT_TRUE(m_recorder.entries().empty());

    // Settles at 250 ms, after the limit has run out, so the last reading is still 5.8 and the
    // check fails.
    hw::ToCheckRange const late{{{"5V", 4.5, 5.5}, lgb::code::E73(), lgb::code::W250()}, settlingAfter(250ms)};
    EXPECT_FALSE(hw::checkDouble(m_time.now(), late, m_checker, m_logbook, &volts));
    EXPECT_EQ(written(m_recorder),
              (std::vector<Written>{{LogbookEntryType::error, 73, "", service("5V=5.8V is > max(5.5V)")}}))
        << "codeMin also for a value above the maximum";

    // The checker waits in equal slices, so the value is read again after each short pause and not
    // just once at the end.
    for (auto const sleep : m_time.sleeps()) {
        EXPECT_EQ(sleep, helper::TimeoutChecker::SLICE_TIME);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 2s) << "no real waiting";
}

TEST_F(TimeLimitedTest, AValueNeverAvailableIsWrittenAsNotAvailable)
{
    hw::ToCheckRange const missing{{{"5V", 4.5, 5.5}, lgb::code::W250(), lgb::code::E73()},
                                   [] { return std::optional<double>(); }};
    // A single timed check answers false for any failure, even under a warning code. The list
    // version further down answers by the code's type.
    EXPECT_FALSE(hw::checkDouble(m_time.now(), missing, m_checker, m_logbook, &volts))
        << "false whatever the code's type";
    EXPECT_EQ(written(m_recorder),
              (std::vector<Written>{{LogbookEntryType::warning, 250, "", service("5V not available")}}));
}

TEST_F(TimeLimitedTest, AListIsFalseOnlyForAFailedErrorCode)
{
    hw::ToCheckRange const warning{{{"5V", 4.5, 5.5}, lgb::code::W250(), lgb::code::E73()},
                                   [] { return std::optional<double>(6.0); }};
    hw::ToCheckRange const error{{{"6V", 5.5, 6.5}, lgb::code::E73(), lgb::code::W250()},
                                 [] { return std::optional<double>(7.0); }};
    LogLines logs;
    // The failed warning does not stop the list: both entries are written, in list order. The
    // false answer comes from E73 alone.
    EXPECT_FALSE(hw::checkDoubles(m_time.now(), {warning, error}, m_checker, m_logbook, &volts));
    EXPECT_EQ(written(m_recorder),
              (std::vector<Written>{{LogbookEntryType::warning, 250, "", service("5V=6.0V is > max(5.5V)")},
                                    {LogbookEntryType::error, 73, "", service("6V=7.0V is > max(6.5V)")}}));
    EXPECT_EQ(logs.count("src/unit/hw/CheckRange:checkDoubles error(s)"), 1u);

    m_recorder.clear();
    // The same warning still fails and is written, yet the list answers true because no error code
    // is involved.
    EXPECT_TRUE(hw::checkDoubles(m_time.now(), {warning}, m_checker, m_logbook, &volts));
    EXPECT_EQ(m_recorder.entries().size(), 1u);
    EXPECT_EQ(logs.count("src/unit/hw/CheckRange:checkDoubles no error(s)"), 1u);
}

} // namespace
} // namespace businesslogic::vtx::test
