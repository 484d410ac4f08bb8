/*
 * Checks a JSON schema before a back end compiles it and throws std::invalid_argument, naming
 * keyword and place, at the first thing that back end could not take. ShapeCheck walks the schemas
 * from the root and through "$ref", noting which schema applies another to the same instance. For
 * draft 4 it then sweeps all objects of the document, and last it searches the noted links for
 * cycles. Patterns go to a small parser of RapidJSON's grammar in draft 4 and to std::regex in
 * draft 7.
 */
#include "json/SchemaShape.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <rapidjson/pointer.h>

#include "json/JsonPointer.h"
#include "json/MetaSchemaDraft7.h"

namespace tarvel::system::json::detail {

namespace {

using rapidjson::Value;

// Bounds that keep a compiled pattern small: RapidJSON and std::regex copy
// a quantified part once per repetition.
constexpr unsigned maxRepetition = 1000;
// States are an estimate: one per character, class or escape, one more per quantifier or '|',
// multiplied by repetitions. "(ab){1000}" counts 2 * 1000 + 1 = 2001 and passes, "(abcde){1000}"
// counts 5001 and is refused.
constexpr std::size_t maxPatternStates = 4096;
constexpr std::size_t maxPatternLength = 1024;
// Each group costs a round of recursion through _alternatives, _sequence, _piece and _atom, so
// this also bounds the call stack. The 51st nested group is refused.
constexpr unsigned maxGroupDepth = 50;

// ---------------------------------------------------------------------------
// RapidJSON's regular expressions (internal/regex.h) assert on inputs such as
// "(", "a()" or "{2}" and read some others unlike ECMAScript. This parser
// accepts the part of its grammar that it handles soundly.

class RapidJsonPattern
{
public:
    // Only a view is kept: the pattern's characters must outlive this object.
    explicit RapidJsonPattern(std::string_view pattern)
        : m_text(pattern)
    {
    }

    // Good for one call per object, because m_pos only moves forward and is not reset.
    bool check(std::string* reason)
    {
        try {
            _check();
            return true;
        } catch (const std::invalid_argument& e) {
            if (reason != nullptr) {
                *reason = e.what();
            }
            return false;
        }
    }

private:
    // Unwinds the whole descent to check() at once, which is why the parsing methods can return
    // plain state counts and need no error value.
    [[noreturn]] void _fail(const std::string& what) const
    {
        throw std::invalid_argument(what + " at offset " + std::to_string(m_pos));
    }

    void _check()
    {
        if (m_text.find('\0') != std::string_view::npos) {
            _fail("NUL character");
        }
        if (m_text.size() > maxPatternLength) {
            _fail("pattern longer than " + std::to_string(maxPatternLength) + " bytes");
        }
        // The outer anchors are cut off here, '^' by moving m_pos and '$' by moving the end.
        // Whatever anchor _atom() still meets is then inside the pattern and refused.
        std::size_t end = m_text.size();
        bool anchored = false;
        if (!m_text.empty() && m_text.front() == '^') {
            m_pos = 1;
            anchored = true;
        }
        if (end > m_pos && m_text[end - 1] == '$') {
            // "\$" is a character, "\\$" an escaped backslash and an anchor.
            std::size_t backslashes = 0;
            // The bound on m_pos keeps the count from running back past the start of the pattern
            // or its '^'. In "a\$" it finds one backslash, so the '$' stays as a character; in
            // "a\\$" it finds two.
            while (end - 1 - backslashes > m_pos && m_text[end - 2 - backslashes] == '\\') {
                ++backslashes;
            }
            if (backslashes % 2 == 0) {
                --end;
                anchored = true;
            }
        }
        m_end = end;
        unsigned branches = 0;
        const std::size_t states = _alternatives(0, branches);
        // At depth 0 the descent stops only at the end or at a ')' that no group opened, as in
        // "a)b".
        if (m_pos != m_end) {
            _fail("unexpected '" + std::string(1, m_text[m_pos]) + "'");
        }
        // "^a|b" is refused while "^(a|b)$" passes, since a group counts its branches in a
        // variable of its own.
        if (anchored && branches > 1) {
            // RapidJSON anchors every alternative, ECMAScript only the outer ones.
            _fail("anchor beside a top-level '|' (put the alternatives in a group)");
        }
        // _sequence() checks one branch at a time; the sum over the top-level branches is known
        // only here.
        if (states > maxPatternStates) {
            _fail("pattern too large");
        }
    }

