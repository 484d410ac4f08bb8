#pragma once

#include "TarvelVop/converter/vtx/enums/GenerationConverter.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntryDetails.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::vtx::structs {

/// LogbookEntryDetails as {"unit", "device", "params", "generation"}.
/// "params" stays one JSON string even when it holds a JSON object.
///
/// Reading goes key by key in that order and stops at the first failure,
/// so one reading writes at most one error record. A missing key reads as
/// 0 (not -1), the empty text or "Unknown"; a key of the wrong JSON kind
/// (a string for "unit", an object for "params") makes jsoncpp throw.
class LogbookEntryDetailsConverter
{
public:
    using type = LogbookEntryDetails;

    static type fromJsonToVal(const Json::Value& json)
    {
        return type{
            .unit = json["unit"].asInt64(),
            .device = json["device"].asInt64(),
            .params = json["params"].asString(),
            .generation = enums::GenerationConverter::fromJsonToVal(json["generation"]),
        };
    }

    static Json::Value fromValToJsonValue(const type& value)
    {
        Json::Value json(Json::objectValue);
        json["unit"] = Json::Int64(value.unit);
        json["device"] = Json::Int64(value.device);
        json["params"] = value.params;
        json["generation"] = enums::GenerationConverter::fromValToJsonValue(value.generation);
        return json;
    }

    static std::string getTypeDesc()
    {
        return detail::schema::Object()
            .field("unit", detail::schema::signedNumber)
            .field("device", detail::schema::signedNumber)
            .field("params", detail::schema::text(65535))
            .field("generation", enums::GenerationConverter::getTypeDesc())
            .text();
    }

    TARVEL_VOP_JSON_TEXT_FORMS
};

} // namespace tarvel::vop::vtx::structs
