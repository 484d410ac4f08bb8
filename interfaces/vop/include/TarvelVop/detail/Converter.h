#pragma once

// Building blocks of the converters: JSON text forms, the throw of a
// refusal and the vector converter. Every converter is a class of static
// functions only: `type` names its value type; fromJsonToVal decodes
// (from a Json::Value or from JSON text), fromValToJsonValue and
// fromValToJson encode, getTypeDesc gives the JSON-schema text.
//
// Error records carry KX_LOG_TAG, the tag of the library or program that
// compiles the header. The TarvelVop CMake target sets it per consuming
// target; because the code is inline, each shared object must keep its own
// copies (-fvisibility-inlines-hidden), or the dynamic linker would make
// every object log with the tag of the first one loaded. So everything that
// reads KX_LOG_TAG is an inline class member.

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "tarvel/system/Exception.h"
#include "tarvel/system/JsonUtility.h"
#include "tarvel/system/Log.h"

#include "TarvelVop/detail/Enumeration.h"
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

    static type fromJsonToVal(const Json::Value& json)
    {
        type values;
        for (const Json::Value& element : json) {
            values.push_back(ElementConverter::fromJsonToVal(element));
        }
        return values;
    }

    static Json::Value fromValToJsonValue(const type& values)
    {
        Json::Value json(Json::arrayValue);
        for (const auto& value : values) {
            json.append(ElementConverter::fromValToJsonValue(value));
        }
        return json;
    }

    static std::string getTypeDesc()
    {
        return schema::vector(ElementConverter::getTypeDesc());
    }

    TARVEL_VOP_JSON_TEXT_FORMS
};

} // namespace tarvel::vop::detail