    bool _atEnd() const { return m_pos >= m_end; }
    char _peek() const { return m_text[m_pos]; }

    // Adds up the branches plus one state per '|': "ab|c" gives 2 + 1 + 1 = 4. Stops at the end or
    // at a ')', which the caller has to judge, and hands back the number of branches, at least 1.
    std::size_t _alternatives(unsigned depth, unsigned& branches)
    {
        std::size_t states = _sequence(depth);
        branches = 1;
        while (!_atEnd() && _peek() == '|') {
            ++m_pos;
            states += _sequence(depth) + 1;
            ++branches;
        }
        return states;
    }

    std::size_t _sequence(unsigned depth)
    {
        std::size_t states = 0;
        bool any = false;
        while (!_atEnd() && _peek() != '|' && _peek() != ')') {
            states += _piece(depth);
            any = true;
            // Checked after each piece so that nested repetitions are caught early: in
            // "(a{1000}){5}" the inner part counts 1001 and the outer one 1001 * 5 + 1 = 5006,
            // which is refused before an enclosing group can multiply it again.
            if (states > maxPatternStates) {
                _fail("pattern too large");
            }
        }
        // "a||b", "()", the empty pattern and "^$" all end here, the last because nothing is left
        // once its anchors are cut off.
        if (!any) {
            _fail("empty alternative or group");
        }
        return states;
    }

    // Reads one atom with at most one quantifier behind it.
    std::size_t _piece(unsigned depth)
    {
        std::size_t states = _atom(depth);
        if (_atEnd()) {
            return states;
        }
        switch (_peek()) {
        case '?':
        case '*':
        case '+':
            ++m_pos;
            states += 1;
            break;
        case '{':
            states = _repetition(states);
            break;
        default:
            return states;
        }
        // A second quantifier is refused whatever it means, be it the lazy "a+?" or the stacked
        // "a{2}{3}".
        if (!_atEnd() && (_peek() == '?' || _peek() == '*' || _peek() == '+' || _peek() == '{')) {
            _fail("repeated or lazy quantifier");
        }
        return states;
    }

    unsigned _number()
    {
        unsigned value = 0;
        const std::size_t start = m_pos;
        while (!_atEnd() && _peek() >= '0' && _peek() <= '9') {
            value = value * 10 + static_cast<unsigned>(_peek() - '0');
            ++m_pos;
            // Tested after each digit, so value never exceeds 10009 and a long row of digits
            // cannot wrap it round.
            if (value > maxRepetition) {
                _fail("repetition above " + std::to_string(maxRepetition));
            }
        }
        if (m_pos == start) {
            _fail("'{' without a count");
        }
        return value;
    }

    // Takes the states of the part before the '{' and returns those of the whole repetition. Forms
    // read are {n}, {n,} and {n,m}.
    std::size_t _repetition(std::size_t states)
    {
        ++m_pos; // '{'
        const unsigned least = _number();
        unsigned most = least;
        bool unbounded = false;
        if (!_atEnd() && _peek() == ',') {
            ++m_pos;
            if (!_atEnd() && _peek() == '}') {
                unbounded = true;
            } else {
                most = _number();
            }
        }
        if (_atEnd() || _peek() != '}') {
            _fail("unterminated repetition");
        }
        ++m_pos;
        // Refuses "{3,2}" as well as "{0}" and "{0,0}"; "{0,}" and "{0,1}" remain allowed.
        if (!unbounded && (most < least || most == 0)) {
            _fail("empty repetition range");
        }
        // "a{2,5}" is taken as 5 copies, giving 6 states. An open end costs one copy more than the
        // minimum: "a{3,}" is 4 copies, giving 5.
        const unsigned copies = std::max(1u, unbounded ? least + 1 : most);
        return states * copies + 1;
    }

