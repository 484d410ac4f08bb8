#pragma once

#include <cstddef>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/reader.h>

namespace tarvel::system::json::detail {

// Iterative parsing keeps the stack flat: a text of a million "[" must give
// an answer, not a stack overflow.
constexpr unsigned parseFlags = rapidjson::kParseIterativeFlag;

// RapidJSON's validator walks its whole context stack for every value, so
// its cost grows with the square of the nesting depth. Deeper texts are
// refused like unreadable ones; jsoncpp, which reads every value of the
// framework, stops at the same depth.
constexpr unsigned maxNestingDepth = 1000;

/// Checks that `text` (of `length` bytes) is one JSON value nested at most
/// maxNestingDepth deep whose strings and keys are well-formed UTF-8 (so
/// that no back end ever sees other bytes), building nothing. On failure, `reason` (when
/// given) says why.
bool isReadableJson(const char* text, std::size_t length, std::string* reason = nullptr);

/// isReadableJson, then parses into `document`.
bool parseJson(rapidjson::Document& document, const char* text, std::size_t length, std::string* reason = nullptr);

} // namespace tarvel::system::json::detail
