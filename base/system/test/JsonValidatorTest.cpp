/*
 * Exercises the schema validator with both drafts, draft 4 checked by RapidJSON and draft 7 by
 * valijson. A validator is built from a schema text and then checks instance texts; both steps
 * report a refusal by throwing std::invalid_argument, which two small helpers turn into strings
 * that tests can compare. Parameterised suites run the same tables against both back ends, with a
 * flag or a branch where the drafts differ. The tables mark the limits of what is accepted:
 * nesting depth, decimal steps of "multipleOf", shapes of schemas, patterns and text encoding.
 */
#include <atomic>
#include <regex>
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

// Gives the message of the refusal, or "accepted" when validate returns. Tests that only ask
// whether an instance passes compare with "accepted"; the others look at the message. Only
// std::invalid_argument is caught, so any other exception fails the test instead of counting as a
// refusal.
std::string rejection(const Validator& validator, const std::string& json)
{
    try {
        validator.validate(json.c_str());
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "accepted";
}

// Does for the constructor what rejection does for validate. The validator is dropped at once, so
// "built" says nothing about how it treats instances.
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
    // "maximum" includes its bound: 255 passes where 300 was refused.
    EXPECT_EQ(rejection(object, R"({"a":255})"), "accepted");
}

TEST(JsonValidatorDraft4, TextThatIsNotJsonIsTheMessage)
{
    const Validator validator(R"({"type":"integer"})");
    // The validator reads strictly: "5abc" and a text with a comment are refused here, though
    // JsonUtility::toJsonValue gets a value from both.
    for (const std::string text : {"", "5abc", "{", "[1,]", "'single'", "// comment\n5"}) {
        SCOPED_TRACE(text);
        // For the empty text the message is empty too, which still differs from "accepted", so the
        // test does notice a missing exception.
        EXPECT_EQ(rejection(validator, text), text);
    }
}

TEST(JsonValidator, SchemaThatIsNotJsonFailsConstruction)
{
    // Draft 4 hands the schema text back as the message; for draft 7 only the refusal itself is
    // fixed.
    EXPECT_EQ(constructionFailure("{\"type\":", SchemaVersion::draft4), "{\"type\":");
    EXPECT_NE(constructionFailure("{\"type\":", SchemaVersion::draft7), "built");
    // valijson checks the keywords it knows.
    EXPECT_NE(constructionFailure(R"({"minimum":"five"})", SchemaVersion::draft7), "built");
    EXPECT_EQ(constructionFailure(R"({"type":"integer"})", SchemaVersion::draft7), "built");
}

TEST(JsonValidator, UnknownVersionIsRefused)
{
    // The schema is fine in both calls, so the version alone can be the reason. The casts make
    // values that belong to neither draft.
    EXPECT_EQ(constructionFailure("{}", static_cast<SchemaVersion>(2)), "invalid version");
    EXPECT_EQ(constructionFailure("{}", static_cast<SchemaVersion>(-1)), "invalid version");
}

