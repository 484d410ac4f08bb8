/*
 * Translates a Timestamp to and from a JSON object and describes that object as a schema. The
 * three keys are spelled out in each method, so a change of key belongs in all of them.
 */
#pragma once

#include "TarvelVop/converter/common/structs/Timestamp.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::common::structs {

/// Timestamp as {"sinceEpochInNs", "sinceStartUpInNs", "localTimeOffset"}.
/// Missing keys read as 0 and the empty text.
class TimestampConverter
{
public:
    using type = Timestamp;

    static type fromJsonToVal(const Json::Value& json)
    {
        return type{
            .sinceEpochInNs = json["sinceEpochInNs"].asUInt64(),
            .sinceStartUpInNs = json["sinceStartUpInNs"].asUInt64(),
            .localTimeOffset = json["localTimeOffset"].asString(),
        };
    }

    static Json::Value fromValToJsonValue(const type& value)
    {
        Json::Value json(Json::objectValue);
        // Stored as a 64-bit integer because a present-day nanosecond count, about 1.7e18, is
        // beyond 2^53 (about 9.0e15), where a double stops holding every integer.
        json["sinceEpochInNs"] = Json::UInt64(value.sinceEpochInNs);
        json["sinceStartUpInNs"] = Json::UInt64(value.sinceStartUpInNs);
        json["localTimeOffset"] = value.localTimeOffset;
        return json;
    }

    static std::string getTypeDesc()
    {
        // The limit of 256 is stated only in the schema; fromJsonToVal does not check it.
        return detail::schema::Object()
            .field("sinceEpochInNs", detail::schema::unsignedNumber)
            .field("sinceStartUpInNs", detail::schema::unsignedNumber)
            .field("localTimeOffset", detail::schema::text(256))
            .text();
    }

    TARVEL_VOP_JSON_TEXT_FORMS
};

} // namespace tarvel::vop::common::structs
