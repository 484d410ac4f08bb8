/*
 * Covers how a schema is taken from node metadata and applied to values before they are used. The
 * two node validators read the schema once, at construction. If it is there, validate returns true
 * or throws with the node name and the failing keyword; if it is not, construction logs one
 * warning and validate returns false from then on. JsonValidator is the stricter piece: it takes a
 * bare schema and throws on a broken one. The logging fixture has to exist before the validator it
 * observes, because the warning is written during construction.
 */
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/value.h>

#include "tarvel/commframework/DataNodeValidator.h"
#include "tarvel/commframework/FunctionNodeValidator.h"
#include "tarvel/commframework/JsonValidator.h"
#include "tarvel/system/JsonUtility.h"
#include "tarvel/system/test/LoggingFixture.h"

using tarvel::commframework::DataNodeValidator;
using tarvel::commframework::FunctionNodeValidator;
using tarvel::commframework::JsonValidator;
using tarvel::system::JsonUtility;
using tarvel::system::test::LoggingFixture;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Turns the outcome into text, so a test can compare the whole message or only its end. A validate
// that returns false also gives "accepted", so tests of a disabled check look at the return value
// instead. Exceptions of other types pass through and fail the test.
template <typename Validator, typename Value>
std::string rejection(const Validator& validator, const Value& value)
{
    try {
        validator.validate(value);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "accepted";
}

// The search resumes one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa". The tests count "\n" to get the number of log lines.
std::string count(const std::string& text, const std::string& needle)
{
    std::size_t n = 0;
    for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) {
        ++n;
    }
    return std::to_string(n);
}

} // namespace

TEST(DataNodeValidator, ChecksValuesAgainstTheAccessNodeType)
{
    LoggingFixture log;
    const DataNodeValidator validator("comp:iface:level",
                                      R"({"accessNodeType":{"type":"integer","maximum":255},"readOnly":false})");
    EXPECT_EQ(log.output(), "");
    EXPECT_TRUE(validator.validate("5"));
    EXPECT_EQ(rejection(validator, std::string("300")),
              R"(comp:iface:level: 300 is not valid. Invalid schema:{"type":"integer","maximum":255}. Invalid keyword: maximum)");
    // The inner quotes belong to the value, so this is a JSON string, not the number 5. maximum
    // says nothing about strings, which leaves type as the failing keyword.
    EXPECT_EQ(rejection(validator, std::string(R"("5")")),
              R"(comp:iface:level: "5" is not valid. Invalid schema:{"type":"integer","maximum":255}. Invalid keyword: type)");
    // Text that is not JSON: the reason is the text itself.
    EXPECT_EQ(rejection(validator, std::string("5 5")), "comp:iface:level: 5 5 is not valid. 5 5");
}

TEST(DataNodeValidator, MetadataWithoutSchemaDisablesTheCheckWithOneWarning)
{
    struct Case
    {
        std::string metadata;
        std::string warning;
    };
    // The warnings are matched as substrings, so some cases give only the part that differs. Valid
    // JSON that is not an object, such as [1,2] or 42, is reported as a missing entry, not as a
    // format error.
    const Case cases[] = {
        {"{}", "node n metadata {} has no entry accessNodeType. Could not extract type description for value "
               "validation -> Validation disabled"},
        {R"({"functionNodeType":{}})", "node n metadata {\"functionNodeType\":{}} has no entry accessNodeType."},
        {"[1,2]", "node n metadata [1,2] has no entry accessNodeType."},
        {"42", "node n metadata 42 has no entry accessNodeType."},
        {"{broken", "node n metadata {broken is not in json format. Could not extract type description for value "
                    "validation -> Validation disabled"},
        {"", "node n metadata  is not in json format."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metadata);
        // A fresh fixture for each case lets the line count start from zero.
        LoggingFixture log;
        const DataNodeValidator validator("n", c.metadata);
        EXPECT_THAT(log.output(), HasSubstr("[warning]"));
        EXPECT_THAT(log.output(), HasSubstr("libTarvelCommFramework: " + c.warning));
        EXPECT_EQ(count(log.output(), "\n"), "1") << log.output();
        // False means "not checked". Without a schema the value is not even parsed as a condition
        // for passing, so text that is not JSON gives the same answer without an exception.
        EXPECT_FALSE(validator.validate("5"));
        EXPECT_FALSE(validator.validate("not even JSON"));
        EXPECT_EQ(count(log.output(), "\n"), "1") << "warned again at validation";
    }
}

