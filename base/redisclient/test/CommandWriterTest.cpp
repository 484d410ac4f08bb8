/*
 * Checks the exact bytes appendCommand adds for three commands, and that text already in the
 * buffer stays in front.
 */
#include "CommandWriter.h"

#include <gtest/gtest.h>

using namespace std::string_literals;
using redisclient::appendCommand;
using redisclient::RedisBuffer;

TEST(CommandWriter, AppendsCommandsAsBinarySafeArraysOfBulkStrings)
{
    std::string out = "kept:";
    // The s suffix keeps the NUL inside the value; a plain literal would end there and give 1 byte
    // instead of 5.
    appendCommand(out, "SET", std::deque<RedisBuffer>{"key", "a\0\r\nb"s, ""});
    appendCommand(out, "SUBSCRIBE", "ch");
    appendCommand(out, "PING", std::deque<RedisBuffer>{});
    EXPECT_EQ(out, "kept:"
                   "*4\r\n$3\r\nSET\r\n$3\r\nkey\r\n$5\r\na\0\r\nb\r\n$0\r\n\r\n"
                   "*2\r\n$9\r\nSUBSCRIBE\r\n$2\r\nch\r\n"
                   "*1\r\n$4\r\nPING\r\n"s);
}
