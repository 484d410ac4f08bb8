/*
 * Converts values between C++ types and JSON, both as Json::Value trees and as text. Each
 * converter has hand-written value forms, and a macro adds the text forms on top of them, so the
 * rules for a type live in one place. The functions keep no state between calls. Input of an
 * unsuitable type surfaces as the exception jsoncpp throws, since nothing here catches it.
 */
#include "tarvel/zol/Converters.h"

#include <json/value.h>

#include "tarvel/system/Base64.h"
#include "tarvel/system/JsonUtility.h"

namespace tarvel::zol {

namespace {

using tarvel::system::JsonUtility;

// Returns a Json::Value so that the call in the macro picks the value overload; passing the string
// on would select the text form again and recurse without end.
Json::Value parse(const std::string& text)
{
    return JsonUtility::toJsonValue(text);
}

} // namespace

// The text forms are the same for every converter: parse, then the value
// form; the value form, then one line of text.
#define TARVEL_ZOL_DEFINE_TEXT_FORMS(Name, Type)                     \
    Type Name::fromJsonToVal(const std::string& jsonText)            \
    {                                                                \
        return fromJsonToVal(parse(jsonText));                       \
    }                                                                \
    std::string Name::fromValToJson(const Type& value)               \
    {                                                                \
        return JsonUtility::toJsonString(fromValToJsonValue(value)); \
    }

bool BoolConverter::fromJsonToVal(const Json::Value& value)
{
    // jsoncpp reads null as false and a number as whether it is nonzero, so 2 gives true; a string
    // throws.
    return value.asBool();
}

Json::Value BoolConverter::fromValToJsonValue(const bool& value)
{
    return Json::Value(value);
}

TARVEL_ZOL_DEFINE_TEXT_FORMS(BoolConverter, bool)

std::int64_t IntConverter::fromJsonToVal(const Json::Value& value)
{
    // Null reads as 0 and a fraction is cut towards zero, so 3.7 gives 3; a string throws even if
    // it holds digits.
    return value.asInt64();
}

Json::Value IntConverter::fromValToJsonValue(const std::int64_t& value)
{
    // The cast names the exact constructor: where std::int64_t and Json::Int64 are different
    // types, the integer overloads would be ambiguous.
    return Json::Value(static_cast<Json::Int64>(value));
}

TARVEL_ZOL_DEFINE_TEXT_FORMS(IntConverter, std::int64_t)

std::uint64_t UIntConverter::fromJsonToVal(const Json::Value& value)
{
    // A negative number throws instead of wrapping, as -1 lies outside the unsigned range.
    return value.asUInt64();
}

Json::Value UIntConverter::fromValToJsonValue(const std::uint64_t& value)
{
    return Json::Value(static_cast<Json::UInt64>(value));
}

TARVEL_ZOL_DEFINE_TEXT_FORMS(UIntConverter, std::uint64_t)

double DecimalConverter::fromJsonToVal(const Json::Value& value)
{
    // Integers are accepted too, so 5 reads as 5.0.
    return value.asDouble();
}

Json::Value DecimalConverter::fromValToJsonValue(const double& value)
{
    return Json::Value(value);
}

TARVEL_ZOL_DEFINE_TEXT_FORMS(DecimalConverter, double)

std::string StringConverter::fromJsonToVal(const Json::Value& value)
{
    // Scalars are turned into text, so true reads as "true" and null as an empty string; arrays
    // and objects throw.
    return value.asString();
}

Json::Value StringConverter::fromValToJsonValue(const std::string& value)
{
    return Json::Value(value);
}

TARVEL_ZOL_DEFINE_TEXT_FORMS(StringConverter, std::string)

Json::Value JsonValueConverter::fromJsonToVal(const Json::Value& value)
{
    return value;
}

Json::Value JsonValueConverter::fromValToJsonValue(const Json::Value& value)
{
    return value;
}

TARVEL_ZOL_DEFINE_TEXT_FORMS(JsonValueConverter, Json::Value)

std::vector<unsigned char> BinaryConverter::fromJsonToVal(const Json::Value& value)
{
    const std::string text = value.asString();
    // Four base64 characters carry at most three bytes, so the text's own length is room enough: 8
    // characters need at most 6 bytes. The vector is cut to the decoded length afterwards.
    std::vector<unsigned char> bytes(text.size());
    const int length = tarvel::system::base64_decode(bytes.data(), static_cast<unsigned>(bytes.size()),
                                                     reinterpret_cast<const unsigned char*>(text.data()),
                                                     static_cast<unsigned>(text.size()));
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

Json::Value BinaryConverter::fromValToJsonValue(const std::vector<unsigned char>& value)
{
    // Room for the encoder's own bound (4n/3 + 4) with a margin.
    std::string text(4 * value.size() / 3 + 10, '\0');
    // For 3 bytes the buffer has 4 * 3 / 3 + 10 = 14 characters while their base64 form takes 4;
    // the resize below drops the rest, which would otherwise end up in the JSON string as null
    // characters.
    const int length =
        tarvel::system::base64_encode(reinterpret_cast<unsigned char*>(text.data()), static_cast<unsigned>(text.size()),
                                      value.data(), static_cast<unsigned>(value.size()));
    text.resize(static_cast<std::size_t>(length));
    return Json::Value(text);
}

// The type is a macro argument, so it must not contain a bare comma, which the preprocessor would
// take as the start of another argument.
TARVEL_ZOL_DEFINE_TEXT_FORMS(BinaryConverter, std::vector<unsigned char>)

IntDynamicMeta IntDynamicMetaConverter::fromJsonToVal(const Json::Value& value)
{
    IntDynamicMeta meta;
    // A missing member reads as null and so becomes 0: an object with just min set to 1 gives min
    // 1, max 0 and step 0.
    meta.min = static_cast<std::int32_t>(value["min"].asInt64());
    meta.max = static_cast<std::int32_t>(value["max"].asInt64());
    meta.step = static_cast<std::uint32_t>(value["step"].asUInt64());
    return meta;
}

Json::Value IntDynamicMetaConverter::fromValToJsonValue(const IntDynamicMeta& value)
{
    Json::Value json(Json::objectValue);
    json["min"] = static_cast<Json::Int>(value.min);
    json["max"] = static_cast<Json::Int>(value.max);
    json["step"] = static_cast<Json::UInt>(value.step);
    return json;
}

TARVEL_ZOL_DEFINE_TEXT_FORMS(IntDynamicMetaConverter, IntDynamicMeta)

UIntDynamicMeta UIntDynamicMetaConverter::fromJsonToVal(const Json::Value& value)
{
    UIntDynamicMeta meta;
    // The 64-bit read accepts more than the field can hold; the cast keeps the low 32 bits, so
    // 4294967297 becomes 1.
    meta.min = static_cast<std::uint32_t>(value["min"].asUInt64());
    meta.max = static_cast<std::uint32_t>(value["max"].asUInt64());
    meta.step = static_cast<std::uint32_t>(value["step"].asUInt64());
    return meta;
}

Json::Value UIntDynamicMetaConverter::fromValToJsonValue(const UIntDynamicMeta& value)
{
    Json::Value json(Json::objectValue);
    json["min"] = static_cast<Json::UInt>(value.min);
    json["max"] = static_cast<Json::UInt>(value.max);
    json["step"] = static_cast<Json::UInt>(value.step);
    return json;
}

TARVEL_ZOL_DEFINE_TEXT_FORMS(UIntDynamicMetaConverter, UIntDynamicMeta)

DecimalDynamicMeta DecimalDynamicMetaConverter::fromJsonToVal(const Json::Value& value)
{
    DecimalDynamicMeta meta;
    meta.min = value["min"].asDouble();
    meta.max = value["max"].asDouble();
    meta.step = value["step"].asDouble();
    return meta;
}

Json::Value DecimalDynamicMetaConverter::fromValToJsonValue(const DecimalDynamicMeta& value)
{
    Json::Value json(Json::objectValue);
    json["min"] = value.min;
    json["max"] = value.max;
    json["step"] = value.step;
    return json;
}

TARVEL_ZOL_DEFINE_TEXT_FORMS(DecimalDynamicMetaConverter, DecimalDynamicMeta)

#undef TARVEL_ZOL_DEFINE_TEXT_FORMS

} // namespace tarvel::zol
