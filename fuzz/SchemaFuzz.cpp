// Schema construction and validation: the input is a schema text, a NUL
// byte and an instance text. Whatever they hold, the validator either
// refuses with std::invalid_argument or answers; any other exception, a
// crash or an assertion is a finding. Built once per draft
// (KX_FUZZ_SCHEMA_VERSION).

#include <optional>
#include <stdexcept>

#include "tarvel/system/json/Validator.h"

#include "FuzzSupport.h"

using tarvel::system::json::SchemaVersion;
using tarvel::system::json::Validator;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto [schema, instance] = kx::fuzz::splitAtNul(data, size);
    std::optional<Validator> validator;
    try {
        validator.emplace(schema, SchemaVersion::KX_FUZZ_SCHEMA_VERSION);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    try {
        validator->validate(instance.c_str());
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
