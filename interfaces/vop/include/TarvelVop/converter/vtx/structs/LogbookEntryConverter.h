#pragma once

#include "TarvelVop/converter/vtx/enums/LogbookEntryTypeConverter.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntry.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntryDetailsConverter.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::vtx::structs {

/// LogbookEntry as {"type", "code", "description", "details"}.
///
/// Reading goes key by key in that order (the details' keys last) and stops
/// at the first failure, so an entry with a bad type and a bad generation
/// writes one error record, for the type. A missing key reads as its zero
/// value; a value that is neither an object nor null, or a key of the wrong
/// JSON kind ("code" negative or a string), makes jsoncpp throw. Writing an
/// entry type or generation outside its enumeration throws
/// tarvel::system::LogicError and returns nothing.
class LogbookEntryConverter
{
public:
    using type = LogbookEntry;

    static type fromJsonToVal(const Json::Value& json)
    {
        return type{
            .type = enums::LogbookEntryTypeConverter::fromJsonToVal(json["type"]),
            .code = json["code"].asUInt64(),
            .description = json["description"].asString(),
            .details = LogbookEntryDetailsConverter::fromJsonToVal(json["details"]),
        };
    }

    static Json::Value fromValToJsonValue(const type& value)
    {
        Json::Value json(Json::objectValue);
        json["type"] = enums::LogbookEntryTypeConverter::fromValToJsonValue(value.type);
        json["code"] = Json::UInt64(value.code);
        json["description"] = value.description;
        json["details"] = LogbookEntryDetailsConverter::fromValToJsonValue(value.details);
        return json;
    }

    static std::string getTypeDesc()
    {
        return detail::schema::Object()
            .field("type", enums::LogbookEntryTypeConverter::getTypeDesc())
            .field("code", detail::schema::unsignedNumber)
            .field("description", detail::schema::text(256))
            .field("details", LogbookEntryDetailsConverter::getTypeDesc())
            .text();
    }

    TARVEL_VOP_JSON_TEXT_FORMS
};

} // namespace tarvel::vop::vtx::structs
