#pragma once

namespace tarvel::system::json::detail {

/// One schema back end. Implementations throw std::invalid_argument for
/// invalid texts; `validate` must be callable from several threads.
class ValidatorImpl
{
public:
    virtual ~ValidatorImpl() = default;
    virtual void validate(const char* json) const = 0;
};

} // namespace tarvel::system::json::detail
