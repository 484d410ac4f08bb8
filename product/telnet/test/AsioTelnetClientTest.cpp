/*
 * Runs a telnet client against a real peer process over TCP and judges it by three things: the
 * bytes the peer reports, the callbacks recorded in order, and the captured log. The fixture ties
 * them together: connect() creates the client with callbacks that write into Events, and the tests
 * then poll with waitUntil, because traffic, callbacks and traces arrive asynchronously. Events is
 * filled from the client's thread and read from the test's thread. Trace texts are matched
 * literally, so changing the client's log wording breaks tests here.
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "TelnetPeer.h"
#include "businesslogic/vtx/telnet/AsioTelnetClientFactory.h"
#include "kx/testing/Net.h"
#include "kx/testing/Wait.h"
#include "tarvel/system/Log.h"
#include "tarvel/system/test/LoggingFixture.h"

using namespace businesslogic::vtx::telnet;
using namespace businesslogic::vtx::telnet::test;
using kx::testing::waitUntil;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Matches do not overlap, since the search resumes behind each one: "aa" occurs once in "aaa".
// `part` must not be empty, or the search would find the same position forever.
std::size_t countOf(std::string const& text, std::string const& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// Keeps the log's order and drops lines without the tag. Whatever stands before the tag, such as a
// prefix of the logger, is cut off with it.
std::vector<std::string> recordsOf(std::string const& output, std::string const& tag)
{
    std::vector<std::string> records;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        auto const at = line.find(tag + ": ");
        if (at != std::string::npos) {
            // The 2 skips the colon and the space that follow the tag.
            records.push_back(line.substr(at + tag.size() + 2));
        }
    }
    return records;
}

// What the client's callbacks saw, in order.
class Events
{
public:
    /// `options` with callbacks that record here.
    AsioTelnetClientOptions recording(AsioTelnetClientOptions options)
    {
        // The three lambdas keep a pointer to this object, so it must outlive the client that gets
        // the options. Callbacks already in `options` are replaced.
        options.socketOpened = [this] { add("open", {}); };
        options.socketClosed = [this] { add("close", {}); };
        options.messageReceived = [this](std::vector<unsigned char> const& bytes) { add("data", bytes); };
        return options;
    }

    int opened() const { return count("open"); }
    int closed() const { return count("close"); }

    /// The data of each message callback, as hexadecimal text.
    std::vector<std::string> messages() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> result;
        for (auto const& [kind, bytes] : m_events) {
            if (kind == "data") {
                result.push_back(toHex(bytes));
            }
        }
        return result;
    }

    /// The kinds in order: "open,data,close".
    std::string sequence() const
    {
        std::lock_guard lock(m_mutex);
        std::string text;
        for (auto const& event : m_events) {
            text += (text.empty() ? "" : ",") + event.first;
        }
        return text;
    }

    // Gives the clock's epoch when no such event was recorded, so wait for the event before
    // calculating with the result.
    Clock::time_point lastAt(std::string const& kind) const
    {
        std::lock_guard lock(m_mutex);
        return m_times.count(kind) != 0 ? m_times.at(kind) : Clock::time_point{};
    }

private:
    // The bytes are taken by value, so a recorded event stays valid after the callback has
    // returned.
    void add(std::string const& kind, std::vector<unsigned char> bytes)
    {
        std::lock_guard lock(m_mutex);
        m_events.emplace_back(kind, std::move(bytes));
        // Overwrites the earlier time, so only the latest event of each kind keeps one.
        m_times[kind] = Clock::now();
    }

    // Takes the lock itself and must not be called with m_mutex held, because the mutex is not
    // recursive.
    int count(std::string const& kind) const
    {
        std::lock_guard lock(m_mutex);
        int n = 0;
        for (auto const& event : m_events) {
            n += event.first == kind ? 1 : 0;
        }
        return n;
    }

    mutable std::mutex m_mutex; // guards m_events and m_times
    std::vector<std::pair<std::string, std::vector<unsigned char>>> m_events;
    std::map<std::string, Clock::time_point> m_times;
};

// Without the pause the restart tests reconnect at once. The test of the pause itself passes
// default options instead.
AsioTelnetClientOptions immediateRestart()
{
    AsioTelnetClientOptions options;
    options.shortConnectionPause = 0ms;
    return options;
}

// A client of the peer, connected, with its callbacks recorded.
class TelnetClient : public ::testing::Test
{
protected:
    // Waits for both ends, since the client's callback and the peer's accept come in no fixed
    // order. A failed ASSERT here leaves only this helper; the calling test runs on.
    void connect(AsioTelnetClientOptions const& options = immediateRestart(), std::string const& host = "127.0.0.1")
    {
        m_client = AsioTelnetClientFactory().create("rfswitch", host, m_peer->port(), m_events.recording(options));
        ASSERT_TRUE(waitUntil([&] { return m_events.opened() == 1 && m_peer->open(); }));
    }

    // True once the peer has received exactly `hex` since its last clear.
    bool peerReceives(std::string const& hex)
    {
        return waitUntil([&] { return m_peer->raw() == hex; });
    }

    // Compares the whole list since the start of the test, so the division into messages counts as
    // well as the bytes.
    bool messagesAre(std::vector<std::string> const& expected)
    {
        return waitUntil([&] { return m_events.messages() == expected; });
    }

    struct Delivery
    {
        std::string received;  // sent by the peer, as hex
        std::string delivered; // the message callback's data, as hex
    };

    // Sends the rows one after the other; each gives one message.
    void expectDeliveries(std::vector<Delivery> const& rows)
    {
        // Grows with each row because messages() reports everything since the start. Waiting for a
        // row's message before sending the next keeps TCP from merging two rows into one read,
        // which the rows about split sequences depend on.
        std::vector<std::string> expected;
        for (auto const& row : rows) {
            SCOPED_TRACE(row.received);
            m_peer->send(row.received);
            expected.push_back(row.delivered);
            EXPECT_TRUE(messagesAre(expected));
        }
    }

    // The order of these members matters. They are destroyed in reverse, so the client goes first,
    // while the events its callbacks write to, the peer and the log capture still exist.
    tarvel::system::test::LoggingFixture m_log;
    // Held by pointer so that a test can replace it, before connecting, with a peer on other
    // addresses.
    std::unique_ptr<TelnetPeer> m_peer = std::make_unique<TelnetPeer>();
    Events m_events;
    std::unique_ptr<IAsioTelnetClient> m_client;
};

} // namespace

// DO (fd) is answered with WILL for options 1, 3 and 34 and with WONT for the others in the table;
// DONT (fe) gets WONT, WILL (fb) gets DO and WONT (fc) gets DONT. So fffd18 is DO 24 and gives
// WONT 24. The last row repeats the first to show that an option already agreed is answered again.
TEST_F(TelnetClient, AnswersEveryNegotiationByTheFixedPolicyEachTimeItComes)
{
    connect();
    struct Row
    {
        std::string received;
        std::string answered; // as the peer reads it
    };
    std::vector<Row> const rows{
        {"fffd01", "WILL 1"},  {"fffd03", "WILL 3"},  {"fffd18", "WONT 24"}, {"fffd1f", "WONT 31"},
        {"fffd20", "WONT 32"}, {"fffd23", "WONT 35"}, {"fffd24", "WONT 36"}, {"fffd27", "WONT 39"},
        {"fffd22", "WILL 34"}, {"fffe01", "WONT 1"},  {"fffe18", "WONT 24"}, {"fffb03", "DO 3"},
        {"fffb18", "DO 24"},   {"fffc03", "DONT 3"},  {"fffd01", "WILL 1"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.received + " -> " + row.answered);
        // Makes the checks below see the answer to this row alone.
        m_peer->clear();
        m_peer->send(row.received);
        EXPECT_TRUE(waitUntil([&] { return m_peer->commands() == row.answered; }));
        // Six hex digits are three bytes: IAC, the verb and the option. Anything sent in addition
        // would show here.
        EXPECT_EQ(m_peer->raw().size(), 6U);
    }
    EXPECT_EQ(m_events.messages(), std::vector<std::string>{});
}

TEST_F(TelnetClient, AnswersACommandSplitOverTwoReadsAndDeliversTheDataAfterIt)
{
    connect();
    m_peer->send("fffd");
    // Proves that the first two bytes were read on their own before the rest is sent; otherwise
    // both parts could arrive in one read. The trace shows no digits because an incomplete command
    // is not data.
    ASSERT_TRUE(waitUntil([&] { return m_log.output().find("rfswitch.telnet _ReadComplete '0x' received") != std::string::npos; }));
    // 18 completes DO 24, which is refused with WONT 24, and 41 behind it is plain data.
    m_peer->send("1841");
    EXPECT_TRUE(peerReceives("fffc18"));
    EXPECT_TRUE(messagesAre({"41"}));
}

TEST_F(TelnetClient, DeliversDataBytesWithoutCommandsAndEscapePairs)
{
    connect();
    // The order of the rows matters, as some leave a state for the next: 43ff delivers 43 and
    // holds back the ff, then ff44 completes the pair and delivers ff 44.
    std::vector<Delivery> const rows{
        {"1b5b41", "41"},       // ESC [ A: the pair goes, A stays
        {"421b", "42"},         // ESC at the end of a read ...
        {"43", "43"},           // ... skips nothing of the next one
        {"41ffff42", "41ff42"}, // IAC IAC is the data byte 255
        {"43ff", "43"},         // IAC IAC split over two reads
        {"ff44", "ff44"},
        {"000d0a", "000d0a"},   // NUL, CR and LF are data
        {"fffa1801fff0", "01"}, // IAC SB 24 taken as one unknown command
    };
    expectDeliveries(rows);
    std::string const output = m_log.output();
    EXPECT_NE(output.find("rfswitch.telnet _ReadComplete '0x41ff42' received"), std::string::npos);
    EXPECT_NE(output.find("rfswitch.telnet _HandleCommand Unknown code (0x18)"), std::string::npos);
    // The unknown command must get no answer, and nothing else was written.
    EXPECT_EQ(m_peer->raw(), "");
}

// Covers both directions: ESC passes through unchanged on receipt, and on sending a data byte 255
// is doubled while the IAC of a negotiation answer stays single.
TEST_F(TelnetClient, TakingBinaryDataDeliversEscAndDoublesIacOnlyInData)
{
    AsioTelnetClientOptions options = immediateRestart();
    options.binaryData = true;
    connect(options);
    std::vector<Delivery> const rows{
        {"1b5b41", "1b5b41"},   // ESC is data
        {"421b", "421b"},
        {"41ffff42", "41ff42"}, // IAC IAC is the data byte 255
        {"43ff", "43"},         // IAC IAC split over two reads
        {"ff1b", "ff1b"},
        {"fffd0144", "44"},     // a command is still a command
    };
    expectDeliveries(rows);
    // The answer to the command goes out unescaped.
    EXPECT_TRUE(peerReceives("fffb01"));
    EXPECT_EQ(m_peer->commands(), "WILL 1");

    m_peer->clear();
    // On the wire the ff becomes ffff, giving 0600ffff1b, and the line adds ffff0a. The peer's
    // data() undoes the doubling, and no command may appear in its view.
    m_client->Write({0x06, 0x00, 0xFF, 0x1B});
    m_client->WriteLine("\xff");
    EXPECT_TRUE(peerReceives("0600ffff1bffff0a"));
    EXPECT_EQ(m_peer->data(), "0600ff1bff0a");
    EXPECT_EQ(m_peer->commands(), "");
}

// Two bytes of 255 stay two; doubling would have sent four.
TEST_F(TelnetClient, WritesADataByte255AsItIsWithoutBinaryData)
{
    connect();
    m_client->Write({0x06, 0x00, 0xFF, 0xFF});
    EXPECT_TRUE(peerReceives("0600ffff"));
}

TEST_F(TelnetClient, WriteLineSendsTheTextAndOneLineFeed)
{
    connect();
    // An empty write must start no socket write; the last check of this test looks for its trace.
    m_client->Write({});
    m_client->WriteLine("MEAS?");
    EXPECT_TRUE(peerReceives("4d4541533f0a"));
    EXPECT_EQ(m_peer->data(), toHex(std::string("MEAS?\n")));
    std::string const output = m_log.output();
    EXPECT_NE(output.find("rfswitch.telnet WriteLine 'MEAS?'"), std::string::npos);
    EXPECT_NE(output.find("rfswitch.telnet _WriteStart '0x4d4541533f0a' write"), std::string::npos);
    EXPECT_EQ(output.find("_WriteStart '0x' write"), std::string::npos);
}

TEST_F(TelnetClient, ASecretGoesOutAsItIsAndFromThenOnTheTracesGiveByteCountsOnly)
{
    connect();
    m_client->Write({0x41});
    // The wait lets this write be traced in hex before the secret is written, since from then on
    // traces give counts.
    EXPECT_TRUE(peerReceives("41"));
    m_client->WriteSecret({0x23, 0x7e, 0x0d});
    EXPECT_TRUE(peerReceives("41237e0d"));
    // An echoing peer and a later line that quotes the secret.
    m_peer->send("237e0d");
    EXPECT_TRUE(messagesAre({"237e0d"}));
    // 23 7e is "#~", the first two bytes of the secret, so the line's trace must hide its text
    // too.
    m_client->WriteLine("#~");
    EXPECT_TRUE(peerReceives("41237e0d237e0a"));
    std::string const output = m_log.output();
    EXPECT_NE(output.find("rfswitch.telnet _WriteStart '0x41' write"), std::string::npos) << "before the secret";
    EXPECT_NE(output.find("rfswitch.telnet _WriteStart '3 bytes' write"), std::string::npos) << output;
    EXPECT_NE(output.find("rfswitch.telnet _ReadComplete '3 bytes' received"), std::string::npos) << output;
    EXPECT_NE(output.find("rfswitch.telnet WriteLine (2 characters)"), std::string::npos) << output;
    // Covers the write, the echo and the later line at once, in hex here and as text below.
    EXPECT_EQ(output.find("237e"), std::string::npos) << output;
    EXPECT_EQ(output.find("#~"), std::string::npos) << output;
}

// The client keeps one write in progress and collects the rest, so three lines need two writes:
// 410a alone, then 420a430a together.
TEST_F(TelnetClient, WritesQueuedDuringAWriteGoOutTogetherInTheirOrder)
{
    connect();
    // Posted from the client's own thread in one go: the first write is in
    // progress while the two others are queued.
    m_client->MessageReceivedCallbackSet([this](std::vector<unsigned char> const&) {
        m_client->WriteLine("A");
        m_client->WriteLine("B");
        m_client->WriteLine("C");
    });
    m_peer->send("67");
    EXPECT_TRUE(peerReceives("410a420a430a"));
    auto const records = recordsOf(m_log.output(), "libKxVTxTelnet");
    std::vector<std::string> writes;
    for (auto const& record : records) {
        if (record.find("_WriteStart") != std::string::npos) {
            writes.push_back(record);
        }
    }
    EXPECT_EQ(writes, (std::vector<std::string>{"rfswitch.telnet _WriteStart '0x410a' write",
                                                "rfswitch.telnet _WriteStart '0x420a430a' write"}));
}

// One read holds DO 1, DO 3 and WILL 5. The first answer starts a write, and the other two wait
// and go out in a single second one.
TEST_F(TelnetClient, NegotiationAnswersOfOneReadQueueBehindEachOther)
{
    connect();
    m_peer->send("fffd01fffd03fffb05");
    EXPECT_TRUE(peerReceives("fffb01fffb03fffd05"));
    std::string const output = m_log.output();
    auto const first = output.find("_WriteStart '0xfffb01' write");
    auto const rest = output.find("_WriteStart '0xfffb03fffd05' write");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(rest, std::string::npos);
    EXPECT_LT(first, rest);
}

TEST_F(TelnetClient, LinesFromManyThreadsArriveWholeAndInEachThreadsOrder)
{
    connect();
    constexpr int threads = 4;
    constexpr int lines = 50;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([this, t] {
            for (int n = 0; n < lines; ++n) {
                m_client->WriteLine("T" + std::to_string(t) + "-" + std::to_string(n));
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    // Declared outside the polling lambda so that the text of the successful poll remains for the
    // checks below.
    std::string text;
    ASSERT_TRUE(waitUntil([&] {
        std::string const hex = m_peer->data();
        text.clear();
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
        // 4 threads with 50 lines each make 200 line feeds; only then is the text complete.
        return countOf(text, "\n") == threads * lines;
    }));
    // Holds the number expected next from each thread. Lines of different threads may interleave
    // freely, but each thread's own numbers must run from 0 without a gap.
    std::vector<int> next(threads, 0);
    std::istringstream received(text);
    for (std::string line; std::getline(received, line);) {
        int t = -1;
        int n = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "T%d-%d", &t, &n), 2) << line;
        ASSERT_TRUE(t >= 0 && t < threads) << line;
        EXPECT_EQ(n, next[t]++) << line;
    }
}

TEST_F(TelnetClient, APeerClosingGivesOneClosedCallbackAndAnImmediateReconnect)
{
    connect();
    m_peer->command("DROP");
    ASSERT_TRUE(waitUntil([&] { return m_events.opened() == 2 && m_peer->connections() == 2; }));
    EXPECT_EQ(m_events.sequence(), "open,close,open");
    std::string const output = m_log.output();
    EXPECT_NE(output.find("rfswitch.telnet _ReadComplete FAILED - "), std::string::npos);
    EXPECT_NE(output.find("rfswitch.telnet _TryRestart IO-Service..."), std::string::npos);
    // This trace with a parenthesis reports a failed connect, so its absence means that the first
    // attempt to reconnect succeeded.
    EXPECT_EQ(output.find("_ConnectComplete("), std::string::npos);

    // The new connection works.
    m_client->WriteLine("*IDN?");
    EXPECT_TRUE(waitUntil([&] { return m_peer->data() == toHex(std::string("*IDN?\n")); }));
    EXPECT_EQ(m_events.closed(), 1);
}

TEST_F(TelnetClient, CallbacksSetLaterReplaceTheFirstOnes)
{
    connect();
    std::atomic<int> opened{0};
    std::atomic<int> closed{0};
    m_client->SocketOpenedCallbackSet([&opened] { ++opened; });
    m_client->SocketClosedCallbackSet([&closed] { ++closed; });
    m_peer->command("DROP");
    ASSERT_TRUE(waitUntil([&] { return opened.load() == 1; }));
    // Needs no wait: the closed callback comes before the reconnect that has just been counted.
    EXPECT_EQ(closed.load(), 1);
    EXPECT_EQ(m_events.sequence(), "open");
    // The fixture would destroy the client only after these locals are gone, while the callbacks
    // still refer to them.
    m_client.reset(); // before the counters go
}

TEST_F(TelnetClient, AConnectionBrokenDuringAWriteClosesAndRestartsOnce)
{
    connect();
    // The trace of this write would fill the capture with 64 MB of hex.
    tarvel::system::log::detail::setLogLevel(tarvel::system::log::detail::logLevel::info);
    // Far more than the socket buffers hold while the peer reads nothing:
    // the write stays in progress until the connection breaks.
    m_peer->command("HOLD 1");
    m_client->Write(std::vector<unsigned char>(32U << 20U, 'x'));
    // A positive answer shows that the write has begun and that the peer holds unread data, which
    // turns the following drop into a reset.
    ASSERT_TRUE(waitUntil([&] { return std::stoi(m_peer->command("QUEUED")) > 0; }));

    // Closed with unread data the connection is reset: the read and the
    // write both fail, yet the client closes and restarts once.
    m_peer->command("DROP");
    ASSERT_TRUE(waitUntil([&] { return m_events.opened() == 2 && m_peer->connections() == 2; }));
    EXPECT_EQ(m_events.sequence(), "open,close,open");
    std::string const output = m_log.output();
    EXPECT_EQ(countOf(output, "_TryRestart IO-Service..."), 1U);
    // Either the read or the write may fail first. The first failure closes the session and the
    // other completion is then stale, so exactly one of the two traces may appear.
    EXPECT_EQ(countOf(output, "rfswitch.telnet _ReadComplete FAILED - ")
                  + countOf(output, "rfswitch.telnet _WriteComplete FAILED - "),
              1U)
        << output;
}

// An empty host name resolves to the local addresses, and the peer listens on all of them. After
// the shutdown the single restart tries each address once, then the client gives up and its thread
// ends.
TEST_F(TelnetClient, AReconnectRefusedOnEveryEndpointEndsTheClientsThread)
{
    auto const addresses = localAddresses();
    ASSERT_FALSE(addresses.empty());
    m_peer = std::make_unique<TelnetPeer>(addresses);
    // Counted after the peer has started and before the client is created, so a difference is the
    // client's thread.
    std::size_t const threadsBefore = threadCount();
    connect(immediateRestart(), "");

    m_peer->command("SHUTDOWN");
    ASSERT_TRUE(waitUntil([&] { return countOf(m_log.output(), "rfswitch.telnet _ConnectComplete(") == addresses.size(); }));
    EXPECT_TRUE(waitUntil([&] { return threadCount() == threadsBefore; }));
    EXPECT_EQ(m_events.sequence(), "open,close");
    EXPECT_EQ(countOf(m_log.output(), "_TryRestart IO-Service..."), 1U);
    // 111 is ECONNREFUSED on Linux.
    EXPECT_NE(m_log.output().find("rfswitch.telnet _ConnectComplete(system:111)"), std::string::npos);

    m_client->Close();
    // The thread has already ended, so there is nothing to stop. It must still be joined, because
    // a finished std::thread stays joinable.
    EXPECT_EQ(m_log.output().find("Close Stop"), std::string::npos);
    EXPECT_NE(m_log.output().find("rfswitch.telnet Close Join '_thread'"), std::string::npos);
    EXPECT_EQ(m_events.sequence(), "open,close");
}

// Unlike a lost connection, a first connect that fails on each endpoint gives neither a closed
// callback nor a restart.
TEST_F(TelnetClient, AFirstConnectRefusedOnEveryEndpointCallsNothing)
{
    auto const addresses = localAddresses();
    ASSERT_FALSE(addresses.empty());
    std::size_t const threadsBefore = threadCount();
    auto const port = kx::testing::freeTcpPort();
    m_client = AsioTelnetClientFactory().create("rfswitch", "", port, m_events.recording(immediateRestart()));
    ASSERT_TRUE(waitUntil([&] { return countOf(m_log.output(), "rfswitch.telnet _ConnectComplete(") == addresses.size(); }));
    EXPECT_TRUE(waitUntil([&] { return threadCount() == threadsBefore; }));
    EXPECT_EQ(m_events.sequence(), "");
    EXPECT_EQ(m_log.output().find("_TryRestart"), std::string::npos);
}

TEST_F(TelnetClient, TriesTheEndpointsInTheResolversOrder)
{
    auto const addresses = localAddresses();
    if (addresses.size() < 2) {
        GTEST_SKIP() << "the local host name resolves to one address here";
    }
    // Only the last endpoint listens: every earlier one is refused first.
    m_peer = std::make_unique<TelnetPeer>(std::vector<std::string>{addresses.back()});
    connect(immediateRestart(), "");
    // With three addresses, two refusals precede the success on the last one.
    EXPECT_EQ(countOf(m_log.output(), "rfswitch.telnet _ConnectComplete("), addresses.size() - 1);
    EXPECT_EQ(m_events.sequence(), "open");
}

TEST_F(TelnetClient, PausesBeforeReconnectingAfterAConnectionThatEndedAtOnce)
{
    // Must be set before the client exists, so that its first connection is already dropped.
    // connect() is not used because it waits for a connection that stays open.
    m_peer->command("DROPNEW 1");
    m_client = AsioTelnetClientFactory().create("rfswitch", "127.0.0.1", m_peer->port(), m_events.recording({}));
    ASSERT_TRUE(waitUntil([&] { return m_events.closed() == 1; }));
    // Switched off during the client's pause, so that the second connection lasts.
    m_peer->command("DROPNEW 0");
    // Written while the client waits: it goes out once the next connection
    // has opened, and starts no restart of its own.
    m_client->WriteLine("*IDN?");
    ASSERT_TRUE(waitUntil([&] { return m_events.opened() == 2; }));
    // Uses the times recorded in the callbacks, so the delay of polling does not distort the
    // pause.
    auto const pause = m_events.lastAt("open") - m_events.lastAt("close");
    EXPECT_GE(pause, 900ms);
    EXPECT_TRUE(peerReceives(toHex(std::string("*IDN?\n"))));
    EXPECT_EQ(m_peer->connections(), 2);
    EXPECT_EQ(m_events.sequence(), "open,close,open");
}

// Closing from this side gives no closed callback, which is why the sequence stays "open". The
// second Close and the destructor must repeat neither the stop nor the join.
TEST_F(TelnetClient, ClosesInOrderAndLogsEveryLineUnderItsName)
{
    connect();
    m_client->WriteLine("SYST:ERR?");
    ASSERT_TRUE(peerReceives(toHex(std::string("SYST:ERR?\n"))));
    EXPECT_EQ(m_client->Name(), "rfswitch.telnet");

    m_client->Close();
    m_client->Close();
    // Sent after the close, so it must not reach a callback.
    m_peer->send("41");
    m_client.reset();
    EXPECT_EQ(m_events.sequence(), "open");

    std::string const output = m_log.output();
    EXPECT_EQ(countOf(output, "rfswitch.telnet Close Stop '_ioService'"), 1U);
    EXPECT_EQ(countOf(output, "rfswitch.telnet Close Join '_thread'"), 1U);
    auto const records = recordsOf(output, "libKxVTxTelnet");
    ASSERT_FALSE(records.empty());
    for (auto const& record : records) {
        EXPECT_TRUE(record.starts_with("rfswitch.telnet ")) << record;
    }
    // The destructor's last trace must also be the client's last record; a later one would mean
    // that something still ran.
    EXPECT_EQ(records.back(), "rfswitch.telnet ~AsioTelnetClient DONE");
    EXPECT_NE(output.find("rfswitch.telnet ~AsioTelnetClient()..."), std::string::npos);
}

TEST(TelnetClientResolution, FailsBeforeAnyThreadStarts)
{
    std::size_t const threadsBefore = threadCount();
    struct Row
    {
        std::string host;
        unsigned int port;
    };
    // 70000 exceeds the largest TCP port, 65535, and names under .invalid are reserved never to
    // resolve. Both errors must leave create() as an exception with the thread count unchanged.
    std::vector<Row> const rows{{"127.0.0.1", 70000}, {"no-such-host.invalid", 23}};
    for (auto const& row : rows) {
        SCOPED_TRACE(row.host + ":" + std::to_string(row.port));
        try {
            AsioTelnetClientFactory().create("amp", row.host, row.port);
            FAIL() << "no exception";
        } catch (boost::system::system_error const& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("resolve: ")) << e.what();
        }
        EXPECT_EQ(threadCount(), threadsBefore);
    }
}
