/*
 * Checks RedisValue alone, with no server: what a default value is, how each kind answers the
 * predicates and conversions, and what counts as equal. toInt() and toString() give 0 and empty
 * text where the kind has no such value, so the predicates or type() are what tell a real 0 or ""
 * from a mismatch.
 */
#include "redisclient/RedisValue.h"

#include <gtest/gtest.h>

using redisclient::RedisValue;

TEST(RedisValue, DefaultValueIsNullNotAnErrorZeroAndEmptyText)
{
    const RedisValue value;
    EXPECT_TRUE(value.isNull());
    EXPECT_TRUE(value.isOk());
    EXPECT_FALSE(value.isError());
    EXPECT_FALSE(value.isString());
    EXPECT_FALSE(value.isInt());
    EXPECT_FALSE(value.isArray());
    EXPECT_EQ(value.toInt(), 0);
    EXPECT_EQ(value.toString(), "");
    EXPECT_TRUE(value.toArray().empty());
    EXPECT_EQ(value.inspect(), "(nil)");
}

TEST(RedisValue, EachKindAnswersItsPredicatesConversionsAndInspection)
{
    // `ok` serves two checks, as isError() must be its opposite; isNull() is expected false for
    // all rows.
    struct Case
    {
        const char* name;
        RedisValue value;
        RedisValue::Type type;
        bool ok, string, integer, array;
        std::string text;
        std::int64_t number;
        std::string inspection;
    };
    // The nested array holding a null makes inspect() descend two levels, to [(nil)].
    const std::vector<RedisValue> elements{RedisValue(std::string("a")), RedisValue(std::int64_t{2}),
                                           RedisValue(std::vector<RedisValue>{RedisValue()})};
    // Conversion goes one way: the integer -42 gives the text "-42", but strings give the number
    // 0. The binary row passes the length 4, without which the string would end at its NUL as "a".
    const Case cases[] = {
        {"integer", RedisValue(std::int64_t{-42}), RedisValue::Type::Integer, true, false, true, false, "-42", -42,
         "(integer) -42"},
        {"bulk", RedisValue(std::string("say \"hi\"\\\n")), RedisValue::Type::String, true, true, false, false,
         "say \"hi\"\\\n", 0, R"("say \"hi\"\\\n")"},
        {"binary", RedisValue(std::string("a\0\x7f\xff", 4)), RedisValue::Type::String, true, true, false, false,
         std::string("a\0\x7f\xff", 4), 0, R"("a\x00\x7f\xff")"},
        {"status", RedisValue::status("OK"), RedisValue::Type::Status, true, true, false, false, "OK", 0, "OK"},
        {"error", RedisValue::error("ERR wrong"), RedisValue::Type::Error, false, false, false, false, "ERR wrong", 0,
         "(error) ERR wrong"},
        {"array", RedisValue(elements), RedisValue::Type::Array, true, false, false, true, "", 0,
         R"(["a", (integer) 2, [(nil)]])"},
        {"empty array", RedisValue(std::vector<RedisValue>{}), RedisValue::Type::Array, true, false, false, true, "",
         0, "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.type(), c.type);
        EXPECT_EQ(c.value.isOk(), c.ok);
        EXPECT_EQ(c.value.isError(), !c.ok);
        EXPECT_FALSE(c.value.isNull());
        EXPECT_EQ(c.value.isString(), c.string);
        EXPECT_EQ(c.value.isInt(), c.integer);
        EXPECT_EQ(c.value.isArray(), c.array);
        EXPECT_EQ(c.value.toString(), c.text);
        EXPECT_EQ(c.value.toInt(), c.number);
        EXPECT_EQ(c.value.inspect(), c.inspection);
    }
    EXPECT_EQ(RedisValue(elements).toArray(), elements);
}

// toInt() gives 0 for integer 0, an empty array and null alike, so equality has to weigh the kind
// as well.
TEST(RedisValue, EqualityComparesKindAndContent)
{
    EXPECT_EQ(RedisValue(std::string("OK")), RedisValue(std::string("OK")));
    EXPECT_NE(RedisValue(std::string("OK")), RedisValue::status("OK"));
    EXPECT_NE(RedisValue::status("OK"), RedisValue::error("OK"));
    EXPECT_NE(RedisValue(std::int64_t{0}), RedisValue());
    EXPECT_NE(RedisValue(std::vector<RedisValue>{}), RedisValue());
}
