#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tarvel/system/Exception.h"
#include "tarvel/system/json/Validator.h"

using tarvel::system::json::SchemaVersion;
using tarvel::system::json::Validator;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

std::string rejection(const Validator& validator, const std::string& json)
{
    try {
        validator.validate(json.c_str());
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "accepted";
}

std::string constructionFailure(const std::string& schema, SchemaVersion version)
{
    try {
        Validator validator(schema, version);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "built";
}

} // namespace

TEST(JsonValidatorDraft4, NamesTheSchemaAndTheFailedKeyword)
{
    const Validator validator(R"({"type":"integer"})");
    EXPECT_NO_THROW(validator.validate("5"));
    EXPECT_EQ(rejection(validator, R"("5")"), R"(Invalid schema:{"type":"integer"}. Invalid keyword: type)");

    const Validator object(R"({"type":"object","required":["a"],"properties":{"a":{"maximum":255}}})");
    EXPECT_THAT(rejection(object, "{}"), EndsWith("Invalid keyword: required"));
    EXPECT_THAT(rejection(object, R"({"a":300})"), EndsWith("Invalid keyword: maximum"));
    EXPECT_EQ(rejection(object, R"({"a":255})"), "accepted");
}

TEST(JsonValidatorDraft4, TextThatIsNotJsonIsTheMessage)
{
    const Validator validator(R"({"type":"integer"})");
    for (const std::string text : {"", "5abc", "{", "[1,]", "'single'", "// comment\n5"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(rejection(validator, text), text);
    }
}

TEST(JsonValidator, SchemaThatIsNotJsonFailsConstruction)
{
    EXPECT_EQ(constructionFailure("{\"type\":", SchemaVersion::draft4), "{\"type\":");
    EXPECT_NE(constructionFailure("{\"type\":", SchemaVersion::draft7), "built");
    // valijson checks the keywords it knows.
    EXPECT_NE(constructionFailure(R"({"minimum":"five"})", SchemaVersion::draft7), "built");
    EXPECT_EQ(constructionFailure(R"({"type":"integer"})", SchemaVersion::draft7), "built");
}

TEST(JsonValidator, UnknownVersionIsRefused)
{
    EXPECT_EQ(constructionFailure("{}", static_cast<SchemaVersion>(2)), "invalid version");
    EXPECT_EQ(constructionFailure("{}", static_cast<SchemaVersion>(-1)), "invalid version");
}

TEST(JsonValidatorDraft7, ReportsEveryErrorOnALineOfItsOwn)
{
    const Validator validator(R"({"properties":{"a":{"type":"integer"},"b":{"maximum":3},"c~/":{"type":"string"}}})",
                              SchemaVersion::draft7);
    EXPECT_NO_THROW(validator.validate(R"({"a":1,"b":3})"));

    const std::string message = rejection(validator, R"({"a":"x","b":5,"c~/":7})");
    EXPECT_THAT(message, HasSubstr("#/a: "));
    EXPECT_THAT(message, HasSubstr("#/b: "));
    EXPECT_THAT(message, HasSubstr("#/c~0~1: "));
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (auto end = message.find('\n'); ; end = message.find('\n', start)) {
        lines.push_back(message.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    EXPECT_GE(lines.size(), 3u) << message;
    for (const auto& line : lines) {
        EXPECT_THAT(line, StartsWith("#")) << message;
    }

    EXPECT_NE(rejection(validator, "{\"a\":"), "accepted");
}

TEST(JsonValidatorDraft7, KnowsTheDraft7MetaSchemaWithoutDownloading)
{
    const Validator validator(R"({"$ref":"http://json-schema.org/draft-07/schema#"})", SchemaVersion::draft7);
    EXPECT_EQ(rejection(validator, R"({"type":"integer"})"), "accepted");
    EXPECT_NE(rejection(validator, R"({"type":5})"), "accepted");
    EXPECT_NE(constructionFailure(R"({"$ref":"http://localhost:1234/integer.json"})", SchemaVersion::draft7),
              "built");
}

TEST(JsonValidator, MovedFromValidatorIsRefusedAndTheNewOwnerWorks)
{
    Validator first(R"({"type":"integer"})");
    Validator second(std::move(first));
    EXPECT_THROW(first.validate("5"), tarvel::system::LogicError); // NOLINT(bugprone-use-after-move): the point of the test
    EXPECT_NO_THROW(second.validate("5"));

    Validator third(R"({"type":"string"})", SchemaVersion::draft7);
    third = std::move(second);
    EXPECT_NO_THROW(third.validate("5"));
    EXPECT_EQ(rejection(third, R"("5")"), R"(Invalid schema:{"type":"integer"}. Invalid keyword: type)");
}

TEST(JsonValidatorDraft4, OneValidatorServesManyThreads)
{
    const Validator validator(R"({"type":"object","properties":{"n":{"type":"integer","maximum":1000}}})");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                const int n = t * 200 + i;
                const std::string text = "{\"n\":" + std::to_string(n) + "}";
                const bool valid = rejection(validator, text) == "accepted";
                if (valid != (n <= 1000)) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(JsonValidator, NestingBeyondAThousandLevelsIsRefusedAtOnce)
{
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const std::string deepest = nested(1000);
    const std::string tooDeep = nested(1001);
    const std::string huge = nested(1000000);
    for (const auto version : {SchemaVersion::draft4, SchemaVersion::draft7}) {
        SCOPED_TRACE(static_cast<int>(version));
        const Validator validator("{}", version);
        EXPECT_EQ(rejection(validator, deepest), "accepted");
        EXPECT_NE(rejection(validator, tooDeep), "accepted");
        // Unchecked, this text costs RapidJSON's validator hours (its work grows
        // with the square of the depth) and a recursive reader its stack.
        EXPECT_NE(rejection(validator, huge), "accepted");
    }
    const Validator draft4("{}");
    EXPECT_EQ(rejection(draft4, tooDeep), tooDeep);
}

TEST(JsonValidatorDraft4, PatternPropertiesBesideAdditionalPropertiesFalseWork)
{
    // RapidJSON 1.1 crashes on a property that matches a pattern here.
    const Validator validator(
        R"({"properties":{"config":{"type":"object","patternProperties":{"^port":{"type":"integer"}},"additionalProperties":false}}})");
    EXPECT_EQ(rejection(validator, R"({"config":{"port1":80,"port2":443}})"), "accepted");
    EXPECT_NE(rejection(validator, R"({"config":{"port1":"80"}})"), "accepted");
    EXPECT_THAT(rejection(validator, R"({"config":{"host":"a"}})"), EndsWith("Invalid keyword: not"));
    EXPECT_EQ(rejection(validator, R"({"config":{}})"), "accepted");

    const Validator withProperties(
        R"({"properties":{"name":{"type":"string"}},"patternProperties":{"^x-":{}},"additionalProperties":false})");
    EXPECT_EQ(rejection(withProperties, R"({"name":"n","x-a":1})"), "accepted");
    EXPECT_NE(rejection(withProperties, R"({"name":"n","other":1})"), "accepted");
}

// "multipleOf" must accept the decimals a user types for the system's
// steps, which binary doubles cannot hold exactly, and still refuse real
// mismatches.
class MultipleOfTolerance : public ::testing::TestWithParam<SchemaVersion>
{
};

TEST_P(MultipleOfTolerance, AcceptsDecimalMultiplesAndRefusesMismatches)
{
    struct Case
    {
        const char* step;
        const char* value;
        bool valid;
    };
    const Case cases[] = {
        {"1", "5", true},          {"1", "-17", true},        {"1", "5.0", true},       {"1", "2.5", false},
        {"1", "0", true},          {"0.5", "2.5", true},      {"0.5", "7", true},       {"0.5", "0.25", false},
        {"0.1", "0.3", true},      {"0.1", "1.2", true},      {"0.1", "23", true},      {"0.1", "23.3", true},
        {"0.1", "-0.7", true},     {"0.1", "1000000.1", true}, {"0.1", "0.15", false},  {"0.1", "0.01", false},
        {"0.1", "23.35", false},   {"0.01", "0.07", true},    {"0.01", "1.15", true},   {"0.01", "99.99", true},
        {"0.01", "1.005", false},  {"0.001", "2.675", true},  {"0.001", "0.003", true}, {"0.001", "1.0001", false},
        {"0.001", "0.0005", false}, {"2", "9007199254740994", true}, {"2", "9007199254740993", false},
        {"0.123456789", "1e308", false}, // the quotient overflows
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.value) + " against " + c.step;
        SCOPED_TRACE(label);
        const std::string plain = std::string(R"({"multipleOf":)") + c.step + "}";
        const std::string inProperties = std::string(R"({"properties":{"v":{"multipleOf":)") + c.step + "}}}";
        const std::string inItems = std::string(R"({"items":{"multipleOf":)") + c.step + "}}";
        const std::string inTuple = std::string(R"({"items":[{"type":"string"},{"multipleOf":)") + c.step + "}]}";
        const Validator validators[] = {Validator(plain, GetParam()), Validator(inProperties, GetParam()),
                                        Validator(inItems, GetParam()), Validator(inTuple, GetParam())};
        const std::string texts[] = {c.value, std::string(R"({"v":)") + c.value + "}",
                                     std::string("[0,") + c.value + "]", std::string(R"(["s",)") + c.value + "]"};
        for (int form = 0; form < 4; ++form) {
            SCOPED_TRACE(texts[form]);
            const std::string outcome = rejection(validators[form], texts[form]);
            if (c.valid) {
                EXPECT_EQ(outcome, "accepted");
            } else if (GetParam() == SchemaVersion::draft4) {
                EXPECT_THAT(outcome, EndsWith("Invalid keyword: multipleOf"));
            } else {
                EXPECT_THAT(outcome, HasSubstr("multiple of"));
            }
        }
    }
}

TEST_P(MultipleOfTolerance, TheRestOfTheSchemaStillApplies)
{
    const Validator validator(R"({"type":"object","required":["v"],"properties":{"v":{"type":"number","multipleOf":0.1,"maximum":10}}})",
                              GetParam());
    EXPECT_EQ(rejection(validator, R"({"v":9.9})"), "accepted");
    EXPECT_NE(rejection(validator, R"({"v":10.1})"), "accepted");
    EXPECT_NE(rejection(validator, R"({"v":"9.9"})"), "accepted");
    EXPECT_NE(rejection(validator, R"({})"), "accepted");
    // Not a number: "multipleOf" has nothing to say.
    const Validator anything(R"({"multipleOf":0.1})", GetParam());
    EXPECT_EQ(rejection(anything, R"("text")"), "accepted");
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, MultipleOfTolerance,
                         ::testing::Values(SchemaVersion::draft4, SchemaVersion::draft7),
                         [](const auto& info) { return info.param == SchemaVersion::draft4 ? "draft4" : "draft7"; });

TEST(JsonValidatorDraft4, MultipleOfOutsideTheCheckedFormsStaysWithTheLibrary)
{
    // Inside "anyOf" the keyword is not taken out: RapidJSON checks it
    // (exactly), which is right for integer steps.
    const Validator validator(R"({"anyOf":[{"multipleOf":2},{"type":"string"}]})");
    EXPECT_EQ(rejection(validator, "4"), "accepted");
    EXPECT_THAT(rejection(validator, "3"), EndsWith("Invalid keyword: anyOf"));
    // "$ref" hides its siblings in draft 4.
    const Validator reference(R"({"definitions":{"n":{"type":"number"}},"properties":{"v":{"$ref":"#/definitions/n","multipleOf":0.1}}})");
    EXPECT_EQ(rejection(reference, R"({"v":0.15})"), "accepted");
}
