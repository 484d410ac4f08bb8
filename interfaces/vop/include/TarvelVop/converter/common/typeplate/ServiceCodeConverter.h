/*
 * Converts a ServiceCode to and from JSON and describes its schema. The number is handled here,
 * while the action is delegated to ActionServiceCodeConverter in all three methods, so its texts
 * are not repeated.
 */
#pragma once

#include "TarvelVop/converter/common/typeplate/ActionServiceCodeConverter.h"
#include "TarvelVop/converter/common/typeplate/ServiceCode.h"
#include "TarvelVop/detail/Converter.h"

namespace tarvel::vop::common::typeplate {

/// ServiceCode as {"circular": unsigned 64-bit, "action": its text}.
class ServiceCodeConverter
{
public:
    using type = ServiceCode;

    static type fromJsonToVal(const Json::Value& json)
    {
        // A missing "circular" reads as 0; a missing "action" reaches the enum converter as a JSON
        // null.
        return type{
            .circular = json["circular"].asUInt64(),
            .action = ActionServiceCodeConverter::fromJsonToVal(json["action"]),
        };
    }

    static Json::Value fromValToJsonValue(const type& value)
    {
        Json::Value json(Json::objectValue);
        json["circular"] = Json::UInt64(value.circular);
        json["action"] = ActionServiceCodeConverter::fromValToJsonValue(value.action);
        return json;
    }

    static std::string getTypeDesc()
    {
        // FunctionBoolServiceCodeConverter embeds this text as its "value" argument, so a change
        // here also changes that function type.
        return detail::schema::Object()
            .field("circular", detail::schema::unsignedNumber)
            .field("action", ActionServiceCodeConverter::getTypeDesc())
            .text();
    }

    TARVEL_VOP_JSON_TEXT_FORMS
};

} // namespace tarvel::vop::common::typeplate