TEST(JsonValidatorDraft7, ReportsEveryErrorOnALineOfItsOwn)
{
    const Validator validator(R"({"properties":{"a":{"type":"integer"},"b":{"maximum":3},"c~/":{"type":"string"}}})",
                              SchemaVersion::draft7);
    EXPECT_NO_THROW(validator.validate(R"({"a":1,"b":3})"));

    // All three properties are wrong, and each must be reported with its place. The key c~/
    // appears as c~0~1, because a JSON Pointer writes ~ as ~0 and / as ~1.
    const std::string message = rejection(validator, R"({"a":"x","b":5,"c~/":7})");
    EXPECT_THAT(message, HasSubstr("#/a: "));
    EXPECT_THAT(message, HasSubstr("#/b: "));
    EXPECT_THAT(message, HasSubstr("#/c~0~1: "));
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    // Splits the message at line feeds. The loop has no condition of its own because the piece
    // after the last line feed must be stored as well: when find gives npos, substr takes the
    // rest, and only then does the loop end.
    for (auto end = message.find('\n'); ; end = message.find('\n', start)) {
        lines.push_back(message.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    // Three wrong properties need at least three lines. More are allowed, as long as each begins
    // with a location.
    EXPECT_GE(lines.size(), 3u) << message;
    for (const auto& line : lines) {
        EXPECT_THAT(line, StartsWith("#")) << message;
    }

    EXPECT_NE(rejection(validator, "{\"a\":"), "accepted");
}

TEST(JsonValidatorDraft7, KnowsTheDraft7MetaSchemaWithoutDownloading)
{
    const Validator validator(R"({"$ref":"http://json-schema.org/draft-07/schema#"})", SchemaVersion::draft7);
    // The instance is itself a schema here: "type" may be the text "integer", but not the number
    // 5.
    EXPECT_EQ(rejection(validator, R"({"type":"integer"})"), "accepted");
    EXPECT_NE(rejection(validator, R"({"type":5})"), "accepted");
    // Any other remote address has to fail while the validator is built, not later during
    // validate.
    EXPECT_NE(constructionFailure(R"({"$ref":"http://localhost:1234/integer.json"})", SchemaVersion::draft7),
              "built");
}

TEST(JsonValidator, MovedFromValidatorIsRefusedAndTheNewOwnerWorks)
{
    Validator first(R"({"type":"integer"})");
    Validator second(std::move(first));
    // Using a validator after its content was moved away raises an exception of its own type,
    // which tells a programming mistake from an instance that does not match.
    EXPECT_THROW(first.validate("5"), tarvel::system::LogicError); // NOLINT(bugprone-use-after-move): the point of the test
    EXPECT_NO_THROW(second.validate("5"));

    Validator third(R"({"type":"string"})", SchemaVersion::draft7);
    // The assignment replaces the back end together with the schema: third was built for draft 7
    // and strings, and afterwards accepts 5 and answers with the draft 4 message about integers.
    third = std::move(second);
    EXPECT_NO_THROW(third.validate("5"));
    EXPECT_EQ(rejection(third, R"("5")"), R"(Invalid schema:{"type":"integer"}. Invalid keyword: type)");
}

TEST(JsonValidatorDraft4, OneValidatorServesManyThreads)
{
    const Validator validator(R"({"type":"object","properties":{"n":{"type":"integer","maximum":1000}}})");
    // Threads only count mismatches, and the total is checked once after all of them have been
    // joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference, which is fine since the threads are joined before those variables
        // end.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // Thread t checks the numbers from t * 200 to t * 200 + 499. Threads 0 to 2 stay
                // below the maximum of 1000, thread 3 passes it after i = 400, and threads 6 and 7
                // lie above it, so acceptances and refusals happen side by side on the same
                // validator.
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
    // A depth of 2 gives [[]], so the number of levels equals the argument.
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const std::string deepest = nested(1000);
    const std::string tooDeep = nested(1001);
    const std::string huge = nested(1000000);
    // The empty schema accepts every JSON value, so only the depth can cause a refusal. 1000
    // levels are the last to pass.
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
    // Draft 4 treats such a text like one that is not JSON and returns it as the message.
    EXPECT_EQ(rejection(draft4, tooDeep), tooDeep);
}

TEST(JsonValidatorDraft4, PatternPropertiesBesideAdditionalPropertiesFalseWork)
{
    // RapidJSON 1.1 crashes on a property that matches a pattern here.
    const Validator validator(
        R"({"properties":{"config":{"type":"object","patternProperties":{"^port":{"type":"integer"}},"additionalProperties":false}}})");
    EXPECT_EQ(rejection(validator, R"({"config":{"port1":80,"port2":443}})"), "accepted");
    EXPECT_NE(rejection(validator, R"({"config":{"port1":"80"}})"), "accepted");
    // The message names "not", a keyword that the schema above does not contain, instead of
    // "additionalProperties". Code that reads these messages must expect that.
    EXPECT_THAT(rejection(validator, R"({"config":{"host":"a"}})"), EndsWith("Invalid keyword: not"));
    EXPECT_EQ(rejection(validator, R"({"config":{}})"), "accepted");

    // Here a property may be covered in two ways: name by "properties" and x-a by the pattern.
    // other is covered by neither and is refused.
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
        // Step and value are texts, so that they reach the JSON exactly as they are spelled here,
        // 5.0 as well as 5.
        const char* step;
        const char* value;
        bool valid;
    };
    // In doubles 0.3 / 0.1 gives 2.9999999999999996, so a strict test would refuse a value that is
    // right on paper, while 0.15 is half a step off. 9007199254740993 is 2 to the power of 53 plus
    // 1; as a double it would round to an even number and pass with step 2, so large integers need
    // an exact check.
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
        // The step is tried in four places: at the top, in a property, in "items" for all
        // elements, and in the second position of a tuple. The fixed neighbours never cause a
        // refusal: 0 is a multiple of every step, and "s" is the string the tuple asks for.
        const std::string plain = std::string(R"({"multipleOf":)") + c.step + "}";
        const std::string inProperties = std::string(R"({"properties":{"v":{"multipleOf":)") + c.step + "}}}";
        const std::string inItems = std::string(R"({"items":{"multipleOf":)") + c.step + "}}";
        const std::string inTuple = std::string(R"({"items":[{"type":"string"},{"multipleOf":)") + c.step + "}]}";
        const Validator validators[] = {Validator(plain, GetParam()), Validator(inProperties, GetParam()),
                                        Validator(inItems, GetParam()), Validator(inTuple, GetParam())};
        // Matched with validators by index, so both arrays must keep the same order. The value 0.3
        // becomes 0.3, {"v":0.3}, [0,0.3] and ["s",0.3].
        const std::string texts[] = {c.value, std::string(R"({"v":)") + c.value + "}",
                                     std::string("[0,") + c.value + "]", std::string(R"(["s",)") + c.value + "]"};
        for (int form = 0; form < 4; ++form) {
            SCOPED_TRACE(texts[form]);
            const std::string outcome = rejection(validators[form], texts[form]);
            // The verdict must be the same for both drafts, but the wording of a refusal belongs
            // to the back end, so each has its own check.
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
    // Each instance below breaks at most one rule, which shows that checking the step leaves the
    // others in force.
    const Validator validator(R"({"type":"object","required":["v"],"properties":{"v":{"type":"number","multipleOf":0.1,"maximum":10}}})",
                              GetParam());
    EXPECT_EQ(rejection(validator, R"({"v":9.9})"), "accepted");
    // 10.1 is a multiple of 0.1, so only "maximum" can refuse it.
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
    // 3 is neither a multiple of 2 nor a string. The message names the enclosing "anyOf" and not
    // the "multipleOf" inside it.
    EXPECT_THAT(rejection(validator, "3"), EndsWith("Invalid keyword: anyOf"));
    // "$ref" hides its siblings in draft 4.
    const Validator reference(R"({"definitions":{"n":{"type":"number"}},"properties":{"v":{"$ref":"#/definitions/n","multipleOf":0.1}}})");
    // 0.15 is no multiple of 0.1 and passes all the same, because the step stands beside "$ref"
    // and only the referenced "type" counts.
    EXPECT_EQ(rejection(reference, R"({"v":0.15})"), "accepted");
}

// Schemas of a shape the back ends cannot take are refused with
// std::invalid_argument before a back end sees them (they used to assert,
// crash in validate, corrupt the heap or recurse until the stack was gone);
// the schemas the system publishes are still accepted.

namespace {

// A schema that has to be refused while the validator is built, with the drafts this holds for.
struct Malformed
{
    const char* schema;
    const char* keyword; // named in the message
    // False only leaves the row out for that draft; it does not claim that the schema is accepted
    // there.
    bool draft4;
    bool draft7;
};

// The first rows are the inputs that crashed; the others stand for the
// rule each of them broke.
const Malformed malformedSchemas[] = {
    {R"({"patternProperties":5})", "patternProperties", true, true},
    {R"({"dependencies":{"a":[1]}})", "dependencies", true, true},
    {R"j({"pattern":"("})j", "pattern", true, true},
    {R"({"not":1})", "not", true, true},
    {R"({"anyOf":[5]})", "anyOf", true, true},
    {R"({"additionalProperties":{"not":2}})", "not", true, true},
    {R"({"multipleOf":0})", "multipleOf", true, true},
    {R"({"multipleOf":-1.5})", "multipleOf", true, true},
    {R"({"$ref":"#"})", "$ref", true, true},
    {R"({"allOf":[{"$ref":"#"}]})", "$ref", true, true},
    {R"({"definitions":{"a":{"$ref":"#/definitions/b"},"b":{"not":{"$ref":"#/definitions/a"}}},"$ref":"#/definitions/a"})",
     "$ref", true, true},
    {R"({"$ref":"#/definitions/missing"})", "$ref", true, true},
    {R"({"$ref":"other.json#/a"})", "$ref", true, true},
    {R"({"$ref":"#plain-name"})", "$ref", true, true},
    {R"({"$ref":5})", "$ref", true, true},
    {R"({"properties":{"a":{"$ref":"#/properties/b"},"b":7}})", "$ref", true, true},
    // Shapes of the keywords.
    {R"({"type":"float"})", "type", true, true},
    {R"({"type":[]})", "type", true, true},
    {R"({"enum":{}})", "enum", true, true},
    {R"({"enum":[]})", "enum", true, false},
    {R"({"allOf":[]})", "allOf", true, true},
    {R"({"oneOf":{}})", "oneOf", true, true},
    {R"({"properties":[]})", "properties", true, true},
    {R"({"properties":{"a":"string"}})", "properties", true, true},
    {R"({"definitions":{"a":1}})", "definitions", true, true},
    {R"({"items":[{"type":"string"},3]})", "items", true, true},
    {R"({"items":"string"})", "items", true, true},
    {R"({"additionalItems":"no"})", "additionalItems", true, true},
    {R"({"required":"a"})", "required", true, true},
    {R"({"required":["a",1]})", "required", true, true},
    {R"({"maxLength":-1})", "maxLength", true, true},
    {R"({"minItems":1.5})", "minItems", true, true},
    {R"({"maxLength":2.0})", "maxLength", true, false},
    {R"({"minimum":"0"})", "minimum", true, true},
    {R"({"exclusiveMaximum":5})", "exclusiveMaximum", true, false},
    {R"({"exclusiveMaximum":true})", "exclusiveMaximum", false, true},
    {R"({"uniqueItems":1})", "uniqueItems", true, true},
    {R"j({"pattern":5})j", "pattern", true, true},
    {R"({"patternProperties":{"(":{}}})", "patternProperties", true, true},
    {R"({"format":1})", "format", true, true},
    {R"({"if":1})", "if", false, true},
    {R"({"contains":[]})", "contains", false, true},
    // RapidJSON builds a schema from every object, wherever it stands.
    {R"({"enum":[{"patternProperties":1}]})", "patternProperties", true, false},
    {R"j({"default":{"pattern":"a()"}})j", "pattern", true, false},
    // Patterns RapidJSON would assert on or read unlike ECMAScript.
    {R"j({"pattern":"a()"})j", "pattern", true, false},
    {R"j({"pattern":"{2}"})j", "pattern", true, true},
    {R"j({"pattern":"a(*)"})j", "pattern", true, true},
    {R"j({"pattern":"a+?"})j", "pattern", true, false},
    {R"j({"pattern":"^a|b$"})j", "pattern", true, false},
    {R"j({"pattern":"\\d+"})j", "pattern", true, false},
    {R"j({"pattern":"a{1001}"})j", "pattern", true, true},
    {R"j({"pattern":"(a{1000}){1000}"})j", "pattern", true, true},
};

// Carries nothing but the draft. Tests of schemas that must be accepted use it as well, to run
// against both back ends.
class MalformedSchema : public ::testing::TestWithParam<SchemaVersion>
{
};

} // namespace

TEST_P(MalformedSchema, IsRefusedNamingTheKeyword)
{
    const SchemaVersion version = GetParam();
    for (const auto& row : malformedSchemas) {
        // The drafts disagree on some keywords: "exclusiveMaximum" is a boolean in draft 4 and a
        // number in draft 7, so 5 is malformed for the first and true for the second.
        if (!(version == SchemaVersion::draft4 ? row.draft4 : row.draft7)) {
            continue;
        }
        SCOPED_TRACE(row.schema);
        const std::string failure = constructionFailure(row.schema, version);
        // The keyword is searched with its single quotes. Without them the rows for "not" could be
        // satisfied by the plain word in a sentence about something else. A schema that is wrongly
        // accepted fails here too, since "built" contains no quotes.
        EXPECT_THAT(failure, HasSubstr(std::string("'") + row.keyword + "'"));
    }
}

TEST_P(MalformedSchema, InstancesThatCrashedBeforeAreCheckedAgainstSoundSchemas)
{
    // {"additionalProperties":{"not":2}} against {"a":[1]} corrupted the heap;
    // its sound neighbour works.
    const Validator validator(R"({"additionalProperties":{"not":{"type":"array"}}})", GetParam());
    // No property is listed, so "additionalProperties" applies to a: the array is what "not"
    // forbids, the number 1 is not.
    EXPECT_NE(rejection(validator, R"({"a":[1]})"), "accepted");
    EXPECT_EQ(rejection(validator, R"({"a":1})"), "accepted");
}

TEST_P(MalformedSchema, RecursionThatDescendsIntoTheInstanceStaysAllowed)
{
    // Each pass through "$ref" goes one level down into the instance, so checking ends where the
    // instance ends. {"allOf":[{"$ref":"#"}]} from the table above would come back to the same
    // value without end, which is why that one is refused.
    const Validator tree(R"({"properties":{"child":{"$ref":"#"},"value":{"type":"integer"}}})", GetParam());
    EXPECT_EQ(rejection(tree, R"({"child":{"child":{"value":1}}})"), "accepted");
    EXPECT_NE(rejection(tree, R"({"child":{"child":{"value":"x"}}})"), "accepted");

    // A reference may lead to another one as long as the chain ends: b leads to a, and a is a
    // plain integer schema.
    const Validator chain(R"({"definitions":{"a":{"type":"integer"},"b":{"$ref":"#/definitions/a"}},)"
                          R"("$ref":"#/definitions/b"})",
                          GetParam());
    EXPECT_EQ(rejection(chain, "1"), "accepted");
    EXPECT_NE(rejection(chain, "\"1\""), "accepted");
}

// Node schemas as the system's interfaces and services publish them.
TEST_P(MalformedSchema, SchemasOfTheSystemAreAccepted)
{
    const char* schemas[] = {
        R"({"type":"boolean"})",
        R"({"maxLength":256,"type":"string"})",
        R"({"maximum":255,"minimum":0,"type":"integer"})",
        R"({"type":"number","minimum":-1e3,"maximum":1e3,"multipleOf":0.1})",
        R"({"enum":["off","standby","on"],"type":"string"})",
        R"({"type":"object","properties":{"value":{"maxLength":256,"type":"string"}},"required":["value"],)"
        R"("maxProperties":1})",
        R"({"properties":{"unresolved":{"maxLength":256,"type":"string"}},"required":["unresolved"],)"
        R"("type":"object","maxProperties":1})",
        R"({"type":"array","items":{"type":"object","properties":{"timestamp":{"type":"integer"},)"
        R"("value":{"type":"string"}},"additionalProperties":false},"maxItems":1000})",
        R"({"type":"array","items":[{"type":"integer"},{"type":"string"}],"additionalItems":false})",
        R"({"type":["integer","null"]})",
        R"({"anyOf":[{"type":"string","pattern":"^[0-9]{4}-[0-9]{2}$"},{"type":"null"}]})",
        R"({"type":"object","patternProperties":{"^[a-z]+$":{"type":"integer"}},"additionalProperties":false})",
        R"({"type":"string","pattern":"^(\\+|-)?[0-9]+(\\.[0-9]*)?$"})",
        R"({"type":"object","dependencies":{"a":["b"],"c":{"required":["d"]}}})",
        R"({"description":"free text","title":"t","default":{"x":1},"type":"object"})",
    };
    // Only the construction is checked, so this table guards against rules that are too strict for
    // schemas in real use.
    for (const char* schema : schemas) {
        SCOPED_TRACE(schema);
        EXPECT_EQ(constructionFailure(schema, GetParam()), "built");
    }
}

TEST_P(MalformedSchema, TextThatIsNotUtf8NeverReachesTheLibrary)
{
    // The limit of 11 serves the character count further down. The bad strings are all shorter, so
    // their length cannot be the reason for a refusal.
    const Validator validator(R"({"type":"string","maxLength":11})", GetParam());
    // A cut two-byte sequence, a stray continuation byte, 0xFF, an overlong
    // "/", an encoded surrogate, and a lone surrogate spelled as an escape.
    for (const std::string text : {"\"A\xd9_B\"", "\"\x80\"", "\"\xff\xff\xff\xff\"", "\"\xc0\xaf\"",
                                   "\"\xed\xa0\x80\"", "\"\\udc00\"", "{\"\xff\":1}"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(rejection(validator, text), "accepted");
    }
    // Characters, not bytes, count: 11 characters in 15 bytes.
    EXPECT_EQ(rejection(validator, "\"Grüße, 50 Ω\""), "accepted");
    // The added x is the twelfth character, one more than the limit.
    EXPECT_NE(rejection(validator, "\"Grüße, 50 Ωx\""), "accepted");

    // The schema text has to be UTF-8 as well, and this is noticed at construction.
    EXPECT_NE(constructionFailure("{\"enum\":[\"\xff\"]}", GetParam()), "built");
    EXPECT_EQ(constructionFailure(R"({"enum":["Grüße, 50 Ω"]})", GetParam()), "built");
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, MalformedSchema, ::testing::Values(SchemaVersion::draft4, SchemaVersion::draft7),
                         [](const auto& info) { return info.param == SchemaVersion::draft4 ? "draft4" : "draft7"; });

// The counterpart of the refused patterns above: these must be accepted at construction and then
// match as ECMAScript would. For each row one text has to match and a close neighbour must not.
TEST(JsonSchemaPatternDraft4, PatternsRapidJsonReadsLikeEcmaScriptAreKept)
{
    struct Row
    {
        const char* pattern;
        const char* matching;
        const char* other;
    };
    // A pattern without anchors may match anywhere: "[0-9]{2,}" finds the 12 in x12, while x1 has
    // too few digits. With both anchors the whole text must fit, so "^(ab|cd)+$" refuses abc for
    // the c left over. "^á" shows that a character of two bytes is handled correctly.
    const Row rows[] = {
        {"^a*$", "aaa", "ab"},
        {"[0-9]{2,}", "x12", "x1"},
        {"^(ab|cd)+$", "abcd", "abc"},
        {"^[^a-c]$", "d", "b"},
        {"^a\\.b$", "a.b", "axb"},
        {"^\\$$", "$", "a"},
        {"f.o", "xfoo", "fo"},
        {"^á", "ábc", "abc"},
        {"^a{2,3}$", "aaa", "aaaa"},
        {"^[a-]$", "-", "b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern);
        // In JSON a backslash must be doubled, so ^a\.b$ is written ^a\\.b$ in the schema. The two
        // raw literals look alike but differ in meaning: as a regex, two backslashes match a
        // single one; as replacement text they are inserted as two, because only the dollar sign
        // is special there.
        const std::string schema = std::string(R"({"pattern":")") +
                                   std::regex_replace(row.pattern, std::regex(R"(\\)"), R"(\\)") + "\"}";
        const Validator validator(schema);
        EXPECT_EQ(rejection(validator, std::string("\"") + row.matching + "\""), "accepted");
        EXPECT_NE(rejection(validator, std::string("\"") + row.other + "\""), "accepted");
    }
}
