#pragma once

// Handler arguments and results as short texts, for the tables of the codec
// and node tests: "(a, b, ...)", enumerators as "#<number>".

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>

#include <json/value.h>

#include "tarvel/system/JsonUtility.h"

#include "TarvelVop/converter/vtx/structs/BusModule.h"

namespace tarvel::vop::test {

inline std::string text(bool value) { return value ? "true" : "false"; }
inline std::string text(std::uint64_t value) { return std::to_string(value); }
inline std::string text(std::int64_t value) { return std::to_string(value); }
inline std::string text(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}
inline std::string text(const std::string& value) { return '"' + value + '"'; }
template <class Enum>
    requires std::is_enum_v<Enum>
inline std::string text(Enum value)
{
    return "#" + std::to_string(static_cast<unsigned>(value));
}
inline std::string text(const vtx::structs::BusModule& value)
{
    return "{" + text(value.bus) + "," + text(value.module) + "}";
}

/// A handler's arguments as text: "(a, b, ...)".
template <class... Args>
std::string callText(const Args&... args)
{
    std::string joined;
    ((joined += (joined.empty() ? "" : ", ") + text(args)), ...);
    return "(" + joined + ")";
}

inline std::string compact(const Json::Value& json) { return system::JsonUtility::toJsonString(json); }

} // namespace tarvel::vop::test
