#pragma once

#include <string>
#include <string_view>

namespace tarvel::system::json::detail {

/// One reference token of a JSON pointer: "~" as "~0", "/" as "~1".
inline std::string jsonPointerToken(std::string_view name)
{
    std::string token;
    token.reserve(name.size());
    for (const char c : name) {
        if (c == '~') {
            token += "~0";
        } else if (c == '/') {
            token += "~1";
        } else {
            token += c;
        }
    }
    return token;
}

} // namespace tarvel::system::json::detail
