#pragma once

#include <memory>
#include <string>

#include "json/ValidatorImpl.h"

namespace valijson {
class Schema;
}

namespace tarvel::system::json::detail {

/// Draft 7 on valijson. Its "multipleOf" compares the remainder with an
/// absolute epsilon and rejects 23.3 against 0.1, so the keyword is compiled
/// into a constraint of our own with the tolerance of isMultipleOf.
/// The compiled schema is read-only; every validation has its own state.
class ValijsonValidator final : public ValidatorImpl
{
public:
    explicit ValijsonValidator(const std::string& schema);
    ~ValijsonValidator() override;
    void validate(const char* json) const override;

private:
    std::unique_ptr<valijson::Schema> m_schema;
};

} // namespace tarvel::system::json::detail
