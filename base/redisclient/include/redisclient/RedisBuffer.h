/*
 * Owns a copy of one command argument's bytes, so the source text or vector may go away before the
 * command is written.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace redisclient {

/// One argument of a command, as bytes (binary-safe).
class RedisBuffer
{
public:
    RedisBuffer() = default;
    RedisBuffer(std::string data) : m_data(std::move(data)) {}
    // Copies up to the first zero byte, so binary data needs another constructor; null is not
    // allowed.
    RedisBuffer(const char* text) : m_data(text) {}
    RedisBuffer(std::string_view data) : m_data(data) {}
    RedisBuffer(const std::vector<char>& data) : m_data(data.begin(), data.end()) {}

    const char* data() const { return m_data.data(); }
    std::size_t size() const { return m_data.size(); }
    const std::string& str() const { return m_data; }

    friend bool operator==(const RedisBuffer&, const RedisBuffer&) = default;

private:
    std::string m_data;
};

} // namespace redisclient
