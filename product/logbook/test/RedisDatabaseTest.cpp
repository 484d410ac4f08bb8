/*
 * Runs RedisDatabase against redis servers started for the tests and checks what it stores, what
 * it reads back and how it reacts when a server refuses, disappears or stalls. Entries go in
 * through add and come back newest first through fetch, while redis-cli prepares or inspects the
 * same list without going through the class. The first fixture shares one server and keeps its
 * tests apart by list name. The tests of the second fixture start their own, since they stop or
 * suspend it. Where an outcome shows only in the log, a LogCapture is created before the call that
 * writes it.
 */
#include "lgb/RedisDatabase.h"

#include <csignal>
#include <regex>
#include <thread>

#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "LogbookRedis.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntryConverter.h"
#include "kx/testing/ChildProcess.h"
#include "lgb/Entry.h"
#include "lgb/Params.h"
#include "lgb/Timestamp.h"
#include "lgb/code/Codes.h"
#include "tarvel/system/Exception.h"

namespace lgb::test {
namespace {

using tarvel::vop::Logbook::Entry;
using tarvel::vop::common::structs::Timestamp;

// Uses one count for both clocks, so an entry can be recognised by a single number. The result is
// not empty, so add stores it as given instead of taking the current time.
Timestamp stamp(std::uint64_t count)
{
    return {.sinceEpochInNs = count, .sinceStartUpInNs = count, .localTimeOffset = "+0100"};
}

// Reduces entries to their texts in the same order, for tests where the timestamps do not matter.
std::vector<std::string> valuesOf(const std::vector<Entry>& entries)
{
    std::vector<std::string> values;
    for (const auto& entry : entries) {
        values.push_back(entry.value);
    }
    return values;
}

// redis-cli against a server: its raw output (a bulk string as it is, then a
// line feed).
std::string redisCli(kx::testing::RedisServer& server, std::vector<std::string> args)
{
    std::vector<std::string> argv{"redis-cli", "-h", server.address(), "-p", std::to_string(server.port())};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = kx::testing::runProgram(argv);
    // A fatal assertion is not possible in a function that returns a value, so a failed call is
    // recorded and its output is still returned.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

// One server for the suite; each test keeps its own list.
class RedisDatabaseTest : public ::testing::Test
{
protected:
    // GoogleTest calls this once before the first test of the suite, so the tests share one server
    // and must not stop it.
    static void SetUpTestSuite() { s_redis = std::make_unique<LogbookRedis>(); }
    static void TearDownTestSuite() { s_redis.reset(); }

    static kx::testing::RedisServer& server() { return s_redis->server(); }
    static unsigned port() { return s_redis->port(); }
    std::string cli(std::vector<std::string> args) { return redisCli(server(), std::move(args)); }

    // A new fixture object is made for each test, so the name is taken from the test about to run,
    // for example lgbMaxEntriesOfZeroIsRefused. Entries left by one test therefore never show up
    // in another.
    const std::string m_list =
        std::string("lgb") + ::testing::UnitTest::GetInstance()->current_test_info()->name();

private:
    // Set only between SetUpTestSuite and TearDownTestSuite; server() and port() dereference it
    // without a check.
    static inline std::unique_ptr<LogbookRedis> s_redis;
};

TEST_F(RedisDatabaseTest, AddKeepsTheNewestMaxEntriesAfterEveryInsertion)
{
    RedisDatabase db(m_list.c_str(), port(), 500);
    // Makes 501 insertions, one more than the limit. The oldest, v0 with count 1, must fall out,
    // which leaves v500 with count 501 at the front and v1 with count 2 at the back.
    for (unsigned i = 0; i <= 500; ++i) {
        db.add("v" + std::to_string(i), stamp(i + 1));
    }

    // Asks the server for the length, because fetch alone could not tell a trimmed list from a
    // longer one that is only read in part.
    EXPECT_EQ(cli({"LLEN", m_list}), "500\n");
    const auto all = db.fetch(0, 999);
    ASSERT_EQ(all.size(), 500u);
    EXPECT_EQ(all.front(), (Entry{stamp(501), "v500"}));
    EXPECT_EQ(all.back(), (Entry{stamp(2), "v1"}));
    EXPECT_EQ(db.maxEntries(), 500u);
}

TEST_F(RedisDatabaseTest, FetchTakesTwoInclusiveIndicesNewestFirst)
{
    RedisDatabase db(m_list.c_str(), port(), 500);
    for (unsigned i = 0; i < 10; ++i) {
        db.add("v" + std::to_string(i), stamp(i + 1));
    }

    struct Case
    {
        unsigned from;
        unsigned until;
        std::vector<std::string> values;
    };
    // Ten entries are stored, so index i holds v(9 - i): index 0 is v9 and index 9 is v0. The
    // range 7 to 100 is cut at index 9 and gives v2, v1, v0.
    const Case cases[] = {
        {0, 0, {"v9"}},
        {0, 2, {"v9", "v8", "v7"}},
        {9, 9, {"v0"}},
        {5, 3, {}},                   // first index above the last
        {10, 12, {}},                 // from at the length
        {12, 20, {}},                 // from beyond it
        {7, 100, {"v2", "v1", "v0"}}, // until beyond the end: the rest
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.until));
        EXPECT_EQ(valuesOf(db.fetch(c.from, c.until)), c.values);
    }

