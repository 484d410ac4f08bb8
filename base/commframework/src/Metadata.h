#pragma once

#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

// Reading the schema out of a node's metadata document.
namespace tarvel::commframework::nodemeta {

inline std::string compactText(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

/// The member `name` of `object`, or nullptr when `object` is no object or
/// lacks it.
inline const rapidjson::Value* member(const rapidjson::Value& object, const char* name)
{
    if (!object.IsObject()) {
        return nullptr;
    }
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

/// The metadata comes from the node's provider, possibly another process:
/// parse without recursion so that no document can exhaust the stack.
inline bool parse(rapidjson::Document& document, const std::string& text)
{
    document.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    return !document.HasParseError();
}

} // namespace tarvel::commframework::nodemeta
