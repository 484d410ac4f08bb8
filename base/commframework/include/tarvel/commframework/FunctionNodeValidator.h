#pragma once

#include <memory>
#include <string>

namespace Json {
class Value;
}

namespace tarvel::commframework {

class JsonValidator;

/// Checks the call arguments of a function node against the schema in
/// "functionNodeType"."argumentType" of its metadata (results are not
/// checked). Missing or broken metadata disables the check, with one
/// warning at construction.
class FunctionNodeValidator
{
public:
    FunctionNodeValidator(const std::string& nodeName, const std::string& metadata);
    ~FunctionNodeValidator();
    FunctionNodeValidator(const FunctionNodeValidator&) = delete;
    FunctionNodeValidator& operator=(const FunctionNodeValidator&) = delete;

    /// true: checked and valid; false: nothing to check against. Throws
    /// std::invalid_argument "<node>: <arguments> is not valid. <reason>".
    bool validate(const std::string& arguments) const;

    /// The same for a value, written with JsonUtility::toJsonString first.
    bool validate(const Json::Value& arguments) const;

private:
    std::unique_ptr<JsonValidator> m_schemaValidator;
    std::string m_nodeName;
};

} // namespace tarvel::commframework
