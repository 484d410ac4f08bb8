/*
 * Checks values against the schema under accessNodeType in a node's metadata. The constructor
 * extracts it once; metadata that is not JSON or lacks the entry leaves m_schemaValidator null,
 * and validate then accepts every value.
 */
#include "tarvel/commframework/DataNodeValidator.h"

#include "tarvel/commframework/JsonValidator.h"
#include "tarvel/system/Log.h"

#include "Metadata.h"

namespace tarvel::commframework {

using nodemeta::compactText;
using nodemeta::member;
using nodemeta::parse;

DataNodeValidator::DataNodeValidator(std::string nodeName, const std::string& metadata)
    : m_nodeName(std::move(nodeName))
{
    rapidjson::Document document;
    if (!parse(document, metadata)) {
        TARVEL_LOG(warning, "libTarvelCommFramework",
                   "node " << m_nodeName << " metadata " << metadata
                           << " is not in json format. Could not extract type description for value validation -> "
                              "Validation disabled");
        return;
    }
    const auto* schema = member(document, "accessNodeType");
    if (schema == nullptr) {
        TARVEL_LOG(warning, "libTarvelCommFramework",
                   "node " << m_nodeName << " metadata " << metadata
                           << " has no entry accessNodeType. Could not extract type description for value "
                              "validation -> Validation disabled");
        return;
    }
    // The schema is handed over as text because the pointer leads into document, which ends with
    // this constructor.
    m_schemaValidator = std::make_unique<JsonValidator>(compactText(*schema));
}

DataNodeValidator::~DataNodeValidator() = default;

bool DataNodeValidator::validate(const std::string& value) const
{
    // False tells the caller that nothing was checked. A value that breaks the schema can be
    // reported only by an exception from the call below, since true follows whenever that call
    // returns.
    if (!m_schemaValidator) {
        return false;
    }
    m_schemaValidator->validate(value, m_nodeName);
    return true;
}

} // namespace tarvel::commframework
