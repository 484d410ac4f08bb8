#pragma once

// Building blocks of the converters: JSON text forms, the throw of a
// refusal, the element conversions of the plain JSON kinds and the vector
// and fixed-array converters. Every converter is a class of static
// functions only: `type` names its value type; fromJsonToVal decodes
// (from a Json::Value or from JSON text), fromValToJsonValue and
// fromValToJson encode, getTypeDesc gives the JSON-schema text.
//
// Error records carry KX_LOG_TAG, the tag of the library or program that
// compiles the header. The TarvelVop CMake target sets it per consuming
// target; because the code is inline, each shared object must keep its own
// copies (-fvisibility-inlines-hidden), or the dynamic linker would make
// every object log with the tag of the first one loaded. So everything that
// reads KX_LOG_TAG is an inline class member. In the area libraries, which
// are linked into many deliverables, KX_LOG_TAG is `::tarvel::vop::logTag()`
// (TarvelVop/detail/LogTag.h).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "tarvel/system/Exception.h"
#include "tarvel/system/JsonUtility.h"
#include "tarvel/system/Log.h"

#include "TarvelVop/detail/Enumeration.h"
#include "TarvelVop/detail/LogTag.h"
#include "TarvelVop/detail/SchemaText.h"

#ifndef KX_LOG_TAG
#define KX_LOG_TAG "TarvelVop"
#endif

/// The text forms of a converter, over its fromJsonToVal(const Json::Value&)
/// and fromValToJsonValue. Reading parses leniently: text that is not JSON
/// decodes like null. Use inside the converter class.
#define TARVEL_VOP_JSON_TEXT_FORMS                                                              \
    static type fromJsonToVal(const std::string& text)                                          \
    {                                                                                           \
        return fromJsonToVal(::tarvel::system::JsonUtility::toJsonValue(text));                 \
    }                                                                                           \
    static std::string fromValToJson(const type& value)                                         \
    {                                                                                           \
        return ::tarvel::system::JsonUtility::toJsonString(fromValToJsonValue(value));          \
    }

namespace tarvel::vop::detail {

/// Throws tarvel::system::LogicError without message text, carrying `file`,
/// `line` and `function` as its throw location. Generated converters pass
/// their header's include path and their operation's signature as literals,
/// so the location reads the same with every compiler and build folder.
[[noreturn]] inline void throwLogicError(const char* file, int line, const char* function)
{
    ::boost::throw_exception(::tarvel::system::LogicError() << ::tarvel::system::ErrorMessageInfo(std::string()),
                             ::boost::source_location(file, static_cast<std::uint_least32_t>(line), function));
}

/// Element conversions of the plain JSON kinds, for the elements of vectors
/// and fixed arrays (a structure's own fields convert inline): jsoncpp's
/// conversion one way, the JSON kind of the value the other, no bounds
/// checked. jsoncpp's exceptions pass unchanged (asUInt64 of a negative
/// number, asInt64 of one above the signed range, asDouble of a text ...).
struct FlagElement
{
    using type = bool;
    static type fromJsonToVal(const Json::Value& json) { return json.asBool(); }
    static Json::Value fromValToJsonValue(type value) { return Json::Value(value); }
};

/// Unsigned numbers go out as JSON unsigned integers, never as reals: jsoncpp
/// writes a real 1 as "1.0". `T` is std::uint64_t, or unsigned long long
/// where a table fixes that element type.
template <class T = std::uint64_t>
struct UnsignedElement
{
    using type = T;
    static type fromJsonToVal(const Json::Value& json) { return static_cast<T>(json.asUInt64()); }
    static Json::Value fromValToJsonValue(type value) { return Json::Value(Json::UInt64(value)); }
};

struct SignedElement
{
    using type = std::int64_t;
    static type fromJsonToVal(const Json::Value& json) { return json.asInt64(); }
    static Json::Value fromValToJsonValue(type value) { return Json::Value(Json::Int64(value)); }
};

struct DecimalElement
{
    using type = double;
    static type fromJsonToVal(const Json::Value& json) { return json.asDouble(); }
    static Json::Value fromValToJsonValue(type value) { return Json::Value(value); }
};

struct TextElement
{
    using type = std::string;
    static type fromJsonToVal(const Json::Value& json) { return json.asString(); }
    static Json::Value fromValToJsonValue(const type& value) { return Json::Value(value); }
};

/// A JSON array of the elements of `values` in order, each encoded by
/// `ElementConverter`; `[]` for none.
template <class ElementConverter, class Values>
Json::Value encodeElements(const Values& values)
{
    Json::Value json(Json::arrayValue);
    for (const auto& value : values) {
        json.append(ElementConverter::fromValToJsonValue(value));
    }
    return json;
}

/// Converter of a std::array of N over the converter of its elements (an
/// ArrayConverter itself for an array of arrays, decoded row by row, outer
/// index first). Decoding starts with every position at the zero value and
/// decodes element i of the JSON array into position i; elements past N are
/// ignored, so nothing is stored beyond N-1, and positions without an
/// element keep the zero value. Null and scalars give all zero values; an
/// object with members makes jsoncpp throw. The first element that fails
/// ends it with that element's exception. Encoding always writes N elements.
template <class ElementConverter, std::size_t N>
class ArrayConverter
{
public:
    using type = std::array<typename ElementConverter::type, N>;

    static type fromJsonToVal(const Json::Value& json)
    {
        type values{};
        const Json::ArrayIndex count = std::min<Json::ArrayIndex>(json.size(), static_cast<Json::ArrayIndex>(N));
        for (Json::ArrayIndex index = 0; index < count; ++index) {
            values[index] = ElementConverter::fromJsonToVal(json[index]);
        }
        return values;
    }

    static Json::Value fromValToJsonValue(const type& values) { return encodeElements<ElementConverter>(values); }
};

/// Converter of a std::vector over the converter of its elements. Decoding
/// takes every element of the JSON value in jsoncpp's iteration order (the
/// elements of an array, the member values of an object, nothing for null
/// or a scalar); the first element that fails ends it with that element's
/// exception. Encoding always gives a JSON array, `[]` when empty.
template <class ElementConverter>
class VectorConverter
{
public:
    using type = std::vector<typename ElementConverter::type>;

    // push_back, not element references: std::vector<bool> has none.
    static type fromJsonToVal(const Json::Value& json)
    {
        type values;
        for (const Json::Value& element : json) {
            values.push_back(ElementConverter::fromJsonToVal(element));
        }
        return values;
    }

    static Json::Value fromValToJsonValue(const type& values) { return encodeElements<ElementConverter>(values); }

    static std::string getTypeDesc()
    {
        return schema::vector(ElementConverter::getTypeDesc());
    }

    TARVEL_VOP_JSON_TEXT_FORMS
};

} // namespace tarvel::vop::detail
