#include "tarvel/system/JsonUtility.h"

#include <exception>
#include <stdexcept>

#include <json/reader.h>
#include <json/writer.h>

#include "tarvel/system/Utf8.h"

#include "json/JsonPointer.h"

namespace tarvel::system {

namespace {

// Depth-first; `path` is the JSON pointer of `value`.
bool findInvalidUtf8(const Json::Value& value, std::string& path)
{
    if (value.isString()) {
        const char* begin = nullptr;
        const char* end = nullptr;
        value.getString(&begin, &end);
        return !isValidUtf8(std::string_view(begin, static_cast<std::size_t>(end - begin)));
    }
    if (value.isObject()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const char* end = nullptr;
            const char* name = it.memberName(&end);
            const std::string_view key(name, static_cast<std::size_t>(end - name));
            const std::size_t length = path.size();
            // A bad member name is reported as a location of its own: its
            // bytes are not fit for the message either.
            if (!isValidUtf8(key)) {
                path += "/(member name)";
                return true;
            }
            path += "/" + json::detail::jsonPointerToken(key);
            if (findInvalidUtf8(*it, path)) {
                return true;
            }
            path.resize(length);
        }
    } else if (value.isArray()) {
        for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
            const std::size_t length = path.size();
            path += "/" + std::to_string(i);
            if (findInvalidUtf8(value[i], path)) {
                return true;
            }
            path.resize(length);
        }
    }
    return false;
}

} // namespace

std::optional<std::string> JsonUtility::invalidUtf8Location(const Json::Value& value)
{
    std::string path;
    if (findInvalidUtf8(value, path)) {
        return path;
    }
    return std::nullopt;
}

std::string JsonUtility::toJsonString(const Json::Value& value)
{
    if (const auto location = invalidUtf8Location(value)) {
        throw std::invalid_argument("JSON text at '" + *location + "' is not valid UTF-8");
    }
    // FastWriter keeps the compact form every peer already reads; its
    // 17-digit doubles parse back to the same value.
    Json::FastWriter writer;
    writer.omitEndingLineFeed();
    return writer.write(value);
}

std::string JsonUtility::JsonValueToString(const Json::Value& value)
{
    return toJsonString(value);
}

Json::Value JsonUtility::toJsonValue(std::string_view text)
{
    Json::Value root;
    if (text.empty() || !isValidUtf8(text)) {
        return root;
    }
    try {
        Json::Reader reader;
        // The outcome is deliberately not examined: callers get what was
        // read, which is null for text that does not start with a value.
        reader.parse(text.data(), text.data() + text.size(), root);
    } catch (const std::exception&) {
        // The reader throws for nesting deeper than its stack limit; the
        // value read so far is still the answer.
    }
    // Raw bytes were checked above; only a "\u" escape can still spell a
    // text that is not UTF-8 (a lone surrogate).
    if (text.find("\\u") != std::string_view::npos && invalidUtf8Location(root)) {
        return Json::Value();
    }
    return root;
}

Json::Value JsonUtility::JsonStringToValue(const std::string& text)
{
    return toJsonValue(text);
}

} // namespace tarvel::system
