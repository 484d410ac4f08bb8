#pragma once

#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

#include <string>

namespace redisclient {

/// The client's own failure codes, in the category "redisclient"; messages
/// are fixed texts like those of the system category.
enum class ClientError {
    protocol = 1, ///< the server sent bytes that are not the Redis protocol
};

boost::system::error_code makeErrorCode(ClientError error);

/// What the clients throw: a boost::system::system_error whose what() is the
/// code's message() alone, without Boost's " [category:value]" suffix, so
/// that callers can sort failures by text.
class RedisError : public boost::system::system_error
{
public:
    explicit RedisError(const boost::system::error_code& ec)
        : boost::system::system_error(ec), m_text(ec.message())
    {
    }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

} // namespace redisclient