    // Nothing is ever added to this list, so its key does not exist; reading it gives an empty
    // result and no error.
    RedisDatabase never((m_list + "Never").c_str(), port(), 500);
    EXPECT_TRUE(never.fetch(0, 9).empty());

    db.clear();
    EXPECT_TRUE(db.fetch(0, 999).empty());
    // The key itself must be gone after clear, and clearing the missing key again must not throw.
    EXPECT_EQ(cli({"EXISTS", m_list}), "0\n");
    EXPECT_NO_THROW(db.clear());
}

TEST_F(RedisDatabaseTest, StoredElementIsCompactJsonWithTheEntryTextEscapedInIt)
{
    // The params are already JSON text and become a string inside the entry's JSON, which in turn
    // becomes the string "value" of the stored element.
    lgb::Entry entry(code::E100(), params::createBusModule(0, 3));
    entry.details.unit = 1;
    entry.details.device = 0;
    const std::string value = tarvel::vop::vtx::structs::LogbookEntryConverter::fromValToJson(entry);
    // Counts above 2^63 show that they stay unsigned.
    const Timestamp timestamp{.sinceEpochInNs = 18446744073709551615u,
                              .sinceStartUpInNs = 9223372036854775808u,
                              .localTimeOffset = "+0100"};

    RedisDatabase db(m_list.c_str(), port(), 500);
    db.add(value, timestamp);

    // Each level of nesting escapes the quotes once more: those of the entry text appear as \" and
    // those of the params inside it as \\\". Keys are sorted at each level and there are no
    // spaces.
    const std::string golden =
        R"({"timestamp":{"localTimeOffset":"+0100","sinceEpochInNs":18446744073709551615,)"
        R"("sinceStartUpInNs":9223372036854775808},"value":"{\"code\":100,\"description\":\"\",)"
        R"(\"details\":{\"device\":0,\"generation\":\"VTx930\",\"params\":\"{\\\"bus\\\":0,)"
        R"(\\\"module\\\":3}\",\"unit\":1},\"type\":\"E\"}"})";
    // Compares the raw bytes in the list first; the fetch after it shows that the same element
    // converts back to equal values, including the large counts.
    EXPECT_EQ(cli({"LRANGE", m_list, "0", "0"}), golden + "\n");
    EXPECT_EQ(db.fetch(0, 0), (std::vector<Entry>{{timestamp, value}}));
}

