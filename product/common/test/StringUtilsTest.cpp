/*
 * Checks the text helpers of `businesslogic::vtx`: fixed words for flags, composed texts, number
 * formats, trimming and the parsing of numbers. Most tests are tables: a row holds an input or a
 * finished result beside the expected text, and a loop compares them under a trace that identifies
 * the row. The parsing tests also look at what a failed call leaves behind, meaning the output
 * variable, the log record, the error callback and the exception. Tests that read the log use a
 * `LoggingFixture` and reset it between calls, so that each check sees the output of its own call.
 */
#include "businesslogic/vtx/StringUtils.h"

#include <climits>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LogRecords.h"
#include "tarvel/system/test/LoggingFixture.h"

using namespace businesslogic::vtx;
using businesslogic::vtx::test::recordWith;

namespace {

// Plain substring search without patterns, so brackets and dots in a log text stand for
// themselves. An empty `part` is found in every text.
bool contains(std::string const& text, std::string const& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(FlagTexts, NameEachStateWithItsFixedWords)
{
    struct Row
    {
        char const* name;
        // `std::function` lets plain functions and a lambda share one column. `String::ToString`
        // needs the lambda because it is overloaded, and its bare name would not tell which
        // overload is meant.
        std::function<std::string(bool)> text;
        char const* whenTrue;
        char const* whenFalse;
    };
    std::vector<Row> const rows{
        {"yesNoStr", yesNoStr, "yes", "no"},
        {"onOffStr", onOffStr, "on", "off"},
        {"openClosedStr", openClosedStr, "open", "closed"},
        {"lowHighStr", lowHighStr, "low", "high"},
        {"okNotOkStr", okNotOkStr, "ok", "not ok"},
        {"errorNoErrorStr", errorNoErrorStr, "error", "no error"},
        {"String::ToString", [](bool v) { return String::ToString(v); }, "true", "false"},
        {"valueAndOkNotOkStr", valueAndOkNotOkStr, "true(ok)", "false(not ok)"},
        {"valueAndErrorNoErrorStr", valueAndErrorNoErrorStr, "true(error)", "false(no error)"},
    };
    for (auto const& row : rows) {
        // All rows fail on the same two lines, so the trace is what tells which function gave the
        // wrong word.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.text(true), row.whenTrue);
        EXPECT_EQ(row.text(false), row.whenFalse);
    }
}

TEST(ComposedTexts, JoinValuesNamesAndNumbersWithoutBlanks)
{
    struct Row
    {
        // Filled while the table is built, so every helper has already run before the first
        // comparison. An exception from one of them ends the test without any row being compared.
        std::string actual;
        std::string expected;
    };
    // `unquote` strips only a pair: a lone quote is both first and last character, yet stays. Null
    // pointers turn into the bare word null, which differs from the quoted empty text. The
    // decimals of `toStringFixed` apply to floating-point values only: with three of them 1.23456
    // gives 1.235, while 50 stays 50. `milliSecondsStr` rounds to whole milliseconds, so 249.6
    // gives 250ms.
    std::vector<Row> const rows{
        {textAndSupplement("25.0", "dBm"), "25.0(dBm)"},
        {textAndSupplement("", ""), "()"},
        {valueAndName<bool, 3>(true, "ok"), "true(ok)"},
        {valueAndName<double, 2>(1.5, "V"), "1.50(V)"},
        {dottedNumber(0), ".0"},
        {dottedNumber(3), ".3"},
        {dottedNumbers(2, 10), ".2.10"},
        {quote(nullptr), "null"},
        {quote(""), "\"\""},
        {quote("RF on"), "\"RF on\""},
        {unquote(std::string("\"")), "\""},
        {unquote(std::string("\"\"")), ""},
        {unquote(std::string("\"abc\"")), "abc"},
        {unquote(std::string("\"abc")), "\"abc"},
        {unquote(std::string("abc\"")), "abc\""},
        {unquote(static_cast<char const*>(nullptr)), "null"},
        {unquote("\"x\""), "x"},
        {toStringFixed<unsigned int, 3, true>(50), "50"},
        {toStringFixed<double, 3, true>(1.23456), "1.235"},
        {toStringFixed<bool, 3, true>(false), "false"},
        {wattStr(50), "50W"},
        {wattStr(0), "0W"},
        {kHzStr(100), "100kHz"},
        {createStr(' ', 5u, " items "), " 5 items "},
        {createStr('<', std::string("x"), '>'), "<x>"},
        {createStr(true, 1.5, "-", 7), "true1.5-7"},
        {createStr(), ""},
        {milliSecondsStr(0u), "0ms"},
        {milliSecondsStr(250u), "250ms"},
        {milliSecondsStr(249.6), "250ms"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(rows[i].actual, rows[i].expected);
    }
}

TEST(StringFunctions, CompareMapEnvelopReplaceAndJoin)
{
    // An empty suffix ends every text, even an empty one. A suffix longer than the text must give
    // false: for "bc" and "abc" an unchecked start position of 2 - 3 would wrap around.
    EXPECT_TRUE(String::EndsWith("status.json", ".json"));
    EXPECT_TRUE(String::EndsWith("abc", ""));
    EXPECT_TRUE(String::EndsWith("", ""));
    EXPECT_TRUE(String::EndsWith("abc", "abc"));
    EXPECT_FALSE(String::EndsWith("bc", "abc"));
    EXPECT_FALSE(String::EndsWith("abc", "ab"));

    // Only ASCII letters change case. In Latin-1 the bytes 0xC4 and 0xE4 are the upper and lower
    // case of one letter, so a mapping that knew that character set would alter them.
    EXPECT_EQ(String::ToLower("RF-Path 1\xC4"), "rf-path 1\xC4");
    EXPECT_EQ(String::ToUpper("rf-path 1\xE4"), "RF-PATH 1\xE4");

    // With the last argument true the text comes back without the envelope.
    EXPECT_EQ(String::Envelop("text", "'", false), "'text'");
    EXPECT_EQ(String::Envelop("text", "'", true), "text");

    // The search goes on behind the inserted text: three "a" become six, whereas searching the
    // replacement again would never end. An empty search text would match at every position and
    // therefore changes nothing.
    EXPECT_EQ(String::Replace("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(String::Replace("a.b.c", ".", "::"), "a::b::c");
    EXPECT_EQ(String::Replace("abcb", "b", ""), "ac");
    EXPECT_EQ(String::Replace("abc", "", "x"), "abc");
    EXPECT_EQ(String::Replace("abc", "x", "y"), "abc");

    // Separators stand between elements only, and an empty element keeps its place, which gives
    // two separators in a row.
    EXPECT_EQ(String::Join({}, ", "), "");
    EXPECT_EQ(String::Join({"a"}, ", "), "a");
    EXPECT_EQ(String::Join({"a", "", "c"}, ", "), "a, , c");
}

TEST(NumberFormats, PadAfterTheSignAndWidenForDecimals)
{
    struct Row
    {
        std::string actual;
        std::string expected;
    };
    // For a double the arguments are value, decimals, integer digits and fill. The width is a
    // minimum that counts neither the sign nor the decimals: -1.5 with 2 and 3 pads the 1 to 001
    // and gives -001.50, while 1234.5 with width 2 is not cut. INT_MIN, which has no positive int
    // counterpart, comes back unpadded even at width 15. `ToHex` counts digits without the prefix,
    // so 255 at width 4 gives 0x00ff.
    std::vector<Row> const rows{
        {String::ToString(-1.5, 2, 3, '0'), "-001.50"},
        {String::ToString(3.14159, 2, 3, ' '), "  3.14"},
        {String::ToString(2.6, 0, 0, ' '), "3"},
        {String::ToString(2.6, 0, 3, '0'), "003"},
        {String::ToString(1234.5, 1, 2, '0'), "1234.5"},
        {String::ToString(-5, 3, '0'), "-005"},
        {String::ToString(42, 5, ' '), "   42"},
        {String::ToString(0, 0, ' '), "0"},
        {String::ToString(INT_MIN, 3, '0'), "-2147483648"},
        {String::ToString(INT_MIN, 15, '0'), "-2147483648"},
        {String::ToString(INT_MAX, 0, ' '), "2147483647"},
        {String::ToHex(255, 4, true, '0'), "0x00ff"},
        {String::ToHex(10, 0, false, ' '), "a"},
        {String::ToHex(0xDEADBEEF, 0, true, '0'), "0xdeadbeef"},
        {String::ToHex(1, 3, false, ' '), "  1"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(rows[i].actual, rows[i].expected);
    }
}

TEST(ToInt, ReadsLeadingDigitsAndIgnoresTheRest)
{
    // Leading blanks are skipped and reading stops at the first character that is not a digit,
    // unlike `stringToBinary`, which answers false when text is left over.
    EXPECT_EQ(String::ToInt("12abc"), 12);
    EXPECT_EQ(String::ToInt("  -7 V"), -7);
    EXPECT_EQ(String::ToInt("2147483647"), INT_MAX);
}

TEST(ToInt, LogsReportsAndFallsBackOnFailure)
{
    tarvel::system::test::LoggingFixture log;
    // Never cleared in this test, so the last check expects the texts of both calls that passed
    // the callback.
    std::vector<std::string> reported;
    auto const onError = [&reported](std::string const& text) { reported.push_back(text); };

    // The callback receives the text that could not be converted, not the log message. The empty
    // context adds no prefix to the record.
    EXPECT_EQ(String::ToInt("abc", 5, "", false, onError, false), 5);
    EXPECT_TRUE(contains(log.output(),
                         "libKxVTxCommon: Exception occurred during converting string (abc) to integer value\n"));
    EXPECT_EQ(reported, std::vector<std::string>{"abc"});

    log.reset();
    // Without callback and flags the failure is still logged, now with the context in front of the
    // message.
    EXPECT_EQ(String::ToInt("", -1, "fan speed"), -1);
    std::string const record = recordWith(log.output(), "fan speed");
    EXPECT_TRUE(record.ends_with(
        "libKxVTxCommon: fan speed: Exception occurred during converting string () to integer value"))
        << record;
    EXPECT_TRUE(contains(record, "[error  ]")) << record;

    log.reset();
    // The number is above INT_MAX, so this is a range failure and not a syntax failure, but the
    // fallback is the same. The fourth argument silences the log only; the callback still runs.
    EXPECT_EQ(String::ToInt("99999999999", 3, "ctx", true, onError), 3);
    EXPECT_EQ(log.output(), "");
    EXPECT_EQ(reported, (std::vector<std::string>{"abc", "99999999999"}));
}

TEST(ToInt, RethrowsTheConversionsExceptionWhenAsked)
{
    tarvel::system::test::LoggingFixture log;
    bool called = false;
    try {
        String::ToInt("x", 0, "", true, [&called](std::string const&) { called = true; }, true);
        // Leaves the test at once, so a call that returns normally cannot pass unnoticed.
        FAIL() << "no exception";
    } catch (std::invalid_argument const& e) {
        // The text is the one libstdc++ gives its exception, which shows that the original
        // exception arrives and not a new one.
        EXPECT_STREQ(e.what(), "stoi");
    }
    // The callback has to run before the exception leaves `ToInt`, and it does so although the log
    // is silenced.
    EXPECT_TRUE(called);
    try {
        // An empty callback is accepted, and the failure is logged even though the exception is
        // passed on.
        String::ToInt("99999999999", 0, "", false, {}, true);
        FAIL() << "no exception";
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "stoi");
    }
    EXPECT_TRUE(contains(log.output(), "converting string (99999999999) to integer value"));
}

TEST(Trim, MatchesTheWholeTextOrLeavesItUnchanged)
{
    using Trimmer = std::string (*)(std::string const&, std::string const&);
    struct Row
    {
        char const* name;
        Trimmer trim;
        // A `std::string` and not a `char const*`, because one row holds a zero byte inside its
        // text.
        std::string text;
        std::string pattern;
        std::string expected;
    };
    // An empty pattern stands for white space. `TrimEnd` needs a non-blank before the part it
    // removes, so a blank text stays as it is, and "abc ;" keeps its ";" because a blank precedes
    // it. `TrimEndS` also takes the blanks before the pattern and gives "abc".
    std::vector<Row> const rows{
        {"Trim", String::Trim, "  abc  ", "", "abc"},
        {"Trim", String::Trim, "\tabc def\t ", "", "abc def"},
        {"Trim", String::Trim, "   ", "", ""},
        {"Trim", String::Trim, "", "", ""},
        {"TrimEnd", String::TrimEnd, "   ", "", "   "},
        {"TrimBegin", String::TrimBegin, "   ", "", ""},
        {"TrimBegin", String::TrimBegin, "  abc ", "", "abc "},
        {"TrimEnd", String::TrimEnd, "  abc ", "", "  abc"},
        {"TrimEnd", String::TrimEnd, "abc", ";", "abc"},
        {"TrimEnd", String::TrimEnd, "abc;", ";", "abc"},
        {"TrimEnd", String::TrimEnd, "abc ;", ";", "abc ;"},
        {"TrimEndS", String::TrimEndS, "abc ;", ";", "abc"},
        {"TrimEndS", String::TrimEndS, "abc  ", "", "abc"},
        {"TrimBegin", String::TrimBegin, "xxabc", "x*", "abc"},
        // The greedy ".*\S" keeps trailing non-blanks that an optional pattern
        // would match; only the leading run goes.
        {"Trim", String::Trim, "--abc--", "-*", "abc--"},
        // "." matches no line terminator: a line feed in the body leaves it all.
        {"TrimBegin", String::TrimBegin, "  ab\ncd", "", "  ab\ncd"},
        {"Trim", String::Trim, "  ab\ncd  ", "", "  ab\ncd  "},
        {"TrimEnd", String::TrimEnd, "ab\rcd ", "", "ab\rcd "},
        // A trailing line break is white space and goes.
        {"TrimEnd", String::TrimEnd, "abc\r\n", "", "abc"},
        // Only the text up to the first zero byte is matched.
        {"Trim", String::Trim, std::string("ab \0cd", 6), "", "ab"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " '" + row.text + "' pattern '" + row.pattern + "'");
        EXPECT_EQ(row.trim(row.text, row.pattern), row.expected);
    }
}

TEST(Trim, RefusesAnInvalidPattern)
{
    // The unclosed parenthesis fails when the regular expression is built, and the error reaches
    // the caller.
    EXPECT_THROW(String::Trim("abc", "("), std::regex_error);
}

namespace {

// Runs one parse from a sentinel value, so that "untouched" can be seen.
template <typename T>
struct ParseRow
{
    std::string text;
    int base;
    bool ok;
    T value; // expected afterwards; the sentinel when untouched
};

// Callers name `T` explicitly: a sentinel of 5 alone would deduce int, also for the 64-bit tables.
template <typename T>
void checkParses(std::vector<ParseRow<T>> const& rows, T sentinel)
{
    for (auto const& row : rows) {
        SCOPED_TRACE("'" + row.text + "' base " + std::to_string(row.base));
        // Set anew for each row, since a value left by the previous row could hide a missing or an
        // unwanted write.
        T value = sentinel;
        EXPECT_EQ(stringToBinary(row.text, value, row.base), row.ok);
        // Compared after failures too. Leftover text gives false but still writes the number read
        // so far, whereas text without a number or out of range writes nothing.
        EXPECT_EQ(value, row.value);
    }
}

} // namespace

TEST(StringToBinary, UnsignedIntNeedsTheWholeTextAndWrapsAMinus)
{
    unsigned int const untouched = 777;
    // A minus wraps modulo 2^32, so "-4294967295" gives 1, but the digits behind it must still fit
    // 32 bits. Base 0 lets the prefix decide, which makes "017" octal 15. In base 10 "0x1F" stops
    // at the x and leaves the 0 already read.
    checkParses<unsigned int>(
        {
            {"12", 10, true, 12},
            {" 12", 10, true, 12},
            {"12 ", 10, false, 12},
            {"x", 10, false, untouched},
            {"", 10, false, untouched},
            {"0x1F", 16, true, 31},
            {"1F", 16, true, 31},
            {"0x1F", 0, true, 31},
            {"017", 0, true, 15},
            {"0x1F", 10, false, 0},
            {"-1", 10, true, 4294967295U},
            {"-4294967295", 10, true, 1},
            {"4294967295", 10, true, 4294967295U},
            {"4294967296", 10, false, untouched},
            {"-4294967296", 10, false, untouched},
        },
        untouched);
}

TEST(StringToBinary, SignedIntegersKeepToTheirRange)
{
    // The limits themselves parse; one step beyond either of them leaves the sentinel 5.
    checkParses<int>(
        {
            {"-12", 10, true, -12},
            {"+12", 10, true, 12},
            {"12abc", 10, false, 12},
            {"-2147483648", 10, true, INT_MIN},
            {"2147483647", 10, true, INT_MAX},
            {"2147483648", 10, false, 5},
            {"-2147483649", 10, false, 5},
            {"-0x10", 16, true, -16},
        },
        5);
    checkParses<long long>(
        {
            {"-9223372036854775808", 10, true, LLONG_MIN},
            {"9223372036854775808", 10, false, 5},
            {"7 ", 10, false, 7},
        },
        5);
    checkParses<unsigned long long>(
        {
            {"-1", 10, true, ULLONG_MAX},
            {"18446744073709551615", 10, true, ULLONG_MAX},
            {"18446744073709551616", 10, false, 5},
            {"ff", 16, true, 255},
        },
        5);
}

TEST(StringToBinary, BoolTakesOnlyZeroAndOne)
{
    // The number decides and not its spelling, so "01" counts as 1. Since the sentinel is true,
    // "0" is the row whose value proves a write.
    checkParses<bool>(
        {
            {"1", 10, true, true},
            {"0", 10, true, false},
            {"01", 10, true, true},
            {"2", 10, false, true},
            {"-1", 10, false, true},
            {"true", 10, false, true},
            {"1 ", 10, false, true},
        },
        true);
}

TEST(StringToBinary, DoubleTakesFiniteNormalNumbersOnly)
{
    struct Row
    {
        std::string text;
        bool ok;
    };
    // `std::stod` itself accepts "inf" and "nan", so refusing them takes a check of its own. 1e400
    // is too large for a double, and 1e-310 lies below the smallest normal one, about 2.2e-308.
    std::vector<Row> const rows{
        {" 2.5", true},   {"0", true},       {"-1e300", true}, {"2.5x", false},
        {"1e400", false}, {"inf", false},    {"nan", false},   {"1e-310", false},
        {"", false},      {"abc", false},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        double value = 0;
        EXPECT_EQ(stringToBinary(row.text, value), row.ok);
    }
    double value = 0;
    EXPECT_TRUE(stringToBinary(" 2.5", value));
    EXPECT_EQ(value, 2.5);
    // Cleared so that the 2.5 expected next can only come from the failing call.
    value = 0;
    EXPECT_FALSE(stringToBinary("2.5x", value));
    EXPECT_EQ(value, 2.5);
}

TEST(StringToBinary, LogsWhyAParseAnsweredFalse)
{
    tarvel::system::test::LoggingFixture log;
    unsigned int value = 0;
    stringToBinary("12 ", value);
    std::string const record = recordWith(log.output(), "Size from string");
    // The sizes are the text length and the count of characters consumed: "12 " has 3, and the
    // parse stopped after 2.
    EXPECT_TRUE(record.ends_with(
        "libKxVTxCommon: Size from string and output does not fit! size of '12 ' 3 != hex size 2"))
        << record;
    EXPECT_TRUE(contains(record, "[debug  ]")) << record;
    log.reset();
    stringToBinary("x", value);
    EXPECT_TRUE(contains(log.output(), "libKxVTxCommon: Got exception from StringToInteger stoul\n"));
    log.reset();
    double number = 0;
    stringToBinary("1e400", number);
    EXPECT_TRUE(contains(log.output(), "libKxVTxCommon: Got exception from stringToBinary stod\n"));
}

TEST(StringToInteger, WritesTheValueAndChecksTheWholeText)
{
    // `std::stol` is overloaded for narrow and wide strings, so its name alone could not be passed
    // as the conversion; the lambda picks one.
    auto const stol = [](std::string const& text, std::size_t* consumed, int base) {
        return std::stol(text, consumed, base);
    };
    long value = 0;
    EXPECT_TRUE(StringToInteger<long>("0x7f", value, 0, stol));
    EXPECT_EQ(value, 127);
    EXPECT_FALSE(StringToInteger<long>("8 V", value, 10, stol));
    EXPECT_EQ(value, 8);
    EXPECT_FALSE(StringToInteger<long>("V", value, 10, stol));
    // Still the 8 of the call before: without any digit the conversion throws and the value is not
    // written.
    EXPECT_EQ(value, 8);
    EXPECT_TRUE(checkSizes("abc", 3));
    EXPECT_FALSE(checkSizes("abc", 2));
}
