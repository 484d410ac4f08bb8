/*
 * Exercises RedisSyncClient against a running Redis server, so replies, time-outs and closed
 * connections come from a live socket. One server process serves the whole RedisSyncClientTest
 * suite, while each test gets its own client, connected and with the database flushed before the
 * body runs. The tests cover reply kinds, large values, time-outs while waiting and while sending,
 * lost or refused connections, and one client shared by threads. A second, parameterised suite
 * repeats connect, write and read per address kind on its own fixture's server.
 */
#include "Endpoints.h"

#include "redisclient/RedisSyncClient.h"

#include "kx/testing/Net.h"
#include "kx/testing/RedisServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/system/system_error.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace std::chrono_literals;
using redisclient::RedisBuffer;
using redisclient::RedisSyncClient;
using redisclient::RedisValue;
using redisclient::test::endpointOf;

namespace {

// Gives the kind a bulk reply has. It does not equal RedisValue::status() of the same text, so an
// expected value must pick between the two.
RedisValue str(const std::string& text)
{
    return RedisValue(text);
}

RedisValue integer(std::int64_t n)
{
    return RedisValue(n);
}

struct Thrown
{
    boost::system::error_code code;
    std::string what;
};

/// Runs `call` and returns what the system_error it throws holds.
template <typename Call>
Thrown thrownBy(Call&& call)
{
    try {
        call();
    } catch (const boost::system::system_error& e) {
        return {e.code(), e.what()};
    }
    // Reached only when `call` threw nothing. The test is marked failed but goes on, and the empty
    // Thrown holds the code for success, which equals none of the errors the callers expect.
    ADD_FAILURE() << "no boost::system::system_error thrown";
    return {};
}

class RedisSyncClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = std::make_unique<kx::testing::RedisServer>("127.0.0.1"); }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        boost::system::error_code ec;
        ASSERT_TRUE(m_client.connect(endpoint(), ec)) << ec.message();
        EXPECT_TRUE(m_client.isConnected());
        // The server outlives each test, so keys of an earlier one would still be there: a
        // leftover "fresh" would turn the NX step from OK into null.
        EXPECT_EQ(m_client.command("FLUSHALL"), RedisValue::status("OK"));
    }

    static boost::asio::ip::tcp::endpoint endpoint() { return endpointOf("127.0.0.1", s_server->port()); }

    static std::unique_ptr<kx::testing::RedisServer> s_server;
    boost::asio::io_context m_io;
    // Declared after m_io because its initialiser takes that context; members are destroyed in
    // reverse, so the context also outlives the client.
    RedisSyncClient m_client{m_io};
};

std::unique_ptr<kx::testing::RedisServer> RedisSyncClientTest::s_server;

} // namespace

TEST_F(RedisSyncClientTest, CommandsOfTheFrameworkLogbookAndToolGiveTheirReplyTypes)
{
    // Order matters, as the steps work on the keys that earlier ones left. SET node 1 makes the
    // following NX a null reply, and GET still reads 1. Pushing a, b, c at the head gives c, b, a;
    // LTRIM 0 1 keeps c and b. A range whose start lies past its stop and a missing list both give
    // an empty array, not null.
    const struct
    {
        std::string cmd;
        std::deque<RedisBuffer> args;
        // RedisValue() stands for a null reply; in the KEYS step it is a placeholder that is not
        // compared.
        RedisValue expected;
    } steps[] = {
        {"SET", {"node", "1"}, RedisValue::status("OK")},
        {"SET", {"node", "2", "NX"}, RedisValue()},
        {"GET", {"node"}, str("1")},
        {"SET", {"node", "3", "XX"}, RedisValue::status("OK")},
        {"SET", {"absent", "x", "XX"}, RedisValue()},
        {"GET", {"absent"}, RedisValue()},
        {"SET", {"fresh", "4", "NX"}, RedisValue::status("OK")},
        {"EXISTS", {"node"}, integer(1)},
        {"EXISTS", {"absent"}, integer(0)},
        {"SET", {"node.meta", "{}"}, RedisValue::status("OK")},
        {"KEYS", {"node*"}, RedisValue()}, // in no particular order: checked below
        {"DEL", {"node"}, integer(1)},
        {"DEL", {"node"}, integer(0)},
        {"PUBLISH", {"node", "5"}, integer(0)},
        {"LPUSH", {"lgbCustomer", "a"}, integer(1)},
        {"LPUSH", {"lgbCustomer", "b"}, integer(2)},
        {"LPUSH", {"lgbCustomer", "c"}, integer(3)},
        {"LTRIM", {"lgbCustomer", "0", "1"}, RedisValue::status("OK")},
        {"LRANGE", {"lgbCustomer", "0", "9"}, RedisValue(std::vector<RedisValue>{str("c"), str("b")})},
        {"LRANGE", {"lgbCustomer", "5", "3"}, RedisValue(std::vector<RedisValue>{})},
        {"LRANGE", {"never", "0", "9"}, RedisValue(std::vector<RedisValue>{})},
        {"GET", {"lgbCustomer"},
         RedisValue::error("WRONGTYPE Operation against a key holding the wrong kind of value")},
        {"NOSUCHCOMMAND", {}, RedisValue::error("ERR unknown command 'NOSUCHCOMMAND', with args beginning with: ")},
        {"GET", {"fresh"}, str("4")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.cmd + (step.args.empty() ? "" : " " + step.args.front().str()));
        const RedisValue reply = m_client.command(step.cmd, step.args);
        if (step.cmd == "KEYS") {
            // KEYS answers in no particular order.
            std::vector<std::string> keys;
            for (const auto& key : reply.toArray()) {
                EXPECT_TRUE(key.isString());
                keys.push_back(key.toString());
            }
            std::sort(keys.begin(), keys.end());
            EXPECT_EQ(keys, (std::vector<std::string>{"node", "node.meta"}));
            continue;
        }
        EXPECT_EQ(reply, step.expected) << reply.inspect();
    }
    EXPECT_TRUE(m_client.isConnected()) << "error replies leave the connection usable";
}

