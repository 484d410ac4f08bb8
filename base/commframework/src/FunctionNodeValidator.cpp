/*
 * Checks the arguments of a function call against a schema taken from the function's metadata. The
 * constructor looks it up once and logs a warning if a level is missing, which leaves validation
 * disabled but the object usable. Arguments given as a JSON value are turned into text and take
 * the same path as text.
 */
#include "tarvel/commframework/FunctionNodeValidator.h"

#include <json/value.h>

#include "tarvel/commframework/JsonValidator.h"
#include "tarvel/system/JsonUtility.h"
#include "tarvel/system/Log.h"

#include "Metadata.h"

namespace tarvel::commframework {

using nodemeta::compactText;
using nodemeta::member;
using nodemeta::parse;

FunctionNodeValidator::FunctionNodeValidator(const std::string& nodeName, const std::string& metadata)
    : m_nodeName(nodeName)
{
    rapidjson::Document document;
    if (!parse(document, metadata)) {
        TARVEL_LOG(warning, "libTarvelCommFramework",
                   "function node " << m_nodeName
                                    << " metadata is not in json format. Could not extract type description for "
                                       "value validation -> Validation disabled");
        return;
    }
    const auto* types = member(document, "functionNodeType");
    if (types == nullptr) {
        TARVEL_LOG(warning, "libTarvelCommFramework",
                   "function node " << m_nodeName
                                    << " metadata has no entry functionNodeType. Could not extract type description "
                                       "for value validation -> Validation disabled");
        return;
    }
    // From {"functionNodeType":{"argumentType":{"type":"object"}}} this finds {"type":"object"}. A
    // resultType beside it is not read, so results are not checked here.
    const auto* schema = member(*types, "argumentType");
    if (schema == nullptr) {
        TARVEL_LOG(warning, "libTarvelCommFramework",
                   "function node " << m_nodeName
                                    << " metadata has no entry argumentType. Could not extract type description for "
                                       "value validation -> Validation disabled");
        return;
    }
    // Copied out as text, since schema points into document, which is destroyed when the
    // constructor returns.
    m_schemaValidator = std::make_unique<JsonValidator>(compactText(*schema));
}

FunctionNodeValidator::~FunctionNodeValidator() = default;

bool FunctionNodeValidator::validate(const std::string& arguments) const
{
    // False means unchecked, not refused: refusal has to come as an exception from the validator,
    // because its return leads straight to true.
    if (!m_schemaValidator) {
        return false;
    }
    m_schemaValidator->validate(arguments, m_nodeName);
    return true;
}

bool FunctionNodeValidator::validate(const Json::Value& arguments) const
{
    // The conversion runs even when validation is disabled, as the test for a schema sits in the
    // text overload.
    return validate(tarvel::system::JsonUtility::toJsonString(arguments));
}

} // namespace tarvel::commframework
