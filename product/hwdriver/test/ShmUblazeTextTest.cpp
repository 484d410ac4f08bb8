// Text commands over the link: the answer format (checksum, words), the
// attempts and the messages, against the simulated MicroBlaze.

#include <functional>

#include "LinkFixture.h"

namespace businesslogic::vtx::hw::test {
namespace {

using kxmbsim::Engine;
using kxmbsim::FaultKind;
using namespace std::chrono_literals;

// One row of the table test below: `arrange` prepares the running engine, command 6 is sent once
// through text(), and the other fields say what must come back, how many messages the engine must
// have received and what the log must hold.
struct TextCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and consist of
    // letters, digits or underscores.
    const char* name;
    std::function<void(Engine&)> arrange;
    bool result;
    // Compared only when `result` is true; the rows that fail leave it empty.
    std::list<std::string> words;
    // Messages the engine received, one for each attempt: 1 when the first answer is good, 2 when
    // only the first is spoiled, 3 when every attempt fails.
    std::size_t sent;
    // Each part must occur somewhere in the log; neither order nor count is checked.
    std::vector<std::string> logParts;
};

// The engine's version answer: command 6 answers "OK mbsim" unless told.
const TextCase kTextCases[] = {
    {"OkAloneHasNoWords", [](Engine& e) { e.setAnswer(LinkFixture::textAnswer(6, "OK")); }, true, {}, 1, {}},
    {"TwoBlanksGiveAnEmptyWord",
     [](Engine& e) { e.setAnswer(LinkFixture::textAnswer(6, "OK 12  7")); },
     true,
     {"12", "", "7"},
     1,
     {}},
    {"ChecksumWithHexPrefixIsAccepted",
     [](Engine& e) { e.addFault(LinkFixture::fault(FaultKind::ChecksumHexPrefix)); },
     true,
     {"mbsim"},
     1,
     {}},
    {"ThreePartsWithLineEndsInsideAreJoinedBeforeTheCheck",
     [](Engine& e) {
         // A part ends between "\r" and "\n": the line ends go only once
         // the last part is in, and the checksum covers the text without
         // them.
         const std::string data = "OK 12\r\n 7 \r\n" + crcHex("OK 12 7 ") + "\r\n";
         // The bytes are given raw, line ends and checksum included, because the place of each
         // "\r\n" decides where the parts are cut.
         kxmbsim::AnswerOverride answer;
         answer.command = 6;
         answer.bytes = std::vector<std::uint8_t>(data.begin(), data.end());
         e.setAnswer(answer);
         auto split = LinkFixture::fault(FaultKind::SplitParts);
         // "OK 12" fills bytes 0 to 4, so the cut at 6 gives "OK 12\r" and the cut at 11 gives "\n
         // 7 \r"; the last part starts with "\n" and carries the checksum. Changing the text above
         // moves both offsets.
         split.offsets = {6, 11};
         e.addFault(split);
     },
     true,
     {"12", "7"},
     1,
     {"as last part false", "as last part true"}},
    {"ErrIsSentAgain",
     [](Engine& e) {
         // Made without the second argument, the fault spoils one answer only: the first attempt
         // gets "ERR mbsim", the second "OK mbsim".
         auto notOk = LinkFixture::fault(FaultKind::NotOk);
         notOk.words = {"ERR"};
         e.addFault(notOk);
     },
     true,
     {"mbsim"},
     2,
     {"getPayloadFromStr failed, command=\"6\" response=\"ERR mbsim\"", "retry sending cmd 1/3 \"6\" after 50ms"}},
    {"ChecksumWithoutTheTrailingBlankFailsEveryAttempt",
     [](Engine& e) { e.addFault(LinkFixture::fault(FaultKind::ChecksumWithoutBlank, true)); },
     false,
     {},
     3,
     {"checksum error in payload: \"OK mbsim " + crcHex("OK mbsim") + "\"for msg nr: 0",
      "retry sending cmd 3/3 \"6\" after 50ms", "can not send after 3 retries the command \"6\""}},
    {"WrongChecksumFailsEveryAttempt",
     [](Engine& e) { e.addFault(LinkFixture::fault(FaultKind::BadChecksum, true)); },
     false,
     {},
     3,
     {"checksum error in payload: \"OK mbsim ", "can not send after 3 retries the command \"6\""}},
    {"MissingChecksumFailsEveryAttempt",
     [](Engine& e) { e.addFault(LinkFixture::fault(FaultKind::MissingChecksum, true)); },
     false,
     {},
     3,
     {"checksum error in payload: \"OK mbsim\"for msg nr: 2", "can not send after 3 retries the command \"6\""}},
    {"AnswerOfTheWrongNumberIsDropped",
     [](Engine& e) {
         auto wrong = LinkFixture::fault(FaultKind::WrongMsgCnt);
         // Any number other than the expected 0 would do. The dropped answer does not end the
         // wait, so the first attempt runs into its time-out before the second is sent.
         wrong.value = 77;
         e.addFault(wrong);
     },
     true,
     {"mbsim"},
     2,
     {"Got invalid ack with msg nr 77. Expected msg nr is: 0"}},
};

class TextAnswer : public LinkFixture, public ::testing::WithParamInterface<TextCase>
{
};

TEST_P(TextAnswer, GivesTheResultWordsAndMessagesOfItsCase)
{
    const TextCase& c = GetParam();
    // Answers come at once: the time-out only matters for the wrong number.
    start({.timeout = 500ms});
    // Must run before the command, so that the fault or answer already applies to the first
    // attempt.
    c.arrange(*m_engine);

    const auto [ok, words] = text("6");

    EXPECT_EQ(ok, c.result);
    if (c.result) {
        EXPECT_EQ(words, c.words);
    }
    const auto commands = served();
    ASSERT_EQ(commands.size(), c.sent);
    // A resent command repeats the same text on the same channel; the "#" is put in front by the
    // link, not by the caller.
    for (const auto& command : commands) {
        EXPECT_EQ(command.channel, 4u);
        EXPECT_EQ(command.text, "#6");
    }
    // Message numbers in these parts count from 0 on the fresh link, so "msg nr: 0" belongs to the
    // first attempt and "msg nr: 2" to the third.
    for (const auto& part : c.logParts) {
        EXPECT_NE(logs().find(part), std::string::npos) << part;
    }
}

INSTANTIATE_TEST_SUITE_P(ShmUblaze, TextAnswer, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ShmUblazeText : public LinkFixture
{
};

// Calls the link directly, because text() hands back a list of its own and could not show what
// happens to a list the caller had already filled.
TEST_F(ShmUblazeText, AFailedAttemptLeavesTheCallersWordsAsTheyWere)
{
    start({.timeout = 100ms, .attempts = 1});
    m_engine->addFault(fault(FaultKind::NoAck, true));
    std::list<std::string> words{"kept"};
    EXPECT_FALSE(m_link->command("6", words));
    EXPECT_EQ(words, std::list<std::string>{"kept"});
}

TEST_F(ShmUblazeText, EmptyResponseIsReportedOnceAMinute)
{
    start();
    m_engine->addFault(fault(FaultKind::EmptyText, true));
    // Called before the first command, so that the first limited message is written and the counts
    // below start from a known state.
    openRateLimits();
    const std::string limited = "(1min) getPayloadFromStr empty response, command=\"6\" response: ";

    EXPECT_FALSE(text("6").first);
    EXPECT_EQ(countInLogs(limited), 1u);
    // The searched text is also contained in the "(1min)" line, so the count is that one line plus
    // one copy for each of the three attempts.
    EXPECT_EQ(countInLogs("getPayloadFromStr empty response, command=\"6\" response: "), 4u)
        << "a debug copy of each";
    EXPECT_NE(record(limited).find("[error"), std::string::npos) << record(limited);
    EXPECT_EQ(countInLogs("checksum error in payload: \"\"for msg nr: "), 3u);

    EXPECT_FALSE(text("6").first);
    EXPECT_EQ(countInLogs(limited), 1u) << "within the minute";

    // The limit is measured on this clock, so the minute passes without waiting.
    limitClock().advance(60s);
    EXPECT_FALSE(text("6").first);
    EXPECT_EQ(countInLogs(limited), 2u) << "a minute later";
}

TEST_F(ShmUblazeText, MissingAcknowledgementTimesOutEachAttemptAndIsReportedOnceAMinute)
{
    start({.timeout = 100ms});
    m_engine->addFault(fault(FaultKind::NoAck, true));
    openRateLimits();
    const std::string limited = "(1min) waitForAnswer command \"6\": timed out after 100ms";

    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(text("6").first);
    // Three attempts of 100ms, each followed by the 50ms pause, make at least 450ms; the pause is
    // taken after the last attempt too.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 3 * (100ms + 50ms));
    EXPECT_EQ(served().size(), 3u);
    EXPECT_EQ(countInLogs(limited), 1u);
    EXPECT_NE(record(limited).find("[warning"), std::string::npos) << record(limited);
    // One limited line and three copies, as with the empty response above, though here the limited
    // line is a warning and not an error.
    EXPECT_EQ(countInLogs("waitForAnswer command \"6\": timed out after 100ms"), 4u);

    EXPECT_FALSE(text("6").first);
    EXPECT_EQ(countInLogs(limited), 1u);
}

TEST_F(ShmUblazeText, RefusedSendFailsTheAttemptWithoutWaiting)
{
    // The long time-out separates the two outcomes: a single wait for an answer would already
    // break the 5s bound below.
    start({.timeout = 10s});
    m_connection->refuseSends(2);
    const auto begin = std::chrono::steady_clock::now();
    const auto [ok, words] = text("6");
    EXPECT_TRUE(ok);
    EXPECT_EQ(words, std::list<std::string>{"mbsim"});
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s) << "a refused send must not wait for an answer";
    const auto commands = served();
    ASSERT_EQ(commands.size(), 1u);
    // The two refused sends took numbers 0 and 1, so the only message that reaches the engine
    // carries 2.
    EXPECT_EQ(commands[0].msgCnt, 2u) << "refused sends use up their numbers";
    EXPECT_EQ(countInLogs("retry sending cmd "), 2u);
}

TEST_F(ShmUblazeText, TextTooLongForOneMessageThrowsAndLeavesTheLinkUsable)
{
    start();
    std::list<std::string> words;
    // "#" and the text: one byte more than a message holds with "\r\n".
    const std::string tooLong(kxsharedmemory::kMaxCommandTextLength, 'x');
    // An over-long text is a caller's error: it is thrown at once instead of being retried and
    // returned as false.
    try {
        m_link->command(tooLong, words);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "content with dataLength > one packet not supported atm!");
    }
    EXPECT_TRUE(served().empty());
    EXPECT_TRUE(text("6").first) << "the mutexes were released";
}

// Covers both forms of command(), the one giving words and the one giving bytes: with no attempts
// allowed, each returns false and still logs its final failure.
TEST_F(ShmUblazeText, AttemptCountZeroFailsAtOnceWithoutSending)
{
    start({.attempts = 0});
    EXPECT_FALSE(text("6").first);
    std::vector<unsigned char> answer;
    EXPECT_FALSE(m_link->command("GETHWSTATE", 3, {}, answer));
    EXPECT_TRUE(served().empty());
    EXPECT_NE(logs().find("can not send after 0 retries the command \"6\""), std::string::npos);
    EXPECT_NE(logs().find("can not send after 0 retries the command \"GETHWSTATE\""), std::string::npos);
}

} // namespace
} // namespace businesslogic::vtx::hw::test
