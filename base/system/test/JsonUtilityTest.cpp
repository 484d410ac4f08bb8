#include <string>

#include <gtest/gtest.h>

#include "tarvel/system/JsonUtility.h"

using tarvel::system::JsonUtility;

TEST(JsonUtility, WritesCompactSortedTextWithoutFinalLineFeed)
{
    Json::Value value(Json::objectValue);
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
    for (const double d : {0.1, 0.2, 0.3, 23.3, 1.0 / 3.0, -1e-300, 4.9e-324, 1.7976931348623157e308, 123456.789}) {
        SCOPED_TRACE(d);
        const auto text = JsonUtility::toJsonString(Json::Value(d));
        EXPECT_EQ(JsonUtility::toJsonValue(text).asDouble(), d) << text;
    }
}

TEST(JsonUtility, ReadingIsLenientAndNeverFails)
{
    struct Case
    {
        std::string text;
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
    EXPECT_TRUE(value.isArray());
}