TEST_F(RedisDatabaseTest, ForeignElementsAreDroppedOrSkippedAndTheRestIsRead)
{
    // RPUSH appends its arguments in order, so the first one written here has index 0 and is the
    // first that fetch meets.
    cli({"RPUSH", m_list,
         R"({"timestamp":{"localTimeOffset":"+0200"},"value":""})", // offset only: kept
         "not JSON at all",                                          // reads empty: dropped silently
         R"([1,2])",                                                 // no object: skipped with a record
         R"({"timestamp":{"sinceEpochInNs":7},"value":{"a":1}})",    // value no text: skipped
         R"({"timestamp":{"sinceEpochInNs":-5},"value":"x"})",       // negative count: skipped
         R"({"timestamp":{"sinceEpochInNs":5},"value":"good"})"});
    RedisDatabase db(m_list.c_str(), port(), 500);
    LogCapture logs;

    const auto entries = db.fetch(0, 9);

    // Members missing from an element read as 0 or an empty text, and neither makes it invalid.
    // The two remaining entries keep their order although four elements between them are gone.
    EXPECT_EQ(entries, (std::vector<Entry>{{{0, 0, "+0200"}, ""}, {{5, 0, ""}, "good"}}));
    const std::string out = logs.output();
    // One error record per skipped element, with the conversion's reason.
    for (const char* element : {R"(\[1,2\])", R"(\{"timestamp":\{"sinceEpochInNs":7\},"value":\{"a":1\}\})",
                                R"(\{"timestamp":\{"sinceEpochInNs":-5\},"value":"x"\})"}) {
        SCOPED_TRACE(element);
        // The reason between the quotes must not be empty, but its wording is left open. The
        // elements above are regular expressions themselves, hence their escaped brackets and
        // braces.
        EXPECT_TRUE(std::regex_search(
            out, std::regex(std::string(R"(\[error  \] \S+ libKxLogbook: convert logbook entry error: '[^']+' )"
                                        R"(for entry: )") +
                            element + "\n")))
            << out;
    }
    // Text that is no JSON at all must leave no record, unlike the three elements above.
    EXPECT_EQ(out.find("for entry: not JSON"), std::string::npos) << out;
}

TEST_F(RedisDatabaseTest, EmptyTimestampIsTheTimeOfTheCallAndAnyOtherIsKept)
{
    RedisDatabase db(m_list.c_str(), port(), 500);
    // Readings taken on both sides of the add enclose the time that it puts in, so no exact value
    // or tolerance is needed.
    const Timestamp before = timestamp::now();
    db.add("stamped", {});
    const Timestamp after = timestamp::now();
    // One filled member is enough to make a timestamp count as given: the zeros beside "+0530" and
    // the empty offset beside 42 must stay as they are.
    db.add("offset only", {0, 0, "+0530"});
    db.add("count only", {42, 0, ""});

    const auto entries = db.fetch(0, 9);
    // Must be fatal, since the lines below index three entries. The last one added comes first, so
    // the stamped entry is at index 2.
    ASSERT_EQ(valuesOf(entries), (std::vector<std::string>{"count only", "offset only", "stamped"}));
    EXPECT_EQ(entries[0].timestamp, (Timestamp{42, 0, ""}));
    EXPECT_EQ(entries[1].timestamp, (Timestamp{0, 0, "+0530"}));
    const Timestamp& stamped = entries[2].timestamp;
    EXPECT_GE(stamped.sinceEpochInNs, before.sinceEpochInNs);
    EXPECT_LE(stamped.sinceEpochInNs, after.sinceEpochInNs);
    EXPECT_GE(stamped.sinceStartUpInNs, before.sinceStartUpInNs);
    EXPECT_LE(stamped.sinceStartUpInNs, after.sinceStartUpInNs);
    EXPECT_EQ(stamped.localTimeOffset, timestamp::localTimeOffset());
}

