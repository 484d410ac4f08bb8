#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace redisclient {

class ReplyBuilder;

/// One reply of a Redis server: null, integer, bulk string, status (a simple
/// string such as "OK"), error, or an array of replies.
///
/// A default-constructed value is null: it is not an error (isOk() holds),
/// reads as integer 0 and as the empty text. Values are plain data, safe to
/// copy and to use from any thread that owns them.
class RedisValue
{
public:
    enum class Type { Null, Integer, String, Status, Error, Array };

    RedisValue() = default;
    explicit RedisValue(std::int64_t integer);
    /// A bulk string; binary-safe.
    explicit RedisValue(std::string text);
    explicit RedisValue(std::vector<RedisValue> elements);

    static RedisValue status(std::string text);
    static RedisValue error(std::string text);

    Type type() const { return m_type; }

    /// Not an error reply (null counts as ok).
    bool isOk() const { return m_type != Type::Error; }
    bool isError() const { return m_type == Type::Error; }
    bool isNull() const { return m_type == Type::Null; }
    /// A bulk string or a status.
    bool isString() const { return m_type == Type::String || m_type == Type::Status; }
    bool isInt() const { return m_type == Type::Integer; }
    bool isArray() const { return m_type == Type::Array; }

    /// The text of a string, status or error; the decimal text of an
    /// integer; "" for null and arrays.
    std::string toString() const;
    /// The integer of an integer reply; 0 for every other kind.
    std::int64_t toInt() const;
    /// The elements of an array; an empty list for every other kind. The
    /// reference lives as long as this value.
    const std::vector<RedisValue>& toArray() const;

    /// One line for logs and error texts: (nil), (integer) 42, "bulk text"
    /// (quotes, backslashes and unprintable bytes escaped), OK, (error) ERR
    /// text, [element, element].
    std::string inspect() const;

    friend bool operator==(const RedisValue& a, const RedisValue& b);

private:
    // The reply parser fills arrays in place while it reads them.
    friend class ReplyBuilder;

    Type m_type = Type::Null;
    std::int64_t m_integer = 0;
    std::string m_text;
    std::vector<RedisValue> m_elements;
};

} // namespace redisclient
