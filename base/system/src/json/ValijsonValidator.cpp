#include "json/ValijsonValidator.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

// valijson reports errors by exception only with VALIJSON_USE_EXCEPTIONS;
// without it a bad schema would abort the process. Its RapidJSON adapter
// would then also redefine RAPIDJSON_ASSERT, which must stay the same in
// every file of the library (they share RapidJSON's inline code), so the
// adapter is included while the switch is off.
#define VALIJSON_USE_EXCEPTIONS 1
#include <valijson/exceptions.hpp>
#undef VALIJSON_USE_EXCEPTIONS
#include <valijson/adapters/rapidjson_adapter.hpp>
#define VALIJSON_USE_EXCEPTIONS 1

#include <rapidjson/document.h>
#include <valijson/constraint_builder.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>

#include "json/JsonPointer.h"
#include "json/MetaSchemaDraft7.h"
#include "json/MultipleOf.h"
#include "json/RapidJsonText.h"
#include "json/SchemaShape.h"

namespace tarvel::system::json::detail {

namespace {

// Name under which "multipleOf" reaches our constraint builder; the
// parser's own handling of "multipleOf" cannot be switched off.
constexpr const char* tolerantMultipleOf = "tarvel:multipleOf";

std::string numberText(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

class TolerantMultipleOfConstraint final : public valijson::constraints::PolyConstraint
{
public:
    explicit TolerantMultipleOfConstraint(MultipleOfStep step)
        : m_step(step)
    {
    }

    bool validate(const valijson::adapters::Adapter& target, const std::vector<std::string>& context,
                  valijson::ValidationResults* results) const override
    {
        if (!target.isNumber()) {
            return true;
        }
        const double number = target.getNumber();
        // Integers beyond the int64 range would wrap in getInteger(); they
        // take the double path.
        std::int64_t integer = 0;
        const bool exact = target.isInteger() && std::fabs(number) < 9.2e18 && target.getInteger(integer);
        const bool ok = exact ? isMultipleOf(integer, m_step) : isMultipleOf(number, m_step);
        if (!ok && results != nullptr) {
            results->pushError(context, "Value should be a multiple of " + numberText(m_step.value));
        }
        return ok;
    }

private:
    Constraint* cloneInto(void* place) const override { return new (place) TolerantMultipleOfConstraint(*this); }
    size_t sizeOf() const override { return sizeof(TolerantMultipleOfConstraint); }

    MultipleOfStep m_step;
};

class TolerantMultipleOfBuilder final : public valijson::ConstraintBuilder
{
public:
    valijson::constraints::Constraint* make(const valijson::adapters::Adapter& node) const override
    {
        MultipleOfStep step;
        step.value = node.getNumber();
        std::int64_t integer = 0;
        if (node.isInteger() && node.getInteger(integer) && integer > 0) {
            step.integer = integer;
        }
        return new TolerantMultipleOfConstraint(step);
    }
};

// Renames "multipleOf" to our keyword wherever draft 7 places a schema.
// A keyword with a bad value keeps its name, so valijson reports it.
void renameMultipleOf(rapidjson::Value& schema, rapidjson::Document::AllocatorType& allocator)
{
    if (!schema.IsObject()) {
        return;
    }
    for (auto& member : schema.GetObject()) {
        if (member.name == "multipleOf" && member.value.IsNumber() && member.value.GetDouble() > 0.0) {
            member.name.SetString(tolerantMultipleOf, allocator);
        }
    }
    auto schemaOrList = [&](rapidjson::Value& sub) {
        if (sub.IsArray()) {
            for (auto& item : sub.GetArray()) {
                renameMultipleOf(item, allocator);
            }
        } else {
            renameMultipleOf(sub, allocator);
        }
    };
    auto schemaMap = [&](rapidjson::Value& sub) {
        if (sub.IsObject()) {
            for (auto& member : sub.GetObject()) {
                renameMultipleOf(member.value, allocator);
            }
        }
    };
    for (auto& member : schema.GetObject()) {
        const std::string keyword(member.name.GetString(), member.name.GetStringLength());
        if (keyword == "additionalItems" || keyword == "additionalProperties" || keyword == "contains" ||
            keyword == "if" || keyword == "then" || keyword == "else" || keyword == "not" ||
            keyword == "propertyNames" || keyword == "items" || keyword == "allOf" || keyword == "anyOf" ||
            keyword == "oneOf") {
            schemaOrList(member.value);
        } else if (keyword == "definitions" || keyword == "properties" || keyword == "patternProperties" ||
                   keyword == "dependencies") {
            schemaMap(member.value);
        }
    }
}

rapidjson::Document parse(const char* text, std::size_t length)
{
    rapidjson::Document document;
    std::string reason;
    if (!parseJson(document, text, length, &reason)) {
        throw std::invalid_argument("not JSON: " + reason);
    }
    return document;
}

const rapidjson::Document* fetchDocument(const std::string& uri)
{
    const std::string known = metaSchemaDraft7Uri;
    if (uri != known && uri != known + "#") {
        return nullptr; // remote schemas are never downloaded
    }
    return new rapidjson::Document(parse(metaSchemaDraft7, std::strlen(metaSchemaDraft7)));
}

void freeDocument(const rapidjson::Document* document)
{
    delete document;
}

// valijson names the instance location as {"<root>", "[name]", "[0]"};
// we show it as a JSON pointer fragment, "#/name/0".
std::string instanceLocation(const std::vector<std::string>& context)
{
    std::string location = "#";
    for (const auto& part : context) {
        if (part == "<root>") {
            continue;
        }
        const bool bracketed = part.size() >= 2 && part.front() == '[' && part.back() == ']';
        location += "/" + jsonPointerToken(bracketed ? part.substr(1, part.size() - 2) : part);
    }
    return location;
}

} // namespace

ValijsonValidator::ValijsonValidator(const std::string& schema)
    : m_schema(std::make_unique<valijson::Schema>())
{
    rapidjson::Document document = parse(schema.data(), schema.size());
    // valijson divides by a "multipleOf" of 0 and follows a "$ref" to itself
    // until the stack is gone.
    static const rapidjson::Document metaSchema = parse(metaSchemaDraft7, std::strlen(metaSchemaDraft7));
    checkSchemaShape(document, Draft::seven, &metaSchema);
    renameMultipleOf(document, document.GetAllocator());
    valijson::SchemaParser parser(valijson::SchemaParser::kDraft7);
    parser.addConstraintBuilder(tolerantMultipleOf, new TolerantMultipleOfBuilder);
    parser.populateSchema(valijson::adapters::RapidJsonAdapter(document), *m_schema, fetchDocument, freeDocument);
}

ValijsonValidator::~ValijsonValidator() = default;

void ValijsonValidator::validate(const char* json) const
{
    if (json == nullptr) {
        throw std::invalid_argument("no JSON text");
    }
    const rapidjson::Document instance = parse(json, std::strlen(json));

    // A validator per call: valijson's keeps a regex cache, so it is not
    // shared between threads; the compiled schema is only read.
    valijson::Validator validator;
    valijson::ValidationResults results;
    if (validator.validate(*m_schema, valijson::adapters::RapidJsonAdapter(instance), &results)) {
        return;
    }
    std::string message;
    for (const auto& error : results) {
        if (!message.empty()) {
            message += '\n';
        }
        message += instanceLocation(error.context) + ": " + error.description;
    }
    throw std::invalid_argument(message.empty() ? std::string("#: invalid") : message);
}

} // namespace tarvel::system::json::detail