TEST_F(RedisSyncClientTest, BinaryValuesOfMoreThan64KiBComeBackWhole)
{
    std::string payload(300 * 1024, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // 131 is odd, so any 256 consecutive bytes hold each byte value once, with NUL, CR and LF
        // among them: i = 1 gives 131, i = 2 gives 262 % 256 = 6. Code that stopped at a
        // terminator would return a shorter value.
        payload[i] = static_cast<char>(i * 131 % 256);
    }
    EXPECT_EQ(m_client.command("SET", {"big", payload}), RedisValue::status("OK"));
    EXPECT_EQ(m_client.command("STRLEN", {"big"}), integer(static_cast<std::int64_t>(payload.size())));
    const RedisValue reply = m_client.command("GET", {"big"});
    ASSERT_TRUE(reply.isString());
    EXPECT_TRUE(reply.toString() == payload);
}

TEST_F(RedisSyncClientTest, TimedOutCommandThrowsAndTheNextCommandsGetTheirOwnReplies)
{
    m_client.command("SET", {"mine", "own value"});
    m_client.setCommandTimeout(300ms);

    const auto start = std::chrono::steady_clock::now();
    const auto error = thrownBy([&] { m_client.command("DEBUG", {"SLEEP", "2"}); });
    EXPECT_EQ(error.code, boost::asio::error::timed_out);
    EXPECT_EQ(error.what, "Connection timed out");
    // A bound below the 2 s sleep shows that the client gave up by itself and did not wait for the
    // reply.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    EXPECT_TRUE(m_client.isConnected()) << "a time-out keeps the connection";

    // The server still sleeps: this one times out too, its reply owed as well.
    const auto second = thrownBy([&] { m_client.command("INCR", {"counter"}); });
    EXPECT_EQ(second.code, boost::asio::error::timed_out);

    // Two late replies ("OK" and 1) are due before this command's own.
    m_client.setCommandTimeout(10s);
    // This reply is third in line, after "OK" and 1. A client that did not drop the owed ones
    // would hand back "OK" here and stay two replies behind from then on. The 10 s limit leaves
    // room for what is left of the sleep.
    EXPECT_EQ(m_client.command("GET", {"mine"}), str("own value"));
    EXPECT_EQ(m_client.command("GET", {"counter"}), str("1")) << "the timed-out INCR ran once";
    EXPECT_EQ(m_client.command("PING"), RedisValue::status("PONG"));
}

TEST_F(RedisSyncClientTest, TimeOutHalfWayThroughSendingClosesTheConnection)
{
    m_client.setCommandTimeout(300ms);
    {
        // A stopped server reads nothing, so the socket buffers fill up long
        // before this value is out; the rest of the command can never follow.
        ASSERT_EQ(::kill(s_server->pid(), SIGSTOP), 0);
        const std::string huge(64 * 1024 * 1024, 'x');
        const auto error = thrownBy([&] { m_client.command("SET", {"huge", huge}); });
        // thrownBy has caught the time-out, so the server is resumed before the checks; left
        // stopped, it would hang the later tests of the suite, which share this process.
        ASSERT_EQ(::kill(s_server->pid(), SIGCONT), 0);
        EXPECT_EQ(error.code, boost::asio::error::timed_out);
        EXPECT_FALSE(m_client.isConnected()) << "half a command on the wire ends the connection";
    }

    boost::system::error_code ec;
    ASSERT_TRUE(m_client.connect(endpoint(), ec)) << ec.message();
    m_client.setCommandTimeout(10s);
    EXPECT_EQ(m_client.command("EXISTS", {"huge"}), integer(0)) << "the server never got the whole SET";
}