TEST_F(RedisDatabaseTest, CommandRefusedByTheServerIsAnError)
{
    // Puts a plain string under the list's key, so that the server answers list commands with
    // WRONGTYPE.
    cli({"SET", m_list, "not a list"});
    RedisDatabase db(m_list.c_str(), port(), 500);

    const std::string wrongType = "WRONGTYPE Operation against a key holding the wrong kind of value";
    try {
        db.add("lost?", stamp(1));
        FAIL() << "add did not throw";
    } catch (const tarvel::system::RuntimeError& e) {
        // The message is made of the command, the key and the server's own error text, so a log
        // reader can see which list was affected.
        EXPECT_EQ(tarvel::system::extractErrorMessage(e), "logbook redis refused LPUSH " + m_list + ": " + wrongType);
    }
    try {
        // The read path must report the refusal too, rather than return an empty result as it does
        // for a missing key.
        db.fetch(0, 9);
        FAIL() << "fetch did not throw";
    } catch (const tarvel::system::RuntimeError& e) {
        EXPECT_EQ(tarvel::system::extractErrorMessage(e), "logbook redis refused LRANGE " + m_list + ": " + wrongType);
    }
}

TEST_F(RedisDatabaseTest, MaxEntriesOfZeroIsRefused)
{
    try {
        // The limit is checked in the constructor, so no object with a limit of 0 comes into
        // being.
        RedisDatabase db(m_list.c_str(), port(), 0);
        FAIL() << "no exception";
    } catch (const tarvel::system::LogicError& e) {
        EXPECT_EQ(tarvel::system::extractErrorMessage(e), "logbook list " + m_list + " must keep at least one entry");
    }
}

TEST_F(RedisDatabaseTest, TwoDatabasesRunInParallelOnTheirOwnConnections)
{
    constexpr unsigned kAdds = 200;
    RedisDatabase customer((m_list + "Customer").c_str(), port(), 500);
    RedisDatabase service((m_list + "Service").c_str(), port(), 1000);
    // Works through the interface and touches just the object it is given, so each thread has a
    // database of its own. This test does not cover two threads sharing one object.
    auto fill = [](IDatabase& db) {
        for (unsigned i = 0; i < kAdds; ++i) {
            db.add(std::to_string(i), stamp(i + 1));
        }
    };
    // std::thread copies its arguments, so std::ref is needed to hand over the database itself.
    std::thread first(fill, std::ref(customer));
    std::thread second(fill, std::ref(service));
    first.join();
    second.join();

    // The 200 additions stay below both limits, 500 and 1000, so nothing is trimmed: each list
    // must run from "199" at the front to "0" at the back.
    for (IDatabase* db : {static_cast<IDatabase*>(&customer), static_cast<IDatabase*>(&service)}) {
        const auto entries = db->fetch(0, 999);
        ASSERT_EQ(entries.size(), kAdds);
        EXPECT_EQ(entries.front().value, std::to_string(kAdds - 1));
        EXPECT_EQ(entries.back().value, "0");
    }
}

TEST_F(RedisDatabaseTest, DefaultWrapperConnectsToTheIpv6Loopback)
{
    // The check makes sense only if the suite's server listens on ::1. GTEST_SKIP returns from the
    // test, so nothing below runs otherwise.
    if (serverAddress() != "::1") {
        GTEST_SKIP() << "the IPv6 loopback ::1 is not available on this machine";
    }
    kx::testing::ScopedEnv noHost("KxRedisLogbookHost", "");
    RedisDatabase db(m_list.c_str(), port(), 500);
    db.add("on ::1", stamp(1));
    EXPECT_EQ(valuesOf(db.fetch(0, 0)), std::vector<std::string>{"on ::1"});
}

// Each of these tests has a server of its own that it stops and starts.
class RedisDatabaseConnectionTest : public ::testing::Test
{
protected:
    // A fixed name is enough here, because no two of these tests share a server.
    const char* const m_list = "lgbCustomer";
};

TEST_F(RedisDatabaseConnectionTest, AddAfterAServerRestartReconnectsAndStores)
{
    LogbookRedis redis;
    RedisDatabase db(m_list, redis.port(), 500);
    // Makes sure the connection works before the restart, so that the later add starts with one
    // that has been lost.
    db.add("before", stamp(1));

    redis.server().stop();
    redis.server().start();
    LogCapture logs;
    // The same call must notice the loss, connect again and store the entry; an exception reaching
    // the caller would fail the test.
    db.add("after", stamp(2));

    // The server keeps nothing over a restart: only the second add is there.
    EXPECT_EQ(valuesOf(db.fetch(0, 9)), std::vector<std::string>{"after"});
    // The text stops at the opening bracket, so the reason that follows in the log is not checked.
    EXPECT_TRUE(logs.contains("libKxLogbook: logbook redis connection lost (")) << logs.output();
}

