/*
 * Checks values against one JSON schema and puts the node name and the value into the error text.
 */
#include "tarvel/commframework/JsonValidator.h"

#include <stdexcept>

namespace tarvel::commframework {

JsonValidator::JsonValidator(std::string schema)
    : m_validator(std::move(schema))
{
}

void JsonValidator::validate(const std::string& value, const std::string& nodeName) const
{
    try {
        m_validator.validate(value.c_str());
    } catch (const std::invalid_argument& e) {
        // Same exception type, so callers that catch invalid_argument still match.
        throw std::invalid_argument(nodeName + ": " + value + " is not valid. " + e.what());
    }
}

} // namespace tarvel::commframework
