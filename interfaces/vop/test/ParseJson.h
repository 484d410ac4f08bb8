#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include <json/json.h>

namespace tarvel::vop::test {

/// Parses a test input with jsoncpp itself, independent of the package.
inline Json::Value parse(const std::string& text)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value json;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &json, &errors)) {
        throw std::invalid_argument("test input is not JSON: " + errors);
    }
    return json;
}

} // namespace tarvel::vop::test