TEST_F(RedisDatabaseConnectionTest, ConstructorWithoutServerLogsAndTheFirstCommandConnects)
{
    // Nothing listens on this port yet. The number is kept because the server started further down
    // must use the one the database was given.
    const std::uint16_t port = kx::testing::freeTcpPort(serverAddress());
    kx::testing::ScopedEnv host("KxRedisLogbookHost", serverAddress());
    LogCapture logs;
    std::unique_ptr<RedisDatabase> db;
    // A failed connection is only logged by the constructor. The assertion is fatal because db
    // would be null after an exception.
    ASSERT_NO_THROW(db = std::make_unique<RedisDatabase>(m_list, port, 500));
    const std::string out = logs.output();
    // On Linux, system error 111 is ECONNREFUSED: no process was listening on the port.
    EXPECT_NE(out.find("libKxLogbook: Can not connect to redis port " + std::to_string(port) + " error: system:111"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("libKxLogbook: Can not connect to logbook redis at port " + std::to_string(port)),
              std::string::npos)
        << out;

    // The server appears only now, and the existing object must connect by itself on its next
    // command.
    LogbookRedis redis(port);
    db->add("first", stamp(1));
    EXPECT_EQ(valuesOf(db->fetch(0, 9)), std::vector<std::string>{"first"});
}

TEST_F(RedisDatabaseConnectionTest, CommandWhileTheServerIsDownFailsAndTheNextOneRecovers)
{
    LogbookRedis redis;
    RedisDatabase db(m_list, redis.port(), 500);
    db.add("first", stamp(1));

    redis.server().stop();
    LogCapture logs;
    try {
        // Unlike in the restart test, the attempt to connect again fails too, so the error reaches
        // the caller.
        db.add("lost", stamp(2));
        FAIL() << "add did not throw";
    } catch (const boost::system::system_error& e) {
        EXPECT_STREQ(e.what(), "Transport endpoint is not connected");
    }
    EXPECT_TRUE(logs.contains("Can not connect to logbook redis at port " + std::to_string(redis.port())))
        << logs.output();
    // A second command during the outage must fail as well and not return an empty list, which
    // would look like a logbook without entries.
    EXPECT_THROW(db.fetch(0, 9), boost::system::system_error);

    redis.server().start();
    db.add("second", stamp(3));
    // "lost" was reported as failed and must not be delivered later. "first" is missing because
    // the server's data went with the stop.
    EXPECT_EQ(valuesOf(db.fetch(0, 9)), std::vector<std::string>{"second"});
}

// A command that timed out may still be carried out by the server, so it is
// not sent again: the stopped server gets the LPUSH once.
TEST_F(RedisDatabaseConnectionTest, TimedOutCommandIsNotSentAgain)
{
    LogbookRedis redis;
    RedisDatabase db(m_list, redis.port(), 500);
    const pid_t pid = redis.server().pid();
    // SIGSTOP suspends the process but leaves its sockets open. The kernel still accepts the
    // bytes, so add sees no lost connection and waits until it times out.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // Wakes the server on every way out, including the return in FAIL and an unexpected exception.
    // Being declared after redis, it is destroyed first, so the server is running again when redis
    // is torn down. A second SIGCONT to a running process does no harm.
    struct Resume
    {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{pid};

    try {
        db.add("once", stamp(1));
        FAIL() << "add did not time out";
    } catch (const boost::system::system_error& e) {
        EXPECT_STREQ(e.what(), "Connection timed out");
    }
    ::kill(pid, SIGCONT);

    // Once resumed, the server carries out the LPUSH waiting in its socket. A repeated send would
    // show as two entries. The fetch also proves that the database is usable after a time-out.
    EXPECT_EQ(valuesOf(db.fetch(0, 9)), std::vector<std::string>{"once"});
}

} // namespace
} // namespace lgb::test