TEST(DataNodeValidator, DecimalStepsAcceptWhatTheFrameworkWrites)
{
    const DataNodeValidator validator("n", R"({"accessNodeType":{"type":"number","multipleOf":0.1,"minimum":0}})");
    // The framework's writer gives 23.300000000000001 for 23.3.
    const std::string text = JsonUtility::toJsonString(Json::Value(23.3));
    EXPECT_EQ(text, "23.300000000000001");
    EXPECT_TRUE(validator.validate(text));
    // The sum is 0.30000000000000004 in binary floating point. An exact remainder test against 0.1
    // would refuse it, so multipleOf has to allow for rounding.
    EXPECT_TRUE(validator.validate(JsonUtility::toJsonString(Json::Value(0.1 + 0.2))));
    EXPECT_THAT(rejection(validator, std::string("0.15")), EndsWith("Invalid keyword: multipleOf"));
    // -0.1 is a whole step of 0.1, so only the lower bound can refuse it.
    EXPECT_THAT(rejection(validator, std::string("-0.1")), EndsWith("Invalid keyword: minimum"));
}

TEST(FunctionNodeValidator, ChecksArgumentsAgainstTheArgumentType)
{
    // The alias server's look-up function.
    const std::string metadata =
        R"({"functionNodeType":{"argumentType":{"type":"object","properties":{"unresolved":{"type":"string","maxLength":256}},)"
        R"("required":["unresolved"],"maxProperties":1},"resultType":{"type":"string","maxLength":256}},"timeoutInMs":500})";
    LoggingFixture log;
    const FunctionNodeValidator validator("aliases:operation:get", metadata);
    EXPECT_EQ(log.output(), "");

    Json::Value argument(Json::objectValue);
    argument["unresolved"] = "vtxBusiness@unit.1";
    EXPECT_TRUE(validator.validate(argument));
    // A string argument is parsed as JSON text, while a Json::Value is taken as it is. The empty
    // name passes because the schema sets only an upper length.
    EXPECT_TRUE(validator.validate(std::string(R"({"unresolved":""})")));

    argument["unresolved"] = 5;
    EXPECT_THAT(rejection(validator, argument),
                StartsWith(R"(aliases:operation:get: {"unresolved":5} is not valid. Invalid schema:)"));
    // One character above the limit of 256.
    argument["unresolved"] = std::string(257, 'a');
    EXPECT_THAT(rejection(validator, argument), EndsWith("Invalid keyword: maxLength"));
    // Back to a valid name, so that the second member is the only thing wrong: two properties
    // where maxProperties allows one.
    argument["unresolved"] = "a";
    argument["extra"] = 1;
    EXPECT_THAT(rejection(validator, argument), EndsWith("Invalid keyword: maxProperties"));
    // A default-constructed Json::Value is null, which is not an object.
    EXPECT_THAT(rejection(validator, Json::Value()), EndsWith("Invalid keyword: type"));
    // The result is not checked: a string argument is still refused.
    EXPECT_THAT(rejection(validator, std::string(R"("text")")), EndsWith("Invalid keyword: type"));
}

TEST(FunctionNodeValidator, MetadataWithoutArgumentSchemaDisablesTheCheck)
{
    struct Case
    {
        std::string metadata;
        std::string warning;
    };
    // The entries are looked up in order, functionNodeType and then argumentType inside it, and
    // the warning names the first one missing. With the value 7 the outer entry exists but can
    // hold no argumentType, so the inner one is named.
    const Case cases[] = {
        {"no json", "function node f metadata is not in json format. Could not extract type description for value "
                    "validation -> Validation disabled"},
        {R"({"accessNodeType":{"type":"integer"}})",
         "function node f metadata has no entry functionNodeType. Could not extract type description for value "
         "validation -> Validation disabled"},
        {"[]", "function node f metadata has no entry functionNodeType."},
        {R"({"functionNodeType":{"resultType":{"type":"string"}}})",
         "function node f metadata has no entry argumentType. Could not extract type description for value "
         "validation -> Validation disabled"},
        {R"({"functionNodeType":7})", "function node f metadata has no entry argumentType."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metadata);
        LoggingFixture log;
        const FunctionNodeValidator validator("f", c.metadata);
        EXPECT_THAT(log.output(), HasSubstr("libTarvelCommFramework: " + c.warning));
        EXPECT_EQ(count(log.output(), "\n"), "1") << log.output();
        EXPECT_FALSE(validator.validate(std::string("anything")));
        EXPECT_FALSE(validator.validate(Json::Value(3)));
    }
}

TEST(JsonValidator, NamesTheNodeInItsMessageAndRefusesABrokenSchema)
{
    // The node name is passed with each validate call here, not at construction, so one validator
    // is not tied to one node.
    const JsonValidator validator(R"({"type":"boolean"})");
    EXPECT_NO_THROW(validator.validate("true", "x"));
    try {
        validator.validate("1", "comp:iface:flag");
        // Reached only if validate returns normally; without it a missing exception would go
        // unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), R"(comp:iface:flag: 1 is not valid. Invalid schema:{"type":"boolean"}. Invalid keyword: type)");
    }
    // The schema text breaks off after the colon. Here that throws, whereas the node validators
    // answer unreadable metadata with a warning.
    EXPECT_THROW(JsonValidator("{\"type\":"), std::invalid_argument);
}
