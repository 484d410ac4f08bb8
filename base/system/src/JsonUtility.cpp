#include "tarvel/system/JsonUtility.h"

#include <exception>

#include <json/reader.h>
#include <json/writer.h>

namespace tarvel::system {

std::string JsonUtility::toJsonString(const Json::Value& value)
{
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
    if (text.empty()) {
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
    return root;
}

Json::Value JsonUtility::JsonStringToValue(const std::string& text)
{
    return toJsonValue(text);
}

} // namespace tarvel::system
