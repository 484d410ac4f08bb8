/*
 * Offers the built-in draft-07 meta-schema text and its URI, here without the trailing "#".
 */
#pragma once

namespace tarvel::system::json::detail {

constexpr const char* metaSchemaDraft7Uri = "http://json-schema.org/draft-07/schema";
extern const char* const metaSchemaDraft7;

} // namespace tarvel::system::json::detail
