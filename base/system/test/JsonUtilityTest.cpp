/*
 * Fixes how JSON values are written as text, how text is read back, and what happens to bytes that
 * are not UTF-8. Writing is strict and throws std::invalid_argument on such bytes, while reading
 * does not throw and gives null or whatever it could build. The exact written form is tested first
 * because the reading tests use toJsonString to show what was parsed. The byte check behind
 * well-formed text is also tested alone, by the offset of the first bad sequence.
 */
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tarvel/system/JsonUtility.h"
#include "tarvel/system/Utf8.h"

using tarvel::system::JsonUtility;

TEST(JsonUtility, WritesCompactSortedTextWithoutFinalLineFeed)
{
    Json::Value value(Json::objectValue);
    // The keys go in as b, a, c and must come out as a, b, c, so the text does not depend on the
    // order of insertion.
    value["b"] = 1;
    value["a"] = Json::Value(Json::arrayValue);
    value["a"].append("x y");
    value["a"].append(Json::Value());
    value["a"].append(true);
    value["c"] = Json::Value(Json::objectValue);

    struct Case
    {
        Json::Value value;
        std::string text;
    };
    const Case cases[] = {
        {value, R"({"a":["x y",null,true],"b":1,"c":{}})"},
        {Json::Value(), "null"},
        {Json::Value("say \"hi\"\n"), R"("say \"hi\"\n")"},
        {Json::Value(-7), "-7"},
        {Json::Value(Json::arrayValue), "[]"},
        // 17 significant digits: not the shortest text, but the same double.
        {Json::Value(0.1), "0.10000000000000001"},
        {Json::Value(23.3), "23.300000000000001"},
        {Json::Value(2.5), "2.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JsonUtility::toJsonString(c.value), c.text);
        EXPECT_EQ(JsonUtility::JsonValueToString(c.value), c.text);
    }
}

TEST(JsonUtility, DoublesSurviveTheRoundTripExactly)
{
    // Includes the ends of the range: 4.9e-324 is the smallest positive double and
    // 1.7976931348623157e308 the largest finite one.
    for (const double d : {0.1, 0.2, 0.3, 23.3, 1.0 / 3.0, -1e-300, 4.9e-324, 1.7976931348623157e308, 123456.789}) {
        SCOPED_TRACE(d);
        const auto text = JsonUtility::toJsonString(Json::Value(d));
        // Compared without a tolerance, so a difference in the last bit fails.
        EXPECT_EQ(JsonUtility::toJsonValue(text).asDouble(), d) << text;
    }
}

TEST(JsonUtility, ReadingIsLenientAndNeverFails)
{
    struct Case
    {
        std::string text;
        // The parsed value written out again, which lets results of any type be compared as text.
        std::string parsedAs;
    };
    const Case cases[] = {
        {"", "null"},
        {"not json", "null"},
        {"{", "{}"}, // what the reader had built when it stopped
        {"// a comment\n{\"a\": 1 /* another */}", R"({"a":1})"},
        {" [1, 2] ", "[1,2]"},
        {"5abc", "5"}, // the reader stops after the first value
        {"\"text\"", "\"text\""},
        {R"({"a": [1, 2, )", R"({"a":[1,2,null]})"},
    };
    // A comma promises another element, and its place is kept when the text ends there: "[1, 2, "
    // gives [1,2,null].
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Json::Value value;
        EXPECT_NO_THROW(value = JsonUtility::toJsonValue(c.text));
        EXPECT_EQ(JsonUtility::toJsonString(value), c.parsedAs);
        EXPECT_EQ(JsonUtility::toJsonString(JsonUtility::JsonStringToValue(c.text)), c.parsedAs);
    }
}

TEST(JsonUtility, DeepNestingGivesAValueInsteadOfAnException)
{
    // The reader has a nesting limit and throws beyond it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    Json::Value value;
    EXPECT_NO_THROW(value = JsonUtility::toJsonValue(deep));
    // The value is still an array and not null, although the text is nested far beyond the limit.
    EXPECT_TRUE(value.isArray());
}

