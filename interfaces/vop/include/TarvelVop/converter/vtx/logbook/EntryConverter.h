#pragma once

#include "TarvelVop/converter/common/structs/TimestampConverter.h"
#include "TarvelVop/converter/vtx/logbook/Entry.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntryConverter.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::vtx::logbook {

/// Entry as the stamped entry object {"value": entry object, "timestamp":
/// timestamp object}. Reads "value" first, then "timestamp"; an object
/// without "timestamp" reads with the all-zero timestamp. A "value" that is
/// a string (the logbook's storage form) makes jsoncpp throw.
class EntryConverter
{
public:
    using type = Entry;

    static type fromJsonToVal(const Json::Value& json)
    {
        return type{
            .value = structs::LogbookEntryConverter::fromJsonToVal(json["value"]),
            .timestamp = common::structs::TimestampConverter::fromJsonToVal(json["timestamp"]),
        };
    }

    static Json::Value fromValToJsonValue(const type& value)
    {
        Json::Value json(Json::objectValue);
        json["value"] = structs::LogbookEntryConverter::fromValToJsonValue(value.value);
        json["timestamp"] = common::structs::TimestampConverter::fromValToJsonValue(value.timestamp);
        return json;
    }

    static std::string getTypeDesc()
    {
        return detail::schema::Object()
            .field("value", structs::LogbookEntryConverter::getTypeDesc())
            .field("timestamp", common::structs::TimestampConverter::getTypeDesc())
            .text();
    }

    TARVEL_VOP_JSON_TEXT_FORMS
};

} // namespace tarvel::vop::vtx::logbook
