#pragma once

// Converters between a native value and the JSON a node stores. A converter
// is a class of static functions, the converter argument C of the typed node
// templates (ValueNode.h); every converter C for the value type T offers
//
//     static T fromJsonToVal(const Json::Value& value);
//     static T fromJsonToVal(const std::string& jsonText);
//     static Json::Value fromValToJsonValue(const T& value);
//     static std::string fromValToJson(const T& value);
//
// Text is read leniently and written in the one-line form of
// tarvel::system::JsonUtility. Conversion failures are jsoncpp's exceptions
// (Json::LogicError: a value of a type that does not convert, an integer out
// of range); they reach the caller.

#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace tarvel::zol {

/// Range of a signed setting: {"min", "max", "step"}.
struct IntDynamicMeta
{
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::uint32_t step = 0;
};

/// Range of an unsigned setting: {"min", "max", "step"}.
struct UIntDynamicMeta
{
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    std::uint32_t step = 0;
};

/// Range of a decimal setting: {"min", "max", "step"}.
struct DecimalDynamicMeta
{
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;
};

#define TARVEL_ZOL_DECLARE_CONVERTER(Name, Type)                  \
    class Name                                                    \
    {                                                             \
    public:                                                       \
        static Type fromJsonToVal(const Json::Value& value);      \
        static Type fromJsonToVal(const std::string& jsonText);   \
        static Json::Value fromValToJsonValue(const Type& value); \
        static std::string fromValToJson(const Type& value);      \
    }

/// JSON boolean.
TARVEL_ZOL_DECLARE_CONVERTER(BoolConverter, bool);
/// JSON integer, read as a signed 64-bit number.
TARVEL_ZOL_DECLARE_CONVERTER(IntConverter, std::int64_t);
/// JSON integer, read as an unsigned 64-bit number.
TARVEL_ZOL_DECLARE_CONVERTER(UIntConverter, std::uint64_t);
/// JSON real number (written with 17 significant digits).
TARVEL_ZOL_DECLARE_CONVERTER(DecimalConverter, double);
/// JSON string; reading also turns numbers and booleans into their text and
/// null into "".
TARVEL_ZOL_DECLARE_CONVERTER(StringConverter, std::string);
/// Passes the JSON value through.
TARVEL_ZOL_DECLARE_CONVERTER(JsonValueConverter, Json::Value);
/// Bytes as a JSON string of Base64 text (standard alphabet, "=" padding).
/// Reading skips characters outside the alphabet and gives no bytes for a
/// text that is not whole groups of four.
TARVEL_ZOL_DECLARE_CONVERTER(BinaryConverter, std::vector<unsigned char>);
/// {"min", "max", "step"}; an absent member reads as 0, values are narrowed
/// to the fields' 32 bits.
TARVEL_ZOL_DECLARE_CONVERTER(IntDynamicMetaConverter, IntDynamicMeta);
TARVEL_ZOL_DECLARE_CONVERTER(UIntDynamicMetaConverter, UIntDynamicMeta);
TARVEL_ZOL_DECLARE_CONVERTER(DecimalDynamicMetaConverter, DecimalDynamicMeta);

#undef TARVEL_ZOL_DECLARE_CONVERTER

} // namespace tarvel::zol