    // Needs a character to read, and one other than '|' or ')': the loop in _sequence() sees to
    // both. A lone ']' or '}' therefore reaches the default case and counts as a plain character.
    std::size_t _atom(unsigned depth)
    {
        const char c = _peek();
        switch (c) {
        case '(': {
            if (depth >= maxGroupDepth) {
                _fail("groups nested too deep");
            }
            ++m_pos;
            unsigned branches = 0;
            // The sum for the whole group goes back to _piece(), so a quantifier behind the ')'
            // multiplies everything inside. The number of branches matters only at the top level
            // and is dropped.
            const std::size_t states = _alternatives(depth + 1, branches);
            if (_atEnd() || _peek() != ')') {
                _fail("unclosed group");
            }
            ++m_pos;
            return states;
        }
        case '[':
            _class();
            return 1;
        case '\\':
            ++m_pos;
            if (_atEnd() || !_isEscape(_peek(), false)) {
                _fail("unsupported escape");
            }
            ++m_pos;
            return 1;
        case '^':
        case '$':
            // _fail() does not return, so this case cannot run on into the next.
            _fail("anchor inside the pattern");
        case '?':
        case '*':
        case '+':
        case '{':
            _fail("quantifier without an operand");
        default:
            ++m_pos;
            return 1;
        }
    }

    // Steps over a class, whose size does not matter because it counts as one state. The first
    // unescaped ']' closes it, even directly after '[' or '[^', so "[]a]" is refused as empty.
    void _class()
    {
        ++m_pos; // '['
        if (!_atEnd() && _peek() == '^') {
            ++m_pos;
        }
        bool any = false;
        while (true) {
            if (_atEnd()) {
                _fail("unclosed character class");
            }
            const char c = _peek();
            if (c == ']') {
                if (!any) {
                    _fail("empty character class");
                }
                ++m_pos;
                return;
            }
            // Moves onto the escaped character, which the step below then passes over; without
            // this the ']' in "[\]]" would close the class.
            if (c == '\\') {
                ++m_pos;
                if (_atEnd() || !_isEscape(_peek(), true)) {
                    _fail("unsupported escape");
                }
            }
            ++m_pos;
            any = true;
        }
    }

