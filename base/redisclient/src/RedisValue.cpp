/*
 * Holds one Redis reply as a type tag with an integer, a text or a list of nested values, and
 * converts or prints it. A conversion that does not fit the type gives an empty string, 0 or an
 * empty list instead of an error, so a caller that must tell these from real values checks type()
 * first. inspect() walks nested arrays recursively to make readable text.
 */
#include "redisclient/RedisValue.h"

#include <cstdio>

namespace redisclient {

namespace {

void appendQuoted(std::string& out, const std::string& text)
{
    out += '"';
    for (const char c : text) {
        // As a signed char, 0xff would be -1 and print as ffffffff. Unsigned it gives \xff, whose
        // four characters and final NUL fit into hex.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte >= 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", byte);
                out += hex;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// An array of the string a, the integer 1 and null comes out as ["a", (integer) 1, (nil)], an
// empty array as [].
void appendInspection(std::string& out, const RedisValue& value)
{
    switch (value.type()) {
    case RedisValue::Type::Null: out += "(nil)"; break;
    case RedisValue::Type::Integer: out += "(integer) " + value.toString(); break;
    case RedisValue::Type::String: appendQuoted(out, value.toString()); break;
    case RedisValue::Type::Status: out += value.toString(); break;
    case RedisValue::Type::Error: out += "(error) " + value.toString(); break;
    case RedisValue::Type::Array: {
        out += '[';
        bool first = true;
        for (const auto& element : value.toArray()) {
            if (!first) {
                out += ", ";
            }
            first = false;
            appendInspection(out, element);
        }
        out += ']';
        break;
    }
    }
}

} // namespace

RedisValue::RedisValue(std::int64_t integer) : m_type(Type::Integer), m_integer(integer) {}

RedisValue::RedisValue(std::string text) : m_type(Type::String), m_text(std::move(text)) {}

RedisValue::RedisValue(std::vector<RedisValue> elements)
    : m_type(Type::Array), m_elements(std::move(elements))
{
}

// The text constructor tags the value String; only the tag is changed afterwards, as both types
// keep their text in m_text.
RedisValue RedisValue::status(std::string text)
{
    RedisValue value(std::move(text));
    value.m_type = Type::Status;
    return value;
}

RedisValue RedisValue::error(std::string text)
{
    RedisValue value(std::move(text));
    value.m_type = Type::Error;
    return value;
}

std::string RedisValue::toString() const
{
    switch (m_type) {
    case Type::String:
    case Type::Status:
    case Type::Error: return m_text;
    case Type::Integer: return std::to_string(m_integer);
    case Type::Null:
    case Type::Array: break;
    }
    return {};
}

// Text is not parsed: the string 12 gives 0, just like a stored integer 0.
std::int64_t RedisValue::toInt() const
{
    return m_type == Type::Integer ? m_integer : 0;
}

const std::vector<RedisValue>& RedisValue::toArray() const
{
    // Non-arrays keep m_elements empty, so it serves as their empty list.
    return m_elements;
}

std::string RedisValue::inspect() const
{
    std::string out;
    appendInspection(out, *this);
    return out;
}

// The tag counts, so a status OK and a string OK differ. Arrays compare element by element through
// this same operator.
bool operator==(const RedisValue& a, const RedisValue& b)
{
    return a.m_type == b.m_type && a.m_integer == b.m_integer && a.m_text == b.m_text &&
           a.m_elements == b.m_elements;
}

} // namespace redisclient
