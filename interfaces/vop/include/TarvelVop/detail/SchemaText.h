#pragma once

// JSON-schema texts of the package's types, assembled from fixed fragments.
// Other components and tools compare the texts that end up in node metadata
// character for character, so the fragments keep their exact blanks; a JSON
// writer would sort keys and change the spacing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "TarvelVop/detail/Enumeration.h"

namespace tarvel::vop::detail::schema {

inline constexpr std::string_view enumHead = R"({"enum" : [)";
inline constexpr std::string_view enumTail = "]}";
inline constexpr std::string_view listSeparator = ", ";

inline constexpr std::string_view objectHead = R"({ "type": "object","properties" : {)";
inline constexpr std::string_view keySeparator = ": ";
inline constexpr std::string_view objectRequired = R"(},"required": [)";
inline constexpr std::string_view objectMaxProperties = R"(], "maxProperties" : )";
inline constexpr std::string_view close = "}";

inline constexpr std::string_view arrayHead = R"({"type": "array","items": )";

inline constexpr std::string_view noArgument = R"({"type": "object", "properties": {}, "additionalProperties": false})";
inline constexpr std::string_view noResult = R"({"type": "null"})";
inline constexpr std::string_view functionTypeHead = R"("functionNodeType": {"argumentType": )";
inline constexpr std::string_view functionTypeResult = R"(,"resultType": )";

inline constexpr std::string_view unsignedNumber = R"({"minimum": 0, "multipleOf": 1, "type": "number"})";
inline constexpr std::string_view signedNumber = R"({"multipleOf": 1, "type": "number"})";
inline constexpr std::string_view flag = R"({"type": "boolean"})";

inline constexpr std::string_view boundedHead = R"({"maximum": )";
inline constexpr std::string_view boundedMinimum = R"(, "minimum": )";
inline constexpr std::string_view boundedIntegerTail = R"(, "multipleOf": 1, "type": "number"})";
inline constexpr std::string_view textHead = R"({"maxLength": )";
inline constexpr std::string_view textTail = R"(, "type": "string"})";

/// `{"maxLength": N, "type": "string"}`
inline std::string text(std::size_t maxLength)
{
    std::string result(textHead);
    result += std::to_string(maxLength);
    result += textTail;
    return result;
}

/// `{"maximum": MAX, "minimum": MIN, "multipleOf": 1, "type": "number"}`
inline std::string boundedInteger(std::int64_t minimum, std::int64_t maximum)
{
    std::string result(boundedHead);
    result += std::to_string(maximum);
    result += boundedMinimum;
    result += std::to_string(minimum);
    result += boundedIntegerTail;
    return result;
}

/// `{"enum" : ["t0", "t1", ...]}` with the texts in number order.
template <class Enum>
inline std::string enumeration()
{
    std::string result(enumHead);
    for (std::size_t number = 0; number < enumCount<Enum>(); ++number) {
        if (number != 0) {
            result += listSeparator;
        }
        result += '"';
        result += EnumTexts<Enum>::texts[number];
        result += '"';
    }
    result += enumTail;
    return result;
}

/// `{"type": "array","items": ITEMS}`: a vector.
inline std::string vector(std::string_view items)
{
    std::string result(arrayHead);
    result += items;
    result += close;
    return result;
}

/// A function's type fragment, `"functionNodeType": {"argumentType": ARG,"resultType": RESULT}`:
/// a key and its object, which the node metadata embeds.
inline std::string functionType(std::string_view argument, std::string_view result)
{
    std::string text(functionTypeHead);
    text += argument;
    text += functionTypeResult;
    text += result;
    text += close;
    return text;
}

/// A structure's schema: every field required, "maxProperties" the number
/// of fields, so the object has exactly these keys. Fields are added in
/// declaration order.
class Object
{
public:
    Object& field(std::string_view key, std::string_view schema)
    {
        if (m_fieldCount != 0) {
            m_properties += listSeparator;
            m_required += listSeparator;
        }
        m_properties += '"';
        m_properties += key;
        m_properties += '"';
        m_properties += keySeparator;
        m_properties += schema;
        m_required += '"';
        m_required += key;
        m_required += '"';
        ++m_fieldCount;
        return *this;
    }

    std::string text() const
    {
        std::string result(objectHead);
        result += m_properties;
        result += objectRequired;
        result += m_required;
        result += objectMaxProperties;
        result += std::to_string(m_fieldCount);
        result += close;
        return result;
    }

private:
    std::string m_properties;
    std::string m_required;
    std::size_t m_fieldCount = 0;
};

} // namespace tarvel::vop::detail::schema
