#pragma once

#include <json/value.h>

#include <string>

namespace kxtypeplate::detail {

/// jsoncpp's styled form as the files outside the system expect it: members
/// in alphabetical order, three-space indentation, " : " between name and
/// value, a line feed at the end.
std::string toStyledJson(const Json::Value& value);

} // namespace kxtypeplate::detail
