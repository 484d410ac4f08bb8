#pragma once

#include <optional>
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
///
/// Texts are UTF-8 and are never changed on the way: JSON cannot carry
/// other bytes, and jsoncpp's writer would otherwise rewrite them (and
/// swallow the byte after a cut sequence), so two different keys could
/// become one. Writing refuses such a value, reading such a text gives null.
class JsonUtility
{
public:
    /// Throws std::invalid_argument when a string or member name of `value`
    /// is not well-formed UTF-8 (nothing else fails).
    static std::string toJsonString(const Json::Value& value);

    /// Same as toJsonString.
    static std::string JsonValueToString(const Json::Value& value);

    /// Parses `text` (comments allowed, any value as root). Never throws and
    /// reports no error: text that does not parse gives what was read before
    /// the reader stopped, a null value when it stopped before the first
    /// value ("5abc" gives 5, "" gives null, "{" gives {}). A text that is
    /// not well-formed UTF-8, or whose escapes spell one that is not (a lone
    /// surrogate "\\udc00"), gives null.
    static Json::Value toJsonValue(std::string_view text);

    /// Same as toJsonValue.
    static Json::Value JsonStringToValue(const std::string& text);

    /// Where in `value` the first string or member name that is not
    /// well-formed UTF-8 sits, as a JSON pointer ("" for the value itself,
    /// "/a/0"); std::nullopt when every text is well-formed.
    static std::optional<std::string> invalidUtf8Location(const Json::Value& value);
};

} // namespace tarvel::system