    // "\b" is accepted only in a class, where it is a backspace; elsewhere ECMAScript reads it as
    // a word boundary. Class escapes such as "\d" are not in the list and so are refused.
    static bool _isEscape(char c, bool inClass)
    {
        static constexpr std::string_view escapes = "^$|()?*+.[]{}\\fnrtv";
        return escapes.find(c) != std::string_view::npos || (inClass && c == 'b');
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    // End of the part to parse: the size of the text, or the place of a final '$' anchor.
    std::size_t m_end = 0;
};

// std::regex (valijson) throws for bad ECMAScript, but grows without bound
// for large repetitions: bound them, and their products through groups.
bool isStdRegexPattern(const std::string& pattern, std::string* reason)
{
    // Unlike in RapidJsonPattern::check(), `reason` must not be null here: each failure writes to
    // it.
    if (pattern.size() > maxPatternLength) {
        *reason = "pattern longer than " + std::to_string(maxPatternLength) + " bytes";
        return false;
    }
    // Multiplies the bounds of all repetitions, side by side or nested, without following the
    // groups. That is too high for neighbours: "a{600}b{700}" counts 420000 and is over the limit
    // of 409600, though nothing in it is nested.
    std::size_t product = 1;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Skips the escaped character too, so "\{" does not start a repetition.
        if (pattern[i] == '\\') {
            ++i;
            continue;
        }
        if (pattern[i] != '{') {
            continue;
        }
        std::size_t j = i + 1;
        unsigned long bound = 0;
        while (j < pattern.size() && (std::isdigit(static_cast<unsigned char>(pattern[j])) != 0 || pattern[j] == ',')) {
            if (pattern[j] != ',') {
                bound = bound * 10 + static_cast<unsigned long>(pattern[j] - '0');
                if (bound > maxRepetition) {
                    *reason = "repetition above " + std::to_string(maxRepetition);
                    return false;
                }
            } else {
                // A comma starts the number again, so "{2,30}" yields 30.
                bound = 0;
            }
            ++j;
        }
        // At least 1, or a "{0}" would set the product to 0 and hide every later repetition.
        product *= std::max(1ul, bound);
        // Tested after each factor of at most 1000, so the product stays far below the range of
        // its type.
        if (product > 100 * maxPatternStates) {
            *reason = "pattern too large";
            return false;
        }
    }
    try {
        std::regex compiled(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
        *reason = e.what();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

bool isSchemaKeywordTypeName(const Value& value)
{
    static constexpr std::string_view names[] = {"array", "boolean", "integer", "null", "number", "object", "string"};
    // Also called for each element of a "type" array, which may hold values other than strings.
    if (!value.IsString()) {
        return false;
    }
    const std::string_view name(value.GetString(), value.GetStringLength());
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Under draft 7, 2.0 is a count while 2.5 and 1e16 are not; under draft 4 only a number written as
// an integer is. Negative numbers fail in both.
bool isCount(const Value& value, Draft draft)
{
    if (value.IsUint64()) {
        return true;
    }
    // RapidJSON ignores a count written as 2.0; draft 7 (valijson) reads it.
    return draft == Draft::seven && value.IsDouble() && value.GetDouble() >= 0.0 &&
           value.GetDouble() <= 9.0e15 && std::floor(value.GetDouble()) == value.GetDouble();
}

// An empty array passes, so "required": [] is accepted in both drafts.
bool isArrayOfStrings(const Value& value)
{
    return value.IsArray() && std::all_of(value.Begin(), value.End(), [](const Value& v) { return v.IsString(); });
}

std::string pointerToken(const Value& name)
{
    return jsonPointerToken(std::string_view(name.GetString(), name.GetStringLength()));
}

// Schemas are told apart by the address of their value in the document, so the document must stay
// alive and unchanged while a check runs.
class ShapeCheck
{
public:
    ShapeCheck(const Value& root, Draft draft, const Value* metaSchema)
        : m_root(root), m_draft(draft), m_metaSchema(metaSchema)
    {
    }

    // The order counts. _schema() collects the links that _noCycles() searches. It also runs
    // before _everyObject(), so that a bad pattern in a real schema is reported with its own place
    // and not as "(any object)".
    void run()
    {
        std::string where = "#";
        _schema(m_root, where);
        if (m_draft == Draft::four) {
            _everyObject();
        }
        _noCycles();
    }

private:
    // A message reads, for example: invalid schema: 'type' at '#/properties/a/type' must be a type
    // name or a non-empty array of type names.
    [[noreturn]] void _fail(const std::string& where, std::string_view keyword, const std::string& what) const
    {
        throw std::invalid_argument("invalid schema: '" + std::string(keyword) + "' at '" + where + "' " + what);
    }

    bool _isSchemaValue(const Value& value) const
    {
        return value.IsObject() || (m_draft == Draft::seven && value.IsBool());
    }

    const char* _schemaWord() const
    {
        return m_draft == Draft::seven ? "must be a schema (an object or a boolean)" : "must be a schema (an object)";
    }

    // `pattern` must be a string value, as GetString() may not be called on others. Callers test
    // that first or pass a member name, which is a string by nature.
    void _pattern(const std::string& where, std::string_view keyword, const Value& pattern) const
    {
        std::string reason;
        const std::string text(pattern.GetString(), pattern.GetStringLength());
        const bool ok = m_draft == Draft::four ? RapidJsonPattern(text).check(&reason) : isStdRegexPattern(text, &reason);
        if (!ok) {
            _fail(where, keyword, "has a pattern that cannot be used: \"" + text + "\": " + reason);
        }
    }

    /// Checks `value` (at `where`) as a schema, once.
    void _schema(const Value& value, std::string& where)
    {
        // Entered before descending, which ends the walk for recursive schemas: in {"properties":
        // {"next": {"$ref": "#"}}} the reference leads back to a root already in the set.
        if (!m_checked.insert(&value).second) {
            return;
        }
        m_schemas.push_back(&value);
        if (!value.IsObject()) {
            return; // the caller made sure it is a schema value
        }
        if (const auto ref = value.FindMember("$ref"); ref != value.MemberEnd()) {
            // Beside "$ref" the other keywords are ignored, in both drafts.
            _reference(value, ref->value, where);
            return;
        }
        for (const auto& member : value.GetObject()) {
            const std::string_view keyword(member.name.GetString(), member.name.GetStringLength());
            // One string serves the whole walk: each level appends its token and cuts it off again
            // afterwards. After a failure it is left long, which is harmless because the exception
            // ends the walk.
            const std::size_t length = where.size();
            where += "/" + pointerToken(member.name);
            _keyword(value, keyword, member.value, where);
            where.resize(length);
        }
    }

    // `sameInstance` says whether `sub` judges the very value that `parent` does, as under
    // "allOf", or something else, such as a member or an item. Only the first kind can loop
    // without end, so only it is recorded for _noCycles().
    void _sub(const Value& parent, const Value& sub, std::string& where, std::string_view keyword, bool sameInstance)
    {
        if (!_isSchemaValue(sub)) {
            _fail(where, keyword, _schemaWord());
        }
        if (sameInstance) {
            m_sameInstance[&parent].push_back(&sub);
        }
        _schema(sub, where);
    }

    void _subList(const Value& parent, const Value& list, std::string& where, std::string_view keyword,
                  bool sameInstance, bool nonEmpty)
    {
        if (!list.IsArray() || (nonEmpty && list.Empty())) {
            _fail(where, keyword, nonEmpty ? "must be a non-empty array of schemas" : "must be an array of schemas");
        }
        for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
            const std::size_t length = where.size();
            where += "/" + std::to_string(i);
            _sub(parent, list[i], where, keyword, sameInstance);
            where.resize(length);
        }
    }

    // The keys here are names and not keywords, so a property called "type" is not held to the
    // rules for "type". Under "patternProperties" each key is itself a pattern and is checked as
    // one.
    void _subMap(const Value& parent, const Value& map, std::string& where, std::string_view keyword)
    {
        if (!map.IsObject()) {
            _fail(where, keyword, "must be an object of schemas");
        }
        for (const auto& member : map.GetObject()) {
            const std::size_t length = where.size();
            where += "/" + pointerToken(member.name);
            if (keyword == "patternProperties") {
                _pattern(where, keyword, member.name);
            }
            _sub(parent, member.value, where, keyword, false);
            where.resize(length);
        }
    }

    // Keywords without a branch here pass unread, among them "default" and, under draft 4, "if" or
    // "contains". A schema placed below such a key is still checked if a "$ref" points to it.
    void _keyword(const Value& schema, std::string_view keyword, const Value& value, std::string& where)
    {
        const bool seven = m_draft == Draft::seven;
        if (keyword == "type") {
            const bool ok = isSchemaKeywordTypeName(value) ||
                            (value.IsArray() && !value.Empty() &&
                             std::all_of(value.Begin(), value.End(), isSchemaKeywordTypeName));
            if (!ok) {
                _fail(where, keyword, "must be a type name or a non-empty array of type names");
            }
        } else if (keyword == "enum") {
            if (!value.IsArray() || (!seven && value.Empty())) {
                _fail(where, keyword, seven ? "must be an array" : "must be a non-empty array");
            }
        } else if (keyword == "allOf" || keyword == "anyOf" || keyword == "oneOf") {
            _subList(schema, value, where, keyword, true, true);
        } else if (keyword == "not" || (seven && (keyword == "if" || keyword == "then" || keyword == "else"))) {
            _sub(schema, value, where, keyword, true);
        } else if (seven && (keyword == "contains" || keyword == "propertyNames")) {
            _sub(schema, value, where, keyword, false);
        } else if (keyword == "properties" || keyword == "definitions" || keyword == "patternProperties") {
            _subMap(schema, value, where, keyword);
        } else if (keyword == "additionalProperties" || keyword == "additionalItems") {
            // Tested before _sub(), because draft 4 allows a boolean here although it has no
            // boolean schemas.
            if (!value.IsBool()) {
                _sub(schema, value, where, keyword, false);
            }
        } else if (keyword == "items") {
            // An array gives one schema per position and may be empty; any other value is one
            // schema for the items.
            if (value.IsArray()) {
                _subList(schema, value, where, keyword, false, false);
            } else {
                _sub(schema, value, where, keyword, false);
            }
        } else if (keyword == "dependencies") {
            if (!value.IsObject()) {
                _fail(where, keyword, "must be an object");
            }
            for (const auto& member : value.GetObject()) {
                const std::size_t length = where.size();
                where += "/" + pointerToken(member.name);
                // A mixed array such as ["a", 1] is neither a list of names nor a schema and fails
                // below. A schema here applies to the object that has the property, hence the
                // same-instance link.
                if (!isArrayOfStrings(member.value)) {
                    if (!_isSchemaValue(member.value)) {
                        _fail(where, keyword, "must hold schemas or arrays of property names");
                    }
                    _sub(schema, member.value, where, keyword, true);
                }
                where.resize(length);
            }
        } else if (keyword == "required") {
            if (!isArrayOfStrings(value)) {
                _fail(where, keyword, "must be an array of property names");
            }
        } else if (keyword == "minLength" || keyword == "maxLength" || keyword == "minItems" || keyword == "maxItems" ||
                   keyword == "minProperties" || keyword == "maxProperties") {
            if (!isCount(value, m_draft)) {
                _fail(where, keyword, "must be a non-negative integer");
            }
        } else if (keyword == "minimum" || keyword == "maximum") {
            if (!value.IsNumber()) {
                _fail(where, keyword, "must be a number");
            }
        } else if (keyword == "exclusiveMinimum" || keyword == "exclusiveMaximum") {
            // In draft 4 this is a flag that changes "minimum" or "maximum"; in draft 7 it is a
            // limit of its own.
            if (seven ? !value.IsNumber() : !value.IsBool()) {
                _fail(where, keyword, seven ? "must be a number" : "must be a boolean");
            }
        } else if (keyword == "multipleOf") {
            if (!value.IsNumber() || !(value.GetDouble() > 0.0)) {
                _fail(where, keyword, "must be a number greater than 0");
            }
        } else if (keyword == "uniqueItems") {
            if (!value.IsBool()) {
                _fail(where, keyword, "must be a boolean");
            }
        } else if (keyword == "pattern") {
            if (!value.IsString()) {
                _fail(where, keyword, "must be a string");
            }
            _pattern(where, keyword, value);
        } else if (keyword == "format" || keyword == "title" || keyword == "description" || keyword == "$schema" ||
                   keyword == (seven ? "$id" : "id") || (seven && keyword == "$comment")) {
            if (!value.IsString()) {
                _fail(where, keyword, "must be a string");
            }
        }
    }

    void _reference(const Value& schema, const Value& ref, std::string& where)
    {
        if (!ref.IsString()) {
            _fail(where, "$ref", "must be a string");
        }
        const std::string text(ref.GetString(), ref.GetStringLength());
        const std::string metaUri = metaSchemaDraft7Uri;
        // Such a reference is looked up in the meta-schema and not in the document. The URI alone
        // means the whole of it, and anything behind it must be a fragment. No link is recorded.
        // Without a meta-schema the reference falls through to the test for a leading '#'.
        if (m_draft == Draft::seven && m_metaSchema != nullptr && text.compare(0, metaUri.size(), metaUri) == 0) {
            const std::string fragment = text.substr(metaUri.size());
            const rapidjson::Pointer pointer(fragment.empty() ? "#" : fragment.c_str());
            if (!fragment.empty() && fragment[0] != '#') {
                _fail(where, "$ref", "\"" + text + "\" cannot be resolved");
            }
            if (!pointer.IsValid() || pointer.Get(*m_metaSchema) == nullptr) {
                _fail(where, "$ref", "\"" + text + "\" cannot be resolved");
            }
            return; // the built-in meta-schema is sound
        }
        if (text.empty() || text[0] != '#') {
            _fail(where, "$ref", "\"" + text + "\" cannot be resolved: only references within the schema are");
        }
        const rapidjson::Pointer pointer(text.c_str(), text.size());
        // Get() may only be called on a valid pointer. "#" finds the root, while "#name" is no
        // valid pointer, because a token must begin with '/'.
        const Value* target = pointer.IsValid() ? pointer.Get(m_root) : nullptr;
        if (target == nullptr) {
            _fail(where, "$ref", "\"" + text + "\" does not resolve within the schema");
        }
        if (!_isSchemaValue(*target)) {
            _fail(where, "$ref", "\"" + text + "\" does not refer to a schema");
        }
        // Recorded here because _schema() returns at once for a target it has already seen, and it
        // is just those references that can close a cycle.
        m_sameInstance[&schema].push_back(target);
        // Errors inside the target are reported under its own pointer, not under the path that led
        // to the reference.
        std::string targetWhere = text;
        _schema(*target, targetWhere);
    }

    /// RapidJSON builds a schema from every object of the document, even
    /// inside "enum" or "default"; its constructor asserts on a few shapes.
    void _everyObject() const
    {
        // A list of pending values takes the place of recursion, so deep nesting costs no call
        // stack. The order of the visits does not matter.
        std::vector<const Value*> pending{&m_root};
        while (!pending.empty()) {
            const Value& value = *pending.back();
            pending.pop_back();
            if (value.IsArray()) {
                for (const auto& item : value.GetArray()) {
                    pending.push_back(&item);
                }
                continue;
            }
            if (!value.IsObject()) {
                continue;
            }
            for (const auto& member : value.GetObject()) {
                pending.push_back(&member.value);
                const std::string_view keyword(member.name.GetString(), member.name.GetStringLength());
                // Any member with this key counts, even a property that merely bears the name,
                // since nothing here tells a schema from other data.
                if (keyword == "patternProperties") {
                    if (!member.value.IsObject()) {
                        _fail("(any object)", keyword, "must be an object");
                    }
                    for (const auto& pattern : member.value.GetObject()) {
                        _pattern("(any object)", keyword, pattern.name);
                    }
                } else if (keyword == "pattern" && member.value.IsString()) {
                    // A value that is not a string is passed over, as it may be the schema of a
                    // property called "pattern". In a schema that _schema() walked, _keyword() has
                    // already refused it.
                    _pattern("(any object)", keyword, member.value);
                } else if (keyword == "dependencies" && member.value.IsObject()) {
                    for (const auto& dependency : member.value.GetObject()) {
                        if (dependency.value.IsArray() && !isArrayOfStrings(dependency.value)) {
                            _fail("(any object)", keyword, "must hold schemas or arrays of property names");
                        }
                    }
                }
            }
        }
    }

    /// A schema that reaches itself through keywords applied to the same
    /// instance would be expanded for ever by either back end.
    void _noCycles() const
    {
        // Depth-first search over the recorded links. A schema without a mark is unvisited, an
        // open one lies on the current path, and a done one leads to no cycle. {"allOf": [{"$ref":
        // "#"}]} goes from the root to the item and back to the open root, and fails.
        enum class Mark
        {
            open,
            done
        };
        std::unordered_map<const Value*, Mark> marks;
        struct Frame
        {
            const Value* node;
            std::size_t next;
        };
        for (const Value* start : m_schemas) {
            if (marks.count(start) != 0) {
                continue;
            }
            std::vector<Frame> stack{{start, 0}};
            marks[start] = Mark::open;
            while (!stack.empty()) {
                Frame& frame = stack.back();
                const auto edges = m_sameInstance.find(frame.node);
                // All links followed, or none to follow: the schema leaves the path.
                if (edges == m_sameInstance.end() || frame.next >= edges->second.size()) {
                    marks[frame.node] = Mark::done;
                    stack.pop_back();
                    continue;
                }
                // The position advances before the push, so the search resumes at the following
                // link when it comes back. `frame` must not be used after push_back(), which may
                // move the frames.
                const Value* next = edges->second[frame.next++];
                const auto mark = marks.find(next);
                // A target that is already done is skipped, so two branches may share one
                // definition.
                if (mark == marks.end()) {
                    marks[next] = Mark::open;
                    stack.push_back({next, 0});
                } else if (mark->second == Mark::open) {
                    // The search knows only addresses, so the place given is the root.
                    _fail("#", "$ref", "makes a schema refer to itself without descending into the instance");
                }
            }
        }
    }

    const Value& m_root;
    const Draft m_draft;
    // May be null; references to the meta-schema are then refused like other outside ones.
    const Value* m_metaSchema;
    std::unordered_set<const Value*> m_checked;
    // Start points for _noCycles(), in the order in which the walk found them.
    std::vector<const Value*> m_schemas;
    // From a schema to those it applies to the same instance, through keywords such as "allOf" or
    // through "$ref".
    std::unordered_map<const Value*, std::vector<const Value*>> m_sameInstance;
};

} // namespace

void checkSchemaShape(const rapidjson::Value& document, Draft draft, const rapidjson::Value* metaSchema)
{
    // A boolean as the whole document is a schema only in draft 7.
    if (!document.IsObject() && !(draft == Draft::seven && document.IsBool())) {
        throw std::invalid_argument(draft == Draft::seven ? "invalid schema: not an object or a boolean"
                                                          : "invalid schema: not an object");
    }
    ShapeCheck(document, draft, metaSchema).run();
}

// Puts a single pattern through the check that draft-4 schemas get; `reason` may be null.
bool isRapidJsonPattern(std::string_view pattern, std::string* reason)
{
    return RapidJsonPattern(pattern).check(reason);
}

} // namespace tarvel::system::json::detail
