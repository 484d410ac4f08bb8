#pragma once

// JSON text read strictly, as scenario files, faults and control requests
// are: a misspelt or malformed request is an error, never half read.

#include <optional>
#include <string>
#include <string_view>

#include <json/json.h>

namespace kxmbsim {

/// The value of `text` under jsoncpp's strict mode (an object or an array at
/// the top, no comments, nothing behind it); nothing when it is not such
/// JSON, with jsoncpp's report (without its final line feed) in `errors`
/// when given.
std::optional<Json::Value> parseStrictJson(std::string_view text, std::string* errors = nullptr);

} // namespace kxmbsim
