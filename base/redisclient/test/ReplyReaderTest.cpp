/*
 * Feeds Redis wire bytes to ReplyReader and checks the values that come out. feed() takes the
 * bytes in pieces; next() is then called until it stops answering Reply, with Incomplete meaning
 * that more bytes are due and Error that the input is not the protocol. One table of samples
 * drives both the test that cuts a reply at each position and the one that reads several from one
 * stream. After an error, reset() readies the reader for new input.
 */
#include "ReplyReader.h"

#include <gtest/gtest.h>

using namespace std::string_literals;
using redisclient::RedisValue;
using redisclient::ReplyReader;

namespace {

RedisValue str(const std::string& text)
{
    return RedisValue(text);
}

RedisValue arr(std::vector<RedisValue> elements)
{
    return RedisValue(std::move(elements));
}

struct Sample
{
    const char* name;
    std::string wire;
    RedisValue expected;
};

// A bulk's length counts its bytes, not its visible text: a, NUL, CR, LF and b make the 5 of the
// binary sample, whose `s` suffix keeps the NUL from ending the literal. Null bulk and null array
// both read as the one null value.
std::vector<Sample> samples()
{
    return {
        {"status", "+OK\r\n", RedisValue::status("OK")},
        {"error", "-ERR unknown command 'FOO'\r\n", RedisValue::error("ERR unknown command 'FOO'")},
        {"integer", ":1000\r\n", RedisValue(std::int64_t{1000})},
        {"negative integer", ":-7\r\n", RedisValue(std::int64_t{-7})},
        {"bulk", "$5\r\nhello\r\n", str("hello")},
        {"empty bulk", "$0\r\n\r\n", str("")},
        {"binary bulk", "$5\r\na\0\r\nb\r\n"s, str("a\0\r\nb"s)},
        {"null bulk", "$-1\r\n", RedisValue()},
        {"null array", "*-1\r\n", RedisValue()},
        {"empty array", "*0\r\n", arr({})},
        {"subscribe confirmation", "*3\r\n$9\r\nsubscribe\r\n$2\r\nch\r\n:1\r\n",
         arr({str("subscribe"), str("ch"), RedisValue(std::int64_t{1})})},
        {"nested arrays", "*3\r\n*2\r\n:1\r\n$-1\r\n*0\r\n*1\r\n*1\r\n+deep\r\n",
         arr({arr({RedisValue(std::int64_t{1}), RedisValue()}), arr({}), arr({arr({RedisValue::status("deep")})})})},
    };
}

// Takes all complete replies and leaves a partial one in the reader for the next feed. The loop
// goes by Result, not by the value, because a null is a proper reply as well.
std::vector<RedisValue> readAll(ReplyReader& reader)
{
    std::vector<RedisValue> replies;
    RedisValue reply;
    ReplyReader::Result result;
    while ((result = reader.next(reply)) == ReplyReader::Result::Reply) {
        replies.push_back(reply);
    }
    EXPECT_EQ(result, ReplyReader::Result::Incomplete) << reader.errorText();
    return replies;
}

} // namespace

TEST(ReplyReader, ReadsEveryReplyKindWhateverTheSplitOfItsBytes)
{
    for (const auto& sample : samples()) {
        SCOPED_TRACE(sample.name);
        // "+OK\r\n" has 5 bytes and so 6 cuts. Cut 0 starts with an empty feed, and the last cut
        // gives the whole reply at once with no second feed.
        for (std::size_t cut = 0; cut <= sample.wire.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            ReplyReader reader;
            reader.feed(sample.wire.data(), cut);
            std::vector<RedisValue> replies = readAll(reader);
            if (cut < sample.wire.size()) {
                EXPECT_TRUE(replies.empty());
                reader.feed(sample.wire.data() + cut, sample.wire.size() - cut);
                replies = readAll(reader);
            }
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_EQ(replies[0], sample.expected) << replies[0].inspect();
        }
    }
}

TEST(ReplyReader, ReadsSeveralRepliesFromOneFeedAndByteByByteInOrder)
{
    std::string wire;
    std::vector<RedisValue> expected;
    for (const auto& sample : samples()) {
        wire += sample.wire;
        expected.push_back(sample.expected);
    }

    ReplyReader atOnce;
    atOnce.feed(wire.data(), wire.size());
    EXPECT_EQ(readAll(atOnce), expected);

    ReplyReader byteByByte;
    std::vector<RedisValue> replies;
    for (const char c : wire) {
        byteByByte.feed(&c, 1);
        for (auto& reply : readAll(byteByByte)) {
            replies.push_back(std::move(reply));
        }
    }
    EXPECT_EQ(replies, expected);
}

TEST(ReplyReader, ReadsABulkOfMoreThan64KiBFedInSmallPieces)
{
    std::string payload(200 * 1024, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>(i * 7 % 256);
    }
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on
    // "literal" + std::string when optimising.
    std::string wire = "$";
    // With a 204800-byte payload the wire is 204815 bytes, or 205 feeds, the last of 815. The
    // integer behind the bulk shows that the reader finds where the next reply starts.
    wire.append(std::to_string(payload.size())).append("\r\n").append(payload).append("\r\n:1\r\n");

    ReplyReader reader;
    std::vector<RedisValue> replies;
    for (std::size_t pos = 0; pos < wire.size(); pos += 1000) {
        reader.feed(wire.data() + pos, std::min<std::size_t>(1000, wire.size() - pos));
        for (auto& reply : readAll(reader)) {
            replies.push_back(std::move(reply));
        }
    }
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].toString(), payload);
    EXPECT_EQ(replies[1].toInt(), 1);
}

TEST(ReplyReader, ReportsBytesThatAreNotTheProtocolAfterTheRepliesBeforeThem)
{
    const struct
    {
        const char* name;
        std::string wire;
        std::string error;
    } cases[] = {
        {"unknown type byte", "?what\r\n", "Protocol error, got \"?\" as reply type byte"},
        {"bad bulk length", "$abc\r\n", "Bad"},
        {"nesting deeper than hiredis reads", "*1\r\n*1\r\n*1\r\n*1\r\n*1\r\n*1\r\n*1\r\n*1\r\n*1\r\n:1\r\n",
         "nested multi bulk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyReader reader;
        const std::string wire = "+OK\r\n" + c.wire;
        reader.feed(wire.data(), wire.size());
        RedisValue reply;
        // The good reply ahead of the broken bytes came in the same feed and must still be
        // delivered before the error.
        ASSERT_EQ(reader.next(reply), ReplyReader::Result::Reply);
        EXPECT_EQ(reply, RedisValue::status("OK"));
        EXPECT_EQ(reader.next(reply), ReplyReader::Result::Error);
        // Searched for as a part of the text, so the table needs only the telling words of the
        // message.
        EXPECT_NE(reader.errorText().find(c.error), std::string::npos) << reader.errorText();

        reader.reset();
        reader.feed(":5\r\n", 4);
        ASSERT_EQ(reader.next(reply), ReplyReader::Result::Reply) << "a reset reader starts afresh";
        EXPECT_EQ(reply.toInt(), 5);
    }
}
