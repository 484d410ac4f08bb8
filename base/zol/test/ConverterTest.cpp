// The framework's converters between native values and node JSON.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <json/value.h>

#include "tarvel/zol/Converters.h"

using namespace tarvel::zol;

namespace {

/// The JSON library's message for the conversion that `f` runs.
template <typename F>
std::string jsonErrorOf(F f)
{
    // Catches the JSON library's logic errors alone; another exception leaves the helper and fails
    // the test.
    try {
        f();
    } catch (const Json::LogicError& e) {
        return e.what();
    }
    // A marker that differs from the expected messages, so a conversion that wrongly succeeds
    // shows up in the comparison.
    return "<nothing thrown>";
}

} // namespace

TEST(Converters, WriteOneLineJsonAndReadItBack)
{
    EXPECT_EQ(BoolConverter::fromValToJson(false), "false");
    EXPECT_TRUE(BoolConverter::fromJsonToVal(std::string("true")));
    EXPECT_EQ(IntConverter::fromValToJson(-42), "-42");
    // The limits of the 64-bit types would be damaged by a detour through double, which holds
    // integers exactly only up to 2^53.
    EXPECT_EQ(IntConverter::fromValToJson(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(IntConverter::fromJsonToVal(std::string("9223372036854775807")),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(UIntConverter::fromValToJson(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(UIntConverter::fromJsonToVal(std::string("18446744073709551615")),
              std::numeric_limits<std::uint64_t>::max());
    // Seventeen digits, so the double comes back unchanged.
    EXPECT_EQ(DecimalConverter::fromValToJson(0.1), "0.10000000000000001");
    EXPECT_EQ(DecimalConverter::fromJsonToVal(DecimalConverter::fromValToJson(0.1)), 0.1);
    // A JSON integer is accepted where a decimal is expected.
    EXPECT_EQ(DecimalConverter::fromJsonToVal(std::string("3")), 3.0);
    EXPECT_EQ(JsonValueConverter::fromValToJson(Json::Value()), "null");
    // Spaces are dropped and members come out in key order, so "b" before "a" in the input becomes
    // "a" before "b".
    EXPECT_EQ(JsonValueConverter::fromValToJson(
                  JsonValueConverter::fromJsonToVal(std::string("{ \"b\": [1, 2], \"a\": 1 }"))),
              R"({"a":1,"b":[1,2]})");
}

TEST(Converters, StringsAreEscapedAndComeBackUnchanged)
{
    // Holds what needs care in JSON: quotes, a line break, a backslash and characters outside
    // ASCII.
    const std::string text = "say \"hi\"\n\\ äö";
    const std::string json = StringConverter::fromValToJson(text);
    // Nine characters reach just past the first escaped quote. How the later characters are
    // written is left open; the round trip below covers them.
    EXPECT_EQ(json.substr(0, 9), R"("say \"hi)");
    EXPECT_EQ(StringConverter::fromJsonToVal(json), text);
    // Numbers, booleans and null read as their text.
    EXPECT_EQ(StringConverter::fromJsonToVal(std::string("12")), "12");
    EXPECT_EQ(StringConverter::fromJsonToVal(std::string("true")), "true");
    // Null gives an empty string, not the text "null".
    EXPECT_EQ(StringConverter::fromJsonToVal(std::string("null")), "");
}

TEST(Converters, BytesTravelAsBase64)
{
    struct Case
    {
        std::vector<unsigned char> bytes;
        std::string json;
    };
    // Lengths 0 to 3 cover an empty text, two padding signs, one, and none. The last row adds a
    // zero byte, which must not end the data, and bytes above 0x7f, which must not turn negative.
    const std::vector<Case> cases = {
        {{}, R"("")"},
        {{'a'}, R"("YQ==")"},
        {{'a', 'b'}, R"("YWI=")"},
        {{'a', 'b', 'c'}, R"("YWJj")"},
        {{0x00, 0xff, 0x10, 0x80}, R"("AP8QgA==")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(BinaryConverter::fromValToJson(c.bytes), c.json);
        EXPECT_EQ(BinaryConverter::fromJsonToVal(c.json), c.bytes);
    }
    // 1000 is 333 groups of three and one byte over, so the long text ends in padding as well.
    std::vector<unsigned char> large(1000);
    for (std::size_t i = 0; i < large.size(); ++i) {
        // The cast keeps the low eight bits: i = 37 gives 259, stored as 3. As 7 is odd, 256 steps
        // run through every byte value.
        large[i] = static_cast<unsigned char>(i * 7);
    }
    EXPECT_EQ(BinaryConverter::fromJsonToVal(BinaryConverter::fromValToJson(large)), large);
    // Line breaks are skipped; a text that is not whole groups gives nothing.
    EXPECT_EQ(BinaryConverter::fromJsonToVal(std::string(R"("YW\nJj")")), (std::vector<unsigned char>{'a', 'b', 'c'}));
    // Three characters do not fill a group of four. The result is empty, without an error and
    // without the bytes that could be decoded.
    EXPECT_TRUE(BinaryConverter::fromJsonToVal(std::string(R"("YWJ")")).empty());
    EXPECT_TRUE(BinaryConverter::fromJsonToVal(std::string("null")).empty());
}

TEST(Converters, DynamicMetaRangesAreObjects)
{
    const IntDynamicMeta intMeta{-5, 5, 1};
    // Initialised as min, max, step, but written in key order: max, min, step.
    EXPECT_EQ(IntDynamicMetaConverter::fromValToJson(intMeta), R"({"max":5,"min":-5,"step":1})");
    const auto intBack = IntDynamicMetaConverter::fromJsonToVal(IntDynamicMetaConverter::fromValToJson(intMeta));
    EXPECT_EQ(intBack.min, -5);
    EXPECT_EQ(intBack.max, 5);
    EXPECT_EQ(intBack.step, 1U);

    // The largest 32-bit unsigned value; passing through a signed 32-bit type would make it
    // negative.
    const UIntDynamicMeta uintMeta{0, 4294967295U, 10};
    EXPECT_EQ(UIntDynamicMetaConverter::fromValToJson(uintMeta), R"({"max":4294967295,"min":0,"step":10})");
    EXPECT_EQ(UIntDynamicMetaConverter::fromJsonToVal(UIntDynamicMetaConverter::fromValToJson(uintMeta)).max,
              4294967295U);

    // These fractions are exact in binary, so they are written short and can be compared for
    // equality.
    const DecimalDynamicMeta decimalMeta{-1.5, 2.25, 0.25};
    EXPECT_EQ(DecimalDynamicMetaConverter::fromValToJson(decimalMeta), R"({"max":2.25,"min":-1.5,"step":0.25})");
    EXPECT_EQ(DecimalDynamicMetaConverter::fromJsonToVal(DecimalDynamicMetaConverter::fromValToJson(decimalMeta)).min,
              -1.5);
}

TEST(Converters, AbsentRangeMembersReadAsZeroAndWideOnesAreNarrowed)
{
    // Just one member is given: a partial object is accepted, and the others read as zero.
    const auto meta = IntDynamicMetaConverter::fromJsonToVal(std::string(R"({"max": 7})"));
    EXPECT_EQ(meta.min, 0);
    EXPECT_EQ(meta.max, 7);
    EXPECT_EQ(meta.step, 0U);
    EXPECT_EQ(DecimalDynamicMetaConverter::fromJsonToVal(std::string("{}")).step, 0.0);
    // 4294967296 is 2^32, one more than 32 bits can hold; the low 32 bits are zero, and no error
    // is raised.
    EXPECT_EQ(UIntDynamicMetaConverter::fromJsonToVal(std::string(R"({"min": 4294967296})")).min, 0U);
}

TEST(Converters, ValuesOfTheWrongTypeRaiseTheJsonLibrarysError)
{
    // The inner quotes make this a JSON string, so the text parses and the conversion to an
    // integer is what fails.
    EXPECT_EQ(jsonErrorOf([] { IntConverter::fromJsonToVal(std::string(R"("abc")")); }),
              "Value is not convertible to Int64.");
    // A negative number is refused for the unsigned type and does not wrap around.
    EXPECT_EQ(jsonErrorOf([] { UIntConverter::fromJsonToVal(std::string("-1")); }), "LargestInt out of UInt64 range");
    // Numbers, booleans and null do convert to a string, so an array is used to provoke the error.
    EXPECT_EQ(jsonErrorOf([] { StringConverter::fromJsonToVal(std::string("[1]")); }),
              "Type is not convertible to string");
    EXPECT_EQ(jsonErrorOf([] { BoolConverter::fromJsonToVal(std::string("[true]")); }),
              "Value is not convertible to bool.");
    // Checks merely that an error is raised when the range is not an object; its wording is left
    // open.
    EXPECT_NE(jsonErrorOf([] { IntDynamicMetaConverter::fromJsonToVal(std::string("5")); }), "<nothing thrown>");
}
