/*
 * Reads JSON text in two passes over the same bytes. The first runs a SyntaxCheck handler that
 * builds nothing and stops the reader at the first excess level or malformed string, leaving
 * behind the state from which the error text is chosen. Only a text that passes it is parsed into
 * a document.
 */
#include "json/RapidJsonText.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

#include "tarvel/system/Utf8.h"

namespace tarvel::system::json::detail {

namespace {

struct SyntaxCheck : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, SyntaxCheck>
{
    bool StartObject() { return ++depth <= maxNestingDepth; }
    bool EndObject(rapidjson::SizeType) { return --depth, true; }
    bool StartArray() { return ++depth <= maxNestingDepth; }
    bool EndArray(rapidjson::SizeType) { return --depth, true; }
    // Keys come here too. The decoded text is checked, so that an escaped
    // lone surrogate is caught as well as a raw bad byte.
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        // Returning false makes the reader stop, so badText stays set for the string that ended
        // the parse.
        badText = !isValidUtf8(std::string_view(text, length));
        return !badText;
    }

    unsigned depth = 0;
    bool badText = false;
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
    // A refused level leaves depth at 1001, since its end is never reached; that tells it from a
    // syntax error.
    if (reason != nullptr) {
        *reason = check.depth > maxNestingDepth ? "nested deeper than " + std::to_string(maxNestingDepth) + " levels"
                  : check.badText ? "a text that is not valid UTF-8 (at offset " + std::to_string(result.Offset()) + ")"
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
