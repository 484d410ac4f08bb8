#pragma once

#include <memory>
#include <string>

namespace tarvel::commframework {

class JsonValidator;

/// Checks the values of a value node against the schema in the member
/// "accessNodeType" of its metadata document. Metadata that is not JSON or
/// lacks the member disables the check, with one warning at construction;
/// a bad schema text throws std::invalid_argument from the constructor.
class DataNodeValidator
{
public:
    DataNodeValidator(std::string nodeName, const std::string& metadata);
    ~DataNodeValidator();
    DataNodeValidator(const DataNodeValidator&) = delete;
    DataNodeValidator& operator=(const DataNodeValidator&) = delete;

    /// true: checked and valid; false: nothing to check against. Throws
    /// std::invalid_argument "<node>: <value> is not valid. <reason>".
    bool validate(const std::string& value) const;

private:
    std::string m_nodeName;
    std::unique_ptr<JsonValidator> m_schemaValidator;
};

} // namespace tarvel::commframework
