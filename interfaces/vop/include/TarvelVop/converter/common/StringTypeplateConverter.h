#pragma once

#include <string>
#include <utility>

#include "TarvelVop/converter/common/StringTypeplate.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::common {

/// StringTypeplate as a JSON object of its thirteen texts, each at most 256
/// characters in the schema. A missing key reads as the empty text.
class StringTypeplateConverter
{
public:
    using type = StringTypeplate;

    static type fromJsonToVal(const Json::Value& json)
    {
        type value;
        for (const auto& [key, member] : fields) {
            value.*member = json[key].asString();
        }
        return value;
    }

    static Json::Value fromValToJsonValue(const type& value)
    {
        Json::Value json(Json::objectValue);
        for (const auto& [key, member] : fields) {
            json[key] = value.*member;
        }
        return json;
    }

    static std::string getTypeDesc()
    {
        detail::schema::Object schema;
        for (const auto& [key, member] : fields) {
            schema.field(key, detail::schema::text(maxLength));
        }
        return schema.text();
    }

    TARVEL_VOP_JSON_TEXT_FORMS

private:
    static constexpr std::size_t maxLength = 256;

    // Declaration order of StringTypeplate, which is also the schema's order
    // (hwCode before readCode, unlike the single nodes of the ident interface).
    static constexpr std::pair<const char*, std::string type::*> fields[] = {
        {"manufacturer", &type::manufacturer},
        {"name", &type::name},
        {"partNumber", &type::partNumber},
        {"variant", &type::variant},
        {"serialNumber", &type::serialNumber},
        {"productDate", &type::productDate},
        {"productIndex", &type::productIndex},
        {"hwCode", &type::hwCode},
        {"readCode", &type::readCode},
        {"testInstruction", &type::testInstruction},
        {"partNumberVariant", &type::partNumberVariant},
        {"kMat", &type::kMat},
        {"version", &type::version},
    };
};

} // namespace tarvel::vop::common
