/*
 * Validates JSON texts against one draft 4 schema with RapidJSON, but checks most "multipleOf"
 * rules itself. The constructor parses the schema, checks its shape, rewrites it, moves the
 * "multipleOf" keywords it can reach into a rule tree and compiles the rest. validate() then
 * checks the syntax, streams the text through the compiled schema, and parses it a second time for
 * the rule tree if that holds any rule. Failures are reported as std::invalid_argument.
 */
#include "json/RapidJSONValidator.h"

#include <cstring>
#include <stdexcept>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "json/RapidJsonText.h"
#include "json/SchemaShape.h"

namespace tarvel::system::json::detail {

namespace {

std::optional<MultipleOfStep> stepOf(const rapidjson::Value& keyword)
{
    if (!keyword.IsNumber() || !(keyword.GetDouble() > 0.0)) {
        return std::nullopt; // refused by the shape check before
    }
    MultipleOfStep step;
    step.value = keyword.GetDouble();
    // A step written as 2 is kept in both forms and allows the exact integer check; 0.5 is kept as
    // a double only.
    if (keyword.IsInt64()) {
        step.integer = keyword.GetInt64();
    }
    return step;
}

// Erases each "multipleOf" it takes over, so RapidJSON no longer applies its own check to it, and
// returns a tree that mirrors the nesting of the schema. It descends through "properties" and
// "items" only; the keyword below others such as "allOf" stays in the schema and is left to
// RapidJSON.
MultipleOfRules takeMultipleOf(rapidjson::Value& schema)
{
    MultipleOfRules rules;
    // "$ref" replaces its siblings in draft 4: nothing of them is checked.
    if (!schema.IsObject() || schema.HasMember("$ref")) {
        return rules;
    }
    if (auto it = schema.FindMember("multipleOf"); it != schema.MemberEnd()) {
        rules.step = stepOf(it->value);
        if (rules.step) {
            // Erasing may move other members, so each later keyword is looked up afresh instead of
            // through an older iterator.
            schema.EraseMember(it);
        }
    }
    if (auto it = schema.FindMember("properties"); it != schema.MemberEnd() && it->value.IsObject()) {
        for (auto& property : it->value.GetObject()) {
            auto sub = takeMultipleOf(property.value);
            // Branches without rules are dropped, so that empty() on the root tells whether there
            // is anything to check at all.
            if (!sub.empty()) {
                rules.properties.push_back(
                    {std::string(property.name.GetString(), property.name.GetStringLength()), std::move(sub)});
            }
        }
    }
    if (auto it = schema.FindMember("items"); it != schema.MemberEnd()) {
        if (it->value.IsObject()) {
            auto sub = takeMultipleOf(it->value);
            if (!sub.empty()) {
                rules.items = std::make_unique<MultipleOfRules>(std::move(sub));
            }
        } else if (it->value.IsArray()) {
            bool any = false;
            for (auto& item : it->value.GetArray()) {
                // Entries without a rule are kept too, because satisfies() matches them by
                // position: for [{}, {"multipleOf": 5}] the rule must stay at index 1.
                rules.tupleItems.push_back(takeMultipleOf(item));
                any = any || !rules.tupleItems.back().empty();
            }
            if (!any) {
                rules.tupleItems.clear();
            }
        }
    }
    return rules;
}

// RapidJSON 1.1 corrupts its validation stack (a crash in release builds)
// when a property matches "patternProperties" of a schema whose
// "additionalProperties" is false. With a schema that nothing satisfies in
// its place it takes a sound path: a property that matches a pattern must
// satisfy the pattern, any other one fails (reported as keyword "not").
void avoidPatternPropertiesCrash(rapidjson::Value& schema, rapidjson::Document::AllocatorType& allocator)
{
    if (!schema.IsObject()) {
        return;
    }
    const auto additional = schema.FindMember("additionalProperties");
    if (additional != schema.MemberEnd() && additional->value.IsFalse() && schema.HasMember("patternProperties")) {
        rapidjson::Value nothing(rapidjson::kObjectType);
        nothing.AddMember("not", rapidjson::Value(rapidjson::kObjectType), allocator);
        // RapidJSON assignment moves the value, leaving {"not": {}} in the schema; the empty
        // schema accepts everything, so its negation accepts nothing.
        additional->value = nothing;
    }
    for (auto& member : schema.GetObject()) {
        // Only known keywords are followed, so data inside "enum" or "default" that merely looks
        // like a schema is not rewritten.
        const std::string keyword(member.name.GetString(), member.name.GetStringLength());
        if (keyword == "additionalItems" || keyword == "additionalProperties" || keyword == "items" ||
            keyword == "not" || keyword == "allOf" || keyword == "anyOf" || keyword == "oneOf") {
            if (member.value.IsArray()) {
                for (auto& item : member.value.GetArray()) {
                    avoidPatternPropertiesCrash(item, allocator);
                }
            } else {
                avoidPatternPropertiesCrash(member.value, allocator);
            }
        } else if ((keyword == "definitions" || keyword == "properties" || keyword == "patternProperties" ||
                    keyword == "dependencies") &&
                   member.value.IsObject()) {
            // The member names here are property names, patterns or definition names rather than
            // keywords, so the recursion goes straight to their values. A "dependencies" entry may
            // be an array of names, which the check at the top skips.
            for (auto& sub : member.value.GetObject()) {
                avoidPatternPropertiesCrash(sub.value, allocator);
            }
        }
    }
}

// Walks the instance and the rule tree together. A rule applies only where the type fits: a step
// ignores a string, and an absent property passes, since types and required members are the
// compiled schema's business.
bool satisfies(const rapidjson::Value& instance, const MultipleOfRules& rules)
{
    if (rules.step && instance.IsNumber()) {
        // Integers within 64 bits avoid the conversion to double: 7 against step 2 leaves
        // remainder 1 and fails. Larger ones take the tolerant check.
        const bool ok = instance.IsInt64() ? isMultipleOf(instance.GetInt64(), *rules.step)
                                           : isMultipleOf(instance.GetDouble(), *rules.step);
        if (!ok) {
            return false;
        }
    }
    if (instance.IsObject()) {
        for (const auto& [name, sub] : rules.properties) {
            // StringRef with an explicit length copies nothing and also matches names that contain
            // a zero character.
            const auto it = instance.FindMember(rapidjson::StringRef(name.data(), name.size()));
            if (it != instance.MemberEnd() && !satisfies(it->value, sub)) {
                return false;
            }
        }
    }
    if (instance.IsArray()) {
        const auto array = instance.GetArray();
        for (rapidjson::SizeType i = 0; i < array.Size(); ++i) {
            if (rules.items && !satisfies(array[i], *rules.items)) {
                return false;
            }
            // Elements beyond the end of the tuple have no step rule of their own.
            if (i < rules.tupleItems.size() && !satisfies(array[i], rules.tupleItems[i])) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool MultipleOfRules::empty() const
{
    return !step && properties.empty() && !items && tupleItems.empty();
}

RapidJSONValidator::RapidJSONValidator(const std::string& schema)
    : m_schemaText(schema)
{
    rapidjson::Document document;
    if (!parseJson(document, schema.data(), schema.size())) {
        throw std::invalid_argument(schema);
    }
    // RapidJSON asserts or crashes on schemas of an unexpected shape.
    checkSchemaShape(document, Draft::four);
    // Both rewrites must come before the SchemaDocument is built, as it compiles the document in
    // its present state. The shape check precedes them, so they work on a schema of known form.
    avoidPatternPropertiesCrash(document, document.GetAllocator());
    m_multipleOf = takeMultipleOf(document);
    m_schema = std::make_unique<rapidjson::SchemaDocument>(document);
    // The validator refers to *m_schema, which therefore has to be built first and must outlive
    // it.
    m_validator = std::make_unique<rapidjson::SchemaValidator>(*m_schema);
}

void RapidJSONValidator::validate(const char* json) const
{
    if (json == nullptr) {
        throw std::invalid_argument("");
    }
    // Syntax (and depth) first, so that a broken text is reported as such
    // even where the schema would have stopped at an earlier violation.
    const std::size_t length = std::strlen(json);
    if (!isReadableJson(json, length)) {
        throw std::invalid_argument(json);
    }
    {
        // The one validator carries state through a run, so concurrent validate() calls take
        // turns; Reset() clears what the previous text left behind.
        std::lock_guard lock(m_mutex);
        m_validator->Reset();
        rapidjson::Reader reader;
        rapidjson::MemoryStream stream(json, length);
        reader.Parse<parseFlags>(stream, *m_validator);
        // The reader stops as soon as the validator rejects a value, so the outcome is taken from
        // the validator and not from the parse result.
        if (!m_validator->IsValid()) {
            throw std::invalid_argument(_message(m_validator->GetInvalidSchemaKeyword()));
        }
    }
    // Runs outside the lock because it uses only a local document and the rules fixed at
    // construction. The second parse is spent only on schemas that have such rules.
    if (!m_multipleOf.empty()) {
        rapidjson::Document instance;
        instance.Parse<parseFlags>(json, length);
        if (!satisfies(instance, m_multipleOf)) {
            throw std::invalid_argument(_message("multipleOf"));
        }
    }
}

std::string RapidJSONValidator::_message(const char* keyword) const
{
    // Uses the text as passed to the constructor, so the message shows the schema before the
    // rewrites.
    return "Invalid schema:" + m_schemaText + ". Invalid keyword: " + keyword;
}

} // namespace tarvel::system::json::detail
