/*
 * Runs the golden JSON texts through the golden schemas with the framework's Validator, so neither
 * side calls a converter here. The first test expects acceptance, the second expects refusal and
 * checks which schema keyword caused it. Both fetch their schemas by name through goldenSchema.
 */
#include <algorithm>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TarvelVop/test/GoldenJsonTexts.h"
#include "TarvelVop/test/GoldenSchemaTexts.h"
#include "tarvel/system/json/Validator.h"

namespace tarvel::vop::test {
namespace {

std::string goldenSchema(std::string_view name)
{
    const auto row = std::find_if(std::begin(goldenSchemaTexts), std::end(goldenSchemaTexts),
                                  [&](const GoldenText& golden) { return golden.name == name; });
    if (row == std::end(goldenSchemaTexts)) {
        // A misspelt name throws, which gtest reports as a failed test, instead of yielding an
        // empty schema.
        throw std::invalid_argument("no golden schema " + std::string(name));
    }
    return std::string(row->text);
}

// The framework checks node values and call arguments against these
// schemas; what the converters write must pass.
TEST(SchemaValidation, EveryGoldenJsonTextSatisfiesItsSchema)
{
    for (const GoldenJson& golden : goldenJsonTexts) {
        SCOPED_TRACE(std::string(golden.schema) + " " + std::string(golden.text));
        const system::json::Validator validator(goldenSchema(golden.schema));
        // The view is copied into a string because validate takes a C string and a view need not
        // be null-terminated.
        EXPECT_NO_THROW(validator.validate(std::string(golden.text).c_str()));
    }

    // Parameter texts may be far longer than descriptions.
    const std::string longParams = R"({"code":1,"description":"","details":{"device":-1,"generation":"Unknown",)"
                                   R"("params":")" + std::string(300, 'p') + R"(","unit":-1},"type":"I"})";
    // 300 characters exceed the 257 at which the next test has a description refused.
    EXPECT_NO_THROW(system::json::Validator(goldenSchema("LogbookEntry")).validate(longParams.c_str()));
}

// The same schemas refuse what the converters never write: so the check
// above is not passing everything.
TEST(SchemaValidation, SchemasRefuseExtraKeysUnknownTextsAndOverlongTexts)
{
    const system::json::Validator entry(goldenSchema("LogbookEntry"));
    // Shared valid part, so that each case below has a single defect and the reported keyword is
    // unambiguous.
    const std::string details = R"("details":{"device":0,"generation":"VTx930","params":"","unit":1})";
    const struct
    {
        std::string text;
        // Schema keyword that must be named in the refusal: a fifth key beside code, description,
        // details and type gives "maxProperties", a missing type gives "required".
        const char* keyword;
    } cases[] = {
        {R"({"code":100,"description":"","extra":1,)" + details + R"(,"type":"E"})", "maxProperties"},
        {R"({"code":100,"description":"",)" + details + "}", "required"},
        {R"({"code":100,"description":"",)" + details + R"(,"type":"e"})", "enum"},
        {R"({"code":-1,"description":"",)" + details + R"(,"type":"E"})", "minimum"},
        {R"({"code":100,"description":")" + std::string(257, 'x') + R"(",)" + details + R"(,"type":"E"})",
         "maxLength"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        try {
            entry.validate(c.text.c_str());
            // Reached only when validate returns without throwing.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(std::string("Invalid keyword: ") + c.keyword));
        }
    }
}

} // namespace
} // namespace tarvel::vop::test
