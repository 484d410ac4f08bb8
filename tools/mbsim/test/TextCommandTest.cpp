/*
 * Checks how the engine answers and logs text commands, sent through the fixture's connection to
 * an engine with the demo scenario. Machine and tester channels get a payload, a blank, a checksum
 * and a line end; the debug channel gets its script as it stands; another channel gets only a log
 * entry. Answers are found by the message number that send() returns, while the command log is
 * read from the engine after a sync.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "SimFixture.h"

using namespace kxmbsim;
using namespace kxmbsim::test;

namespace {

class TextCommands : public SimFixture
{
protected:
    void SetUp() override { start(demoScenario()); }

    /// The whole answer to one command, its parts joined.
    std::string answerTo(const std::string& text, unsigned channel = 4)
    {
        // Reading the acks waits for the engine, so the answer is complete here without a separate
        // sync().
        return joinedText(acksOf(send(text, channel)));
    }
};

TEST_F(TextCommands, VersionIsAnsweredOkWithTheScenarioVersionAndItsChecksum)
{
    const unsigned number = send("#6");
    const auto parts = acksOf(number);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].channel, 4u);
    EXPECT_EQ(parts[0].dataType, 0u);
    EXPECT_EQ(parts[0].part, 1u);
    EXPECT_EQ(parts[0].partSum, 1u);
    const std::string payload = "OK KX-MB 2.4.1";
    // The checksum covers the blank before it, so crcHex() gets the payload with that blank; the
    // line end is not covered.
    EXPECT_EQ(joinedText(parts), payload + " " + crcHex(payload + " ") + "\r\n");
}

TEST_F(TextCommands, AnswersFollowTheCommandTable)
{
    struct Case
    {
        std::string command;
        std::string payload;
    };
    const std::vector<Case> cases = {
        {"#250 1 2", "ERR 250"},
        {"#11 3 ff", "OK"},
        {"#13 05 03 24 13 07 00", "OK"},
        // The demo board at 1.2 serves 44; at 1.3 there is none.
        {"#44 1 2 0", "OK 0"},
        {"#44 1 3 0", "ERR 44"},
        // The board refuses an output it does not have.
        {"#44 1 2 7", "ERR 44"},
        {"#44 1", "ERR 44"},
        // Not of the form "#<number> ...".
        {"6", "ERR"},
        {"#x", "ERR"},
        {"#", "ERR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(answerTo(c.command), c.payload + " " + crcHex(c.payload + " ") + "\r\n");
    }
    // "OK" alone does not show that #11 and #13 had an effect, so their stored arguments are
    // checked too, joined again with blanks.
    EXPECT_EQ(m_engine->debugConfig(), "3 ff");
    EXPECT_EQ(m_engine->clockText(), "05 03 24 13 07 00");
}

TEST_F(TextCommands, CommandLogKeepsNumberArgumentsAndWhyOneWasRefused)
{
    send("#53 2 3 1 200");
    send("#44 1 3 0");
    send("hello");
    send("#6  x");
    // No answers are read in this test, so nothing else would wait for the four commands before
    // the log is looked at.
    ASSERT_TRUE(m_engine->sync());
    const auto log = m_engine->commandLog();
    ASSERT_EQ(log.size(), 4u);

    EXPECT_EQ(log[0].index, 0u);
    EXPECT_EQ(log[0].channel, 4u);
    EXPECT_EQ(log[0].text, "#53 2 3 1 200");
    EXPECT_EQ(log[0].number, 53u);
    EXPECT_EQ(log[0].args, (std::vector<std::string>{"2", "3", "1", "200"}));
    EXPECT_EQ(log[0].note, "unknown command 53");

    EXPECT_EQ(log[1].note, "no board answers command 44 with these arguments");

    EXPECT_EQ(log[2].text, "hello");
    EXPECT_FALSE(log[2].number.has_value());
    EXPECT_EQ(log[2].note, "not of the form \"#<number> ...\"");

    // Two blanks give an empty argument, as the driver splits.
    EXPECT_EQ(log[3].args, (std::vector<std::string>{"", "x"}));
    // The log keeps the raw bytes as well: the connection added "\r\n" to the text sent, and
    // `text` and `args` leave it out.
    EXPECT_EQ(std::string(log[3].data.begin(), log[3].data.end()), "#6  x\r\n");
}

TEST_F(TextCommands, TesterChannelIsServedLikeTheMachineChannel)
{
    const unsigned number = send("#6", 0);
    const auto parts = acksOf(number);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].channel, 0u);
    EXPECT_EQ(joinedText(parts), "OK KX-MB 2.4.1 " + crcHex("OK KX-MB 2.4.1 ") + "\r\n");
}

TEST_F(TextCommands, TextWithoutLineEndIsRefused)
{
    const std::string text = "#6";
    // send() would add the line end, so the bytes go out as binary data with data type 0, which is
    // still handled as text.
    const unsigned number = sendBinary(0, {text.begin(), text.end()});
    EXPECT_EQ(joinedText(acksOf(number)), "ERR " + crcHex("ERR ") + "\r\n");
    EXPECT_EQ(m_engine->commandLog().back().note, "no \"\\r\\n\" at the end");
}

TEST_F(TextCommands, OverriddenAnswersAreChecksummedAndLongOnesComeInParts)
{
    // The first member is the command number, the fourth the words and the fifth a payload. Words
    // get "OK" put before them, while a payload is used as it is and so has to bring its own "OK".
    m_engine->setAnswer({28u, std::nullopt, std::nullopt, std::vector<std::string>{"1f"}, std::nullopt, std::nullopt});
    const std::string longPayload = "OK " + std::string(1500, 'a');
    m_engine->setAnswer({29u, std::nullopt, std::nullopt, std::nullopt, longPayload, std::nullopt});

    EXPECT_EQ(answerTo("#28 0"), "OK 1f " + crcHex("OK 1f ") + "\r\n");

    const auto parts = acksOf(send("#29"));
    const std::string expected = longPayload + " " + crcHex(longPayload + " ") + "\r\n";
    // The payload has 1,503 characters; with blank, checksum and line end it is at most 1,514.
    // That exceeds the 1,015 data bytes of one message but fits into two.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].part, 1u);
    EXPECT_EQ(parts[0].partSum, 2u);
    EXPECT_EQ(parts[0].dataSize, 1015u);
    EXPECT_EQ(parts[1].part, 2u);
    EXPECT_EQ(parts[1].dataSize, expected.size() - 1015);
    EXPECT_EQ(joinedText(parts), expected);
}

TEST_F(TextCommands, DebugChannelAnswersItsScriptWithoutChecksum)
{
    m_engine->setDebugScript({"ver", {"MB debug\r\n", "build 7\r\n"}});
    const unsigned number = send("ver", 5);
    const auto parts = acksOf(number);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].channel, 5u);
    EXPECT_EQ(joinedText({parts[0]}), "MB debug\r\n");
    EXPECT_EQ(parts[0].part, 1u);
    EXPECT_EQ(parts[1].part, 2u);
    EXPECT_EQ(parts[1].partSum, 2u);
    EXPECT_EQ(joinedText({parts[1]}), "build 7\r\n");

    send("unknown", 5);
    ASSERT_TRUE(m_engine->sync());
    EXPECT_EQ(m_engine->commandLog().back().note, "no debug script for \"unknown\"");
    // The count covers the whole test: these are the two parts of "ver", so the unknown text added
    // no answer.
    EXPECT_EQ(acks().size(), 2u);
}

TEST_F(TextCommands, OtherChannelsAreLoggedButNotAnswered)
{
    send("#6", 7);
    ASSERT_TRUE(m_engine->sync());
    EXPECT_TRUE(acks().empty());
    EXPECT_EQ(m_engine->commandLog().back().note, "channel 7 is not served");
}

// Writes the answers whose checksums the Python check (zlib.crc32) recomputes
// independently; ctest runs it after this binary.
TEST_F(TextCommands, CapturedAnswersAreWrittenForThePythonCheck)
{
    // The variable decides whether the test runs at all; GTEST_SKIP() leaves the function, so
    // nothing is sent or written without it.
    const char* dir = std::getenv("MBSIM_CAPTURE_DIR");
    if (dir == nullptr) {
        GTEST_SKIP() << "MBSIM_CAPTURE_DIR is not set: run the test through ctest";
    }
    m_engine->setAnswer({30u, std::nullopt, std::nullopt, std::nullopt, std::string("OK 12  7"), std::nullopt});
    Fault split;
    split.kind = FaultKind::SplitParts;
    split.command = 30;
    // "OK 12  7 <8 digits>\r\n": the last cut falls between "\r" and "\n".
    const std::size_t length = std::string("OK 12  7 ").size() + crcHex("OK 12  7 ").size() + 2;
    // With 8 checksum digits the answer has 9 + 8 + 2 = 19 characters, so the cuts at 3 and 18
    // give parts of 3, 15 and 1 bytes.
    split.offsets = {3, length - 1};
    m_engine->addFault(split);

    send("#6");
    send("#250");
    const unsigned last = send("#30");
    // Besides checking the split, this waits for the engine, so the record read below holds the
    // answers to all three commands.
    ASSERT_EQ(acksOf(last).size(), 3u);

    const std::filesystem::path file = std::filesystem::path(dir) / "captured-text-answers.bin";
    // Written under another name and renamed at the end, so the final name never shows a
    // half-written file. The inner block closes the stream before the rename, and a failed write
    // leaves the test before it.
    const std::filesystem::path partial = file.string() + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        // Whole messages are written, header included, so a reader has to take the answer text
        // from the data bytes and join the parts.
        for (const auto& bytes : m_connection->captured(FakeShmConnection::Direction::Ack)) {
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size())); // raw bytes
        }
        ASSERT_TRUE(out.good());
    }
    std::filesystem::rename(partial, file);
}

} // namespace
