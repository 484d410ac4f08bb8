#pragma once

#include <string>

#include "tarvel/system/json/Validator.h"

namespace tarvel::commframework {

/// One compiled node schema (draft 4) and the check that names the node in
/// its message. Usable from several threads: the schema validator
/// serialises its checks.
class JsonValidator
{
public:
    /// Throws std::invalid_argument when the schema cannot be compiled.
    explicit JsonValidator(std::string schema);

    /// Returns when `value` is valid; otherwise throws std::invalid_argument
    /// "<nodeName>: <value> is not valid. <reason>". A value that is not
    /// JSON is reported the same way, with the parse failure as the reason.
    void validate(const std::string& value, const std::string& nodeName) const;

private:
    tarvel::system::json::Validator m_validator;
};

} // namespace tarvel::commframework
