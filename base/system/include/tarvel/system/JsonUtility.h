#pragma once

#include <string>
#include <string_view>

#include <json/value.h>

namespace tarvel::system {

/// The one way the system turns a Json::Value into text and back.
///
/// Text is jsoncpp's compact one-line form (object keys sorted, no blanks,
/// no final line feed); doubles are written with 17 significant digits, so
/// 0.1 reads "0.10000000000000001" and parses back to the same double.
/// Reading is lenient and never fails. All functions are reentrant.
class JsonUtility
{
public:
    static std::string toJsonString(const Json::Value& value);

    /// Same as toJsonString.
    static std::string JsonValueToString(const Json::Value& value);

    /// Parses `text` (comments allowed, any value as root). Never throws and
    /// reports no error: text that does not parse gives what was read before
    /// the reader stopped, a null value when it stopped before the first
    /// value ("5abc" gives 5, "" gives null, "{" gives {}).
    static Json::Value toJsonValue(std::string_view text);

    /// Same as toJsonValue.
    static Json::Value JsonStringToValue(const std::string& text);
};

} // namespace tarvel::system
