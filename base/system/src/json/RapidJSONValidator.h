#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/schema.h>

#include "json/MultipleOf.h"
#include "json/ValidatorImpl.h"

namespace tarvel::system::json::detail {

/// "multipleOf" keywords taken out of a draft-4 schema, in the places our
/// own pass checks them: the schema itself, "properties" and "items".
struct MultipleOfRules
{
    struct Property;

    std::optional<MultipleOfStep> step;
    // Not a std::pair: a pair's member may not be of the type still being
    // defined (clang refuses it).
    std::vector<Property> properties;
    std::unique_ptr<MultipleOfRules> items;
    std::vector<MultipleOfRules> tupleItems;

    bool empty() const;
};

struct MultipleOfRules::Property
{
    std::string name;
    MultipleOfRules rules;
};

/// Draft 4 on RapidJSON's schema validator. RapidJSON rejects 0.3 against a
/// step of 0.1 (it demands an exact binary remainder of 0), so "multipleOf"
/// is removed from the schema before compiling and checked by our own pass.
class RapidJSONValidator final : public ValidatorImpl
{
public:
    explicit RapidJSONValidator(const std::string& schema);
    void validate(const char* json) const override;

private:
    std::string _message(const char* keyword) const;

    std::string m_schemaText;
    MultipleOfRules m_multipleOf;
    std::unique_ptr<rapidjson::SchemaDocument> m_schema;
    // Guards m_validator: RapidJSON's validator carries the state of one
    // validation, and building one per call would cost more than the check.
    mutable std::mutex m_mutex;
    std::unique_ptr<rapidjson::SchemaValidator> m_validator;
};

} // namespace tarvel::system::json::detail
