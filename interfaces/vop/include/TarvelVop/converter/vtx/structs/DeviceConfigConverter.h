/*
 * Translates a DeviceConfig to and from a JSON object and describes that object as a schema text.
 * The three functions repeat the same key names, so a renamed key must change in all of them.
 */
#pragma once

#include "TarvelVop/converter/vtx/structs/DeviceConfig.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::vtx::structs {

/// DeviceConfig as {"enabled", "noOfRfPaths", "noOfRfPathGroups"}; the
/// schema allows 1 to 32 paths and groups, decoding does not check it.
class DeviceConfigConverter
{
public:
    using type = DeviceConfig;

    static type fromJsonToVal(const Json::Value& json)
    {
        // A missing key reads as null, which jsoncpp turns into false or 0: an empty object gives
        // a disabled device with 0 paths, a count the schema excludes.
        return type{
            .enabled = json["enabled"].asBool(),
            .noOfRfPaths = json["noOfRfPaths"].asUInt64(),
            .noOfRfPathGroups = json["noOfRfPathGroups"].asUInt64(),
        };
    }

    static Json::Value fromValToJsonValue(const type& value)
    {
        Json::Value json(Json::objectValue);
        json["enabled"] = value.enabled;
        json["noOfRfPaths"] = Json::UInt64(value.noOfRfPaths);
        json["noOfRfPathGroups"] = Json::UInt64(value.noOfRfPathGroups);
        return json;
    }

    static std::string getTypeDesc()
    {
        return detail::schema::Object()
            .field("enabled", detail::schema::flag)
            .field("noOfRfPaths", detail::schema::boundedInteger(1, 32))
            .field("noOfRfPathGroups", detail::schema::boundedInteger(1, 32))
            .text();
    }

    TARVEL_VOP_JSON_TEXT_FORMS
};

} // namespace tarvel::vop::vtx::structs
