/*
 * Translates a UnitConnection to and from a JSON object and builds the schema text for it. The
 * three texts are handled here, while the generation is left to GenerationConverter in both
 * directions and in the schema.
 */
#pragma once

#include "TarvelVop/converter/vtx/enums/GenerationConverter.h"
#include "TarvelVop/converter/vtx/structs/UnitConnection.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::vtx::structs {

/// UnitConnection as {"serialNumber", "ipAddress", "hostname", "generation"}.
class UnitConnectionConverter
{
public:
    using type = UnitConnection;

    static type fromJsonToVal(const Json::Value& json)
    {
        // Initialisers run in the order written, so the generation is converted only after the
        // three texts have been read. A missing text key gives an empty string.
        return type{
            .serialNumber = json["serialNumber"].asString(),
            .ipAddress = json["ipAddress"].asString(),
            .hostname = json["hostname"].asString(),
            .generation = enums::GenerationConverter::fromJsonToVal(json["generation"]),
        };
    }

    static Json::Value fromValToJsonValue(const type& value)
    {
        Json::Value json(Json::objectValue);
        json["serialNumber"] = value.serialNumber;
        json["ipAddress"] = value.ipAddress;
        json["hostname"] = value.hostname;
        json["generation"] = enums::GenerationConverter::fromValToJsonValue(value.generation);
        return json;
    }

    static std::string getTypeDesc()
    {
        // The text limits 6, 45 and 40 appear only in this description; neither conversion
        // function checks a length.
        return detail::schema::Object()
            .field("serialNumber", detail::schema::text(6))
            .field("ipAddress", detail::schema::text(45))
            .field("hostname", detail::schema::text(40))
            .field("generation", enums::GenerationConverter::getTypeDesc())
            .text();
    }

    TARVEL_VOP_JSON_TEXT_FORMS
};

} // namespace tarvel::vop::vtx::structs
