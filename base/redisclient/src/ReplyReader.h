#pragma once

#include "redisclient/RedisValue.h"

#include <cstddef>
#include <string>

struct redisReader;

namespace redisclient {

/// Turns the bytes of a connection into replies with hiredis' reader. Bytes
/// may arrive split at any point and several replies may arrive at once: the
/// reader keeps what it has not used yet.
class ReplyReader
{
public:
    enum class Result { Reply, Incomplete, Error };

    /// Throws std::bad_alloc when hiredis cannot make a reader.
    ReplyReader();
    ~ReplyReader();
    ReplyReader(const ReplyReader&) = delete;
    ReplyReader& operator=(const ReplyReader&) = delete;

    void feed(const char* data, std::size_t size);

    /// The next complete reply, if there is one. After Error the stream is
    /// beyond repair (errorText() says why) until reset().
    Result next(RedisValue& reply);

    std::string errorText() const;

    /// Forgets everything fed so far; for a new connection.
    void reset();

private:
    redisReader* m_reader = nullptr;
};

} // namespace redisclient
