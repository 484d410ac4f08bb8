#include "json/RapidJsonText.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

namespace tarvel::system::json::detail {

namespace {

struct SyntaxCheck : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, SyntaxCheck>
{
    bool StartObject() { return ++depth <= maxNestingDepth; }
    bool EndObject(rapidjson::SizeType) { return --depth, true; }
    bool StartArray() { return ++depth <= maxNestingDepth; }
    bool EndArray(rapidjson::SizeType) { return --depth, true; }

    unsigned depth = 0;
};

} // namespace

bool isReadableJson(const char* text, std::size_t length, std::string* reason)
{
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(text, length);
    SyntaxCheck check;
    const auto result = reader.Parse<parseFlags>(stream, check);
    if (result) {
        return true;
    }
    if (reason != nullptr) {
        *reason = check.depth > maxNestingDepth
                      ? "nested deeper than " + std::to_string(maxNestingDepth) + " levels"
                      : std::string(rapidjson::GetParseError_En(result.Code())) + " (at offset " +
                            std::to_string(result.Offset()) + ")";
    }
    return false;
}

bool parseJson(rapidjson::Document& document, const char* text, std::size_t length, std::string* reason)
{
    if (!isReadableJson(text, length, reason)) {
        return false;
    }
    document.Parse<parseFlags>(text, length);
    return !document.HasParseError();
}

} // namespace tarvel::system::json::detail
