/*
 * Builds one schema back end for the requested draft and forwards validation to it. The schema is
 * compiled once, in the constructor; each validate() call then only hands its text to that back
 * end. Both paths let std::invalid_argument through and turn other standard exceptions into it.
 */
#include "tarvel/system/json/Validator.h"

#include <exception>
#include <stdexcept>

#include "tarvel/system/Exception.h"

#include "json/RapidJSONValidator.h"
#include "json/ValijsonValidator.h"

namespace tarvel::system::json {

namespace {

std::unique_ptr<detail::ValidatorImpl> makeBackEnd(const std::string& schema, SchemaVersion version)
{
    switch (version) {
    case SchemaVersion::draft4:
        return std::make_unique<detail::RapidJSONValidator>(schema);
    case SchemaVersion::draft7:
        return std::make_unique<detail::ValijsonValidator>(schema);
    }
    // Reached when version holds none of the enumerators, for example after a cast from an
    // integer.
    throw std::invalid_argument("invalid version");
}

} // namespace

Validator::Validator(std::string schema)
    : Validator(std::move(schema), SchemaVersion::draft4)
{
}

Validator::Validator(std::string schema, SchemaVersion version)
{
    // Callers catch one type: whatever the back end throws becomes
    // std::invalid_argument with the same text.
    try {
        m_impl = makeBackEnd(schema, version);
    } catch (const std::invalid_argument&) {
        // Without this handler the next one would catch it too, since std::invalid_argument
        // derives from std::exception, and rebuild it from its text alone.
        throw;
    } catch (const std::exception& e) {
        throw std::invalid_argument(e.what());
    }
}

Validator::~Validator() = default;
Validator::Validator(Validator&& other) noexcept = default;
Validator& Validator::operator=(Validator&& other) noexcept = default;

void Validator::validate(const char* json) const
{
    // Checked outside the try block, so the LogicError reaches the caller as it is.
    if (!m_impl) {
        TARVEL_THROW(LogicError, "validate() on a moved-from json::Validator");
    }
    try {
        m_impl->validate(json);
    } catch (const std::invalid_argument&) {
        throw;
    } catch (const std::exception& e) {
        throw std::invalid_argument(e.what());
    }
}

} // namespace tarvel::system::json