TEST(Utf8, WellFormedTextIsToldFromEveryKindOfBadByte)
{
    struct Case
    {
        std::string text;
        std::size_t badAt; // text.size() when well-formed
    };
    // Offsets count bytes: "Grüße, 50 Ω" has 11 characters, three of them with two bytes, which
    // makes 14. A cut sequence is reported at its first byte, so "A\xd9_B" gives 1 and not the 2
    // of the underscore.
    const Case cases[] = {
        {"", 0},
        {"plain ASCII, long enough for the eight-byte steps", 49},
        {std::string("nul \0 inside", 12), 12},
        {"Grüße, 50 Ω", 14},
        {"\xf0\x9f\x93\xbb radio", 10}, // four bytes, U+1F4FB
        {"\xf4\x8f\xbf\xbf", 4},        // U+10FFFF, the last one
        {"A\xd9_B", 1},                 // cut: '_' is no continuation byte
        {"abc\x80", 3},                 // continuation byte alone
        {"\xff", 0},
        {"\xc0\xaf", 0},                // overlong '/'
        {"\xe0\x80\xaf", 0},            // overlong, three bytes
        {"\xed\xa0\x80", 0},            // U+D800, a surrogate
        {"\xf4\x90\x80\x80", 0},        // above U+10FFFF
        {"0123456789\xe2\x82", 10},     // cut at the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tarvel::system::invalidUtf8Offset(c.text), c.badAt);
        // Offset 0 alone does not decide: for the empty text it equals the size and means valid,
        // for "\xff" it means a bad first byte.
        EXPECT_EQ(tarvel::system::isValidUtf8(c.text), c.badAt == c.text.size());
    }
}

TEST(JsonUtility, TextsThatAreNotUtf8AreRefusedInsteadOfRewritten)
{
    // The writer used to turn "A\xd9_B\xe9C" into "A\u065fB\ufffdC" and two
    // different bad keys into one.
    Json::Value description(Json::objectValue);
    // The literal is split because a hex escape takes in every hex digit after it, and C is one.
    description["description"] = "A\xd9_B\xe9" "C";
    EXPECT_THROW(JsonUtility::toJsonString(description), std::invalid_argument);
    EXPECT_EQ(JsonUtility::invalidUtf8Location(description), "/description");

    Json::Value keys(Json::objectValue);
    keys["\xfe"] = 1;
    keys["\xff"] = 2;
    EXPECT_THROW(JsonUtility::toJsonString(keys), std::invalid_argument);

    Json::Value nested(Json::arrayValue);
    nested.append("ok");
    nested.append(Json::Value(Json::objectValue));
    nested[1]["a/b"] = "\x80";
    // The location is a JSON Pointer: element 1 of the array, then the key a/b with its slash
    // written as ~1.
    EXPECT_EQ(JsonUtility::invalidUtf8Location(nested), "/1/a~1b");

    // The last two texts are plain ASCII, but their escapes spell half a surrogate pair, which
    // stands for no character.
    for (const std::string text : {"\"A\xd9_B\"", "{\"\xff\":1}", "[\"ok\",\"\\udc00\"]", "\"\\ud800x\""}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(JsonUtility::toJsonValue(text).isNull());
    }
}

TEST(JsonUtility, MultiByteTextsTravelUnchanged)
{
    const std::string text = "Grüße, 50 Ω \xf0\x9f\x93\xbb";
    Json::Value value(Json::objectValue);
    // Used as key and as value, since both must survive.
    value[text] = text;
    const std::string written = JsonUtility::toJsonString(value);
    const Json::Value read = JsonUtility::toJsonValue(written);
    // Stops the test here, because indexing a const value with an absent key gives null and would
    // only show an empty text below.
    ASSERT_TRUE(read.isMember(text));
    EXPECT_EQ(read[text].asString(), text);
    // Escaped pairs spell the same characters.
    EXPECT_EQ(JsonUtility::toJsonValue(R"("\u00fc\ud83d\udcfb")").asString(), "ü\xf0\x9f\x93\xbb");
}
