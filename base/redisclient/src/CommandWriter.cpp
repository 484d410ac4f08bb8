/*
 * Encodes a command name and its arguments for the wire: both overloads gather pointers and
 * lengths, then format() has hiredis build the bytes and appends them after whatever the caller's
 * string already holds.
 */
#include "CommandWriter.h"

#include <hiredis/hiredis.h>

#include <new>
#include <vector>

namespace redisclient {

namespace {

void format(std::string& out, int argc, const char** argv, const std::size_t* lengths)
{
    char* wire = nullptr;
    const int length = redisFormatCommandArgv(&wire, argc, argv, lengths);
    if (length < 0 || wire == nullptr) {
        throw std::bad_alloc();
    }
    // append() can throw while growing the string, and the buffer from hiredis must be freed on
    // that path too.
    try {
        out.append(wire, static_cast<std::size_t>(length));
    } catch (...) {
        redisFreeCommand(wire);
        throw;
    }
    redisFreeCommand(wire);
}

} // namespace

void appendCommand(std::string& out, std::string_view cmd, const std::deque<RedisBuffer>& args)
{
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    argv.reserve(args.size() + 1);
    lengths.reserve(args.size() + 1);
    // The name is element 0, so two args give argc 3. The pointers only borrow from cmd and args.
    argv.push_back(cmd.data());
    lengths.push_back(cmd.size());
    for (const auto& arg : args) {
        argv.push_back(arg.data());
        lengths.push_back(arg.size());
    }
    format(out, static_cast<int>(argv.size()), argv.data(), lengths.data());
}

void appendCommand(std::string& out, std::string_view cmd, std::string_view arg)
{
    const char* argv[] = {cmd.data(), arg.data()};
    const std::size_t lengths[] = {cmd.size(), arg.size()};
    format(out, 2, argv, lengths);
}

} // namespace redisclient