TEST_F(RedisSyncClientTest, ServerClosingTheConnectionGivesEndOfFileThenNotConnected)
{
    // The answer counts the closed connections: just m_client's, since CLIENT KILL skips its
    // caller by default.
    EXPECT_EQ(s_server->command("CLIENT KILL TYPE normal"), "1");

    // The first command after the close meets the end of the stream and leaves the client
    // disconnected; the second then fails with not_connected.
    const auto error = thrownBy([&] { m_client.command("GET", {"k"}); });
    EXPECT_EQ(error.code, boost::asio::error::eof);
    EXPECT_EQ(error.what, "End of file");
    EXPECT_FALSE(m_client.isConnected());

    const auto after = thrownBy([&] { m_client.command("GET", {"k"}); });
    EXPECT_EQ(after.code, boost::asio::error::not_connected);
    EXPECT_EQ(after.what, "Transport endpoint is not connected");

    boost::system::error_code ec;
    ASSERT_TRUE(m_client.connect(endpoint(), ec)) << "the same client connects again";
    EXPECT_EQ(m_client.command("PING"), RedisValue::status("PONG"));
}

TEST_F(RedisSyncClientTest, DisconnectClosesAndCommandsThenThrowNotConnected)
{
    int handlerCalls = 0;
    m_client.installErrorHandler([&](const std::string&) { ++handlerCalls; });
    m_client.disconnect();
    EXPECT_FALSE(m_client.isConnected());
    EXPECT_EQ(thrownBy([&] { m_client.command("PING"); }).code, boost::asio::error::not_connected);
    EXPECT_EQ(handlerCalls, 0) << "failures of command() are thrown, not reported twice";

    boost::asio::io_context io;
    RedisSyncClient never(io);
    EXPECT_FALSE(never.isConnected());
    EXPECT_EQ(thrownBy([&] { never.command("PING"); }).code, boost::asio::error::not_connected);
}

TEST_F(RedisSyncClientTest, ConnectToAFullBacklogTimesOut)
{
    // With the accept queue full the handshake does not complete, so connect() neither succeeds
    // nor is refused, and only its own time limit ends it.
    redisclient::test::FullBacklogListener listener;
    boost::asio::io_context io;
    RedisSyncClient client(io);
    client.setConnectTimeout(300ms);

    const auto start = std::chrono::steady_clock::now();
    boost::system::error_code ec;
    EXPECT_FALSE(client.connect(listener.endpoint(), ec));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(ec, boost::asio::error::timed_out);
    EXPECT_EQ(ec.message(), "Connection timed out");
    EXPECT_GE(elapsed, 250ms);
    EXPECT_LT(elapsed, 3s);
    EXPECT_FALSE(client.isConnected());
}

TEST_F(RedisSyncClientTest, ConnectToAClosedPortIsRefused)
{
    boost::asio::io_context io;
    RedisSyncClient client(io);
    boost::system::error_code ec;
    EXPECT_FALSE(client.connect(endpointOf("127.0.0.1", kx::testing::freeTcpPort()), ec));
    EXPECT_EQ(ec, boost::asio::error::connection_refused);
    EXPECT_EQ(ec.message(), "Connection refused");
    EXPECT_FALSE(client.isConnected());
}

// The threads share m_client, but each has its own key, so a GET matches only if the reply is its
// own: thread 2 in round 17 expects "thread2:17", and a swapped reply would bring another key's
// value or a status.
TEST_F(RedisSyncClientTest, CommandsFromSeveralThreadsEachGetTheirOwnReply)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string key = "thread" + std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                const std::string value = key + ":" + std::to_string(i);
                m_client.command("SET", {key, value});
                if (m_client.command("GET", {key}) != str(value)) {
                    ++mismatches;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, 0);
}

class RedisSyncClientEndpointTest : public redisclient::test::AddressTest
{
};

TEST_P(RedisSyncClientEndpointTest, ConnectsAndCommandsOnTheAddress)
{
    boost::asio::io_context io;
    RedisSyncClient client(io);
    boost::system::error_code ec;
    ASSERT_TRUE(client.connect(m_endpoint, ec)) << m_address << ": " << ec.message();
    EXPECT_EQ(client.command("SET", {"where", m_address}), RedisValue::status("OK"));
    EXPECT_EQ(client.command("GET", {"where"}), str(m_address));
    // Asks the server through its own helper, which shows that the write reached m_server and not
    // some other Redis at that address.
    EXPECT_EQ(m_server->command("GET where"), m_address);
}

INSTANTIATE_TEST_SUITE_P(Addresses, RedisSyncClientEndpointTest, ::testing::ValuesIn(redisclient::test::kAddressKinds),
                         [](const auto& info) { return redisclient::test::addressKindName(info.param); });
