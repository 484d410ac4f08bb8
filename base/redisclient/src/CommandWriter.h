#pragma once

#include "redisclient/RedisBuffer.h"

#include <deque>
#include <string>
#include <string_view>

namespace redisclient {

/// Appends `cmd` with `args` to `out` in the Redis protocol (hiredis'
/// redisFormatCommandArgv). Throws std::bad_alloc when hiredis runs out of
/// memory.
void appendCommand(std::string& out, std::string_view cmd, const std::deque<RedisBuffer>& args);

/// The same for a command with one argument (SUBSCRIBE channel, ...).
void appendCommand(std::string& out, std::string_view cmd, std::string_view arg);

} // namespace redisclient
