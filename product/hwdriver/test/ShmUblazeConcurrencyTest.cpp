// The link's threads: answers that come before the sender has seen its
// number, answers that come after their attempt was given up, debug text
// sent while commands run, and the debug transcript.

#include <atomic>
#include <future>
#include <thread>

#include "LinkFixture.h"
#include "kx/testing/Wait.h"

namespace businesslogic::vtx::hw::test {
namespace {

using kxmbsim::FaultKind;
using kxmbsim::LoggedCommand;
using kx::testing::waitUntil;
using namespace std::chrono_literals;

class ShmUblazeThreads : public LinkFixture
{
};

TEST_F(ShmUblazeThreads, AcknowledgementHandledBeforeSendReturnsStillMatchesItsCommand)
{
    start();
    // The fake runs the handler while sendCmd has not returned yet; the
    // handler waits for the number the sender stores, so it never sees the
    // previous command's number.
    m_connection->setEarlyAck(true, 200ms);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto begin = std::chrono::steady_clock::now();
        const auto [ok, words] = text("6");
        EXPECT_TRUE(ok);
        EXPECT_EQ(words, std::list<std::string>{"mbsim"});
        EXPECT_GE(std::chrono::steady_clock::now() - begin, 200ms)
            << "the handler ran before the sender had stored the number";
    }
    EXPECT_EQ(served().size(), 3u) << "each command at its first attempt";
    EXPECT_EQ(logs().find("Got invalid ack"), std::string::npos);
    EXPECT_EQ(logs().find("retry sending cmd"), std::string::npos);
}

TEST_F(ShmUblazeThreads, LateAcknowledgementIsDroppedAndTheResentMessageCompletesTheCommand)
{
    start({.timeout = 2s});
    // Both answers are held until the test moves the engine's clock, which it
    // does once the resent message is in: the first answer then arrives
    // while the second attempt waits.
    auto delay = fault(FaultKind::DelayAck);
    delay.delay = 1h;
    delay.times = 2;
    m_engine->addFault(delay);

    auto result = std::async(std::launch::async, [this] { return text("6"); });
    const auto resent =
        m_engine->waitForCommand([](const LoggedCommand& c) { return c.index == 1; }, 20s);
    ASSERT_TRUE(resent.has_value());
    EXPECT_EQ(resent->msgCnt, 1u);
    m_engineClock->advance(1h);

    const auto [ok, words] = result.get();
    EXPECT_TRUE(ok);
    EXPECT_EQ(words, std::list<std::string>{"mbsim"});
    EXPECT_NE(logs().find("Got invalid ack with msg nr 0. Expected msg nr is: 1"), std::string::npos);
    EXPECT_NE(logs().find("retry sending cmd 1/3 \"6\" after 50ms"), std::string::npos);
    EXPECT_EQ(served().size(), 2u);
}

TEST_F(ShmUblazeThreads, AnswerFinishedBetweenAttemptsDoesNotEndTheNextAttempt)
{
    // The first attempt's answer ("OK stale") is held until the pause after
    // that attempt timed out; it still carries the expected number then and
    // completes an answer that nobody waits for. The next attempt must wait
    // for its own.
    bool first = true;
    start({.timeout = 300ms, .sleeper = [&](std::chrono::milliseconds) {
               if (first) {
                   first = false;
                   m_engineClock->advance(1h);
                   EXPECT_TRUE(m_engine->sync());
                   m_engine->clearAnswers();
               }
           }});
    m_engine->setAnswer(textAnswer(6, "OK stale"));
    auto delay = fault(FaultKind::DelayAck);
    delay.delay = 1h;
    m_engine->addFault(delay);

    const auto [ok, words] = text("6");
    EXPECT_TRUE(ok);
    EXPECT_EQ(words, std::list<std::string>{"mbsim"});
    EXPECT_FALSE(first) << "the pause was taken";
    EXPECT_NE(logs().find("Got machine ack: 'OK stale "), std::string::npos) << "the stale answer came in time";
}

TEST_F(ShmUblazeThreads, DebugTextSentWhileCommandsRunNeverEntersTheConnectionTwice)
{
    start();
    m_connection->setSlowSend(5ms);
    std::atomic<bool> stop{false};
    std::atomic<unsigned> debugSent{0};
    std::thread debug([&] {
        while (!stop) {
            if (m_link->debugCmd("dbgLevels")) {
                ++debugSent;
            }
        }
    });
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(text("6").first) << i;
    }
    stop = true;
    debug.join();

    EXPECT_EQ(m_connection->overlappingSends(), 0u);
    EXPECT_GT(debugSent.load(), 0u);
    std::size_t machine = 0;
    for (const auto& command : served()) {
        machine += command.channel == 4 ? 1 : 0;
    }
    EXPECT_EQ(machine, 10u) << "each command at its first attempt";
    EXPECT_EQ(logs().find("retry sending cmd"), std::string::npos);
}

TEST_F(ShmUblazeThreads, DebugTranscriptIsTheTextThenEveryDebugPart)
{
    start();
    m_engine->setDebugScript({"ver", {"KX-MB 2.4.1\r\n", "build 7\r\n"}});
    std::vector<std::string> seen;
    std::mutex mutex;
    auto connection = m_link->debugAck().connect([&](const std::string& transcript) {
        std::lock_guard lock(mutex);
        seen.push_back(transcript);
    });

    EXPECT_TRUE(m_link->debugCmd("ver"));
    const std::string full = "ver\r\nKX-MB 2.4.1\r\nbuild 7\r\n";
    EXPECT_TRUE(waitUntil([&] { return m_link->debugAck().value() == full; }));
    connection.disconnect();
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"ver\r\n", "ver\r\nKX-MB 2.4.1\r\n", full}));

    const auto commands = served();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].channel, 5u);
    EXPECT_EQ(commands[0].text, "ver");
    EXPECT_NE(logs().find("Got debug ack: 'build 7\r\n'"), std::string::npos);
}

TEST_F(ShmUblazeThreads, DebugTextNeitherWaitsForARunningCommandNorEndsIt)
{
    start({.timeout = 3s, .attempts = 1});
    m_engine->addFault(fault(FaultKind::NoAck));
    m_engine->setDebugScript({"ver", {"v1\r\n"}});
    auto command = std::async(std::launch::async, [this] { return text("6"); });
    ASSERT_TRUE(m_engine->waitForCommand([](const LoggedCommand& c) { return c.channel == 4; }, 10s).has_value());

    EXPECT_TRUE(m_link->debugCmd("ver"));
    EXPECT_TRUE(waitUntil([&] { return m_link->debugAck().value() == "ver\r\nv1\r\n"; }));
    EXPECT_EQ(command.wait_for(0ms), std::future_status::timeout) << "a debug answer ended the command's wait";

    EXPECT_FALSE(command.get().first) << "its own answer never came";
    EXPECT_EQ(logs().find("Got invalid ack"), std::string::npos) << "debug answers take no number check";
}

TEST_F(ShmUblazeThreads, DebugTextTooLongForOneMessageIsRefused)
{
    start();
    EXPECT_TRUE(m_link->debugCmd("ver"));
    EXPECT_FALSE(m_link->debugCmd(std::string(kxsharedmemory::kMaxCommandTextLength + 1, 'x')));
    EXPECT_EQ(m_link->debugAck().value(), "ver\r\n") << "the transcript stays";
    EXPECT_NE(logs().find("debugCmd text of 1014 bytes does not fit into one message (at most 1013)"),
              std::string::npos);
    EXPECT_EQ(served().size(), 1u);
}

} // namespace
} // namespace businesslogic::vtx::hw::test
