#pragma once

#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace tarvel::system::json::detail {

enum class Draft
{
    four,
    seven,
};

/// Checks a schema document before a back end compiles it, so that no
/// schema can make a back end assert, crash or recurse without end (the
/// back ends trust their schemas). Throws std::invalid_argument naming the
/// keyword and its place (a JSON pointer) for:
/// - a keyword whose value is not of the type the draft requires (a sub-
///   schema that is not an object, or for draft 7 a boolean; "required"
///   that is not an array of texts; "multipleOf" that is not a number > 0;
///   counts that are not non-negative integers; ...);
/// - a "pattern" or "patternProperties" name the back end's regular
///   expressions cannot take (draft 4: RapidJSON's subset of ECMAScript;
///   draft 7: std::regex's ECMAScript), or that would grow too large;
/// - a "$ref" that does not resolve inside the document (draft 7 also
///   accepts the built-in draft-07 meta-schema), or a schema that reaches
///   itself again without descending into the instance ({"$ref": "#"},
///   {"allOf": [{"$ref": "#"}]}).
/// Unknown keywords are left alone. `metaSchema` (draft 7) resolves
/// references into the built-in meta-schema.
void checkSchemaShape(const rapidjson::Value& document, Draft draft, const rapidjson::Value* metaSchema = nullptr);

/// Whether RapidJSON's regular expressions take `pattern` as ECMAScript
/// would read it: no assertion inside the library, no lazy or repeated
/// quantifier it would read differently, anchors only at the ends, and at
/// most a few thousand states. `reason` says why not.
bool isRapidJsonPattern(std::string_view pattern, std::string* reason = nullptr);

} // namespace tarvel::system::json::detail
