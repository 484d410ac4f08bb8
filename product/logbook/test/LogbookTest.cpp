// The logbook against a private logbook server, and its locking and
// factories against a database that records its calls.

#include "lgb/Logbook.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "LogbookRedis.h"
#include "kx/testing/ChildProcess.h"
#include "kx/testing/Env.h"
#include "lgb/Entry.h"
#include "lgb/LogbookEntryCreator.h"
#include "lgb/Params.h"
#include "lgb/RedisDatabase.h"
#include "lgb/code/Codes.h"
#include "tarvel/system/Exception.h"

namespace lgb::test {
namespace {

using tarvel::vop::common::structs::Timestamp;
using tarvel::vop::vtx::enums::Generation;
using tarvel::vop::vtx::logbook::Entry;

// Uses one small number for both clocks, so a test can recognise an entry by its stamp after it
// has been stored and read back.
Entry stamped(const lgb::Entry& value, std::uint64_t count)
{
    return Entry{.value = value, .timestamp = {.sinceEpochInNs = count, .sinceStartUpInNs = count, .localTimeOffset = "+0100"}};
}

// Takes the entry by value and returns it, which allows it to wrap a freshly built entry inside a
// call.
lgb::Entry withUnit(lgb::Entry entry, std::int64_t unit)
{
    entry.details.unit = unit;
    return entry;
}

std::vector<std::string> descriptionsOf(const std::vector<Entry>& entries)
{
    std::vector<std::string> texts;
    for (const auto& e : entries) {
        texts.push_back(e.value.description);
    }
    return texts;
}

// Counts up within the process, giving lgbTest0, lgbTest1 and so on. Tests share one server, and
// the different names keep their entries apart.
std::string listName()
{
    static std::atomic<unsigned> counter{0};
    return "lgbTest" + std::to_string(counter++);
}

// One server for the suite; each test keeps its own list.
class LogbookRedisTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_redis = std::make_unique<LogbookRedis>(); }
    // Stops the server with the suite instead of leaving it to the destruction of static objects
    // at program end.
    static void TearDownTestSuite() { s_redis.reset(); }

    // Opens the test's own list. Just the port is passed; the host is found through the
    // environment variable that LogbookRedis holds while it lives.
    std::unique_ptr<RedisDatabase> database(unsigned maxEntries = 500)
    {
        return std::make_unique<RedisDatabase>(m_list.c_str(), s_redis->port(), maxEntries);
    }

    // Looks at the server directly, past the logbook, to see what is really stored. The result
    // keeps the newline the program prints, which is why the expected texts end with one.
    std::string cli(std::vector<std::string> args)
    {
        std::vector<std::string> argv{"redis-cli", "-h", s_redis->server().address(), "-p",
                                      std::to_string(s_redis->port())};
        argv.insert(argv.end(), args.begin(), args.end());
        return kx::testing::runProgram(argv).out;
    }

    // The test framework builds a new fixture object for each test, so this initializer gives each
    // one a fresh list.
    std::string m_list = listName();
    static inline std::unique_ptr<LogbookRedis> s_redis;
};

// Newest first means the entry added last has index 0. The expected descriptions also show the
// framing: an error or warning ends with an exclamation mark, an info with a full stop, and a set
// unit is put in front.
TEST_F(LogbookRedisTest, FetchReturnsTheRangeNewestFirstWithDescriptions)
{
    auto db = database();
    Logbook logbook(*db, false);
    logbook.add(stamped(withUnit(lgb::Entry(code::I20()), 1), 1));
    logbook.add(stamped(lgb::Entry(code::E17()), 2));
    logbook.add(stamped(lgb::Entry(code::W19()), 3));

    // The range may reach past the end; three entries come back for ten indexes.
    const auto entries = logbook.fetch(0, 9);
    EXPECT_EQ(descriptionsOf(entries),
              (std::vector<std::string>{"RF can not be activated with open Interlock!",
                                        "RF can not be activated with invalid system cfg!", "Unit 1: System restarted."}));
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].timestamp.sinceEpochInNs, 3U);
    EXPECT_EQ(entries[2].timestamp.localTimeOffset, "+0100");
    EXPECT_EQ(entries[2].value.details.unit, 1);
    // The test never sets the generation, so this value comes from building the entry.
    EXPECT_EQ(entries[2].value.details.generation, Generation::VTx930);
    // A range that starts behind the last entry, here index 2, is empty and no error.
    EXPECT_TRUE(logbook.fetch(3, 9).empty());
    // Both ends belong to the range, so equal ends give one entry.
    EXPECT_EQ(logbook.fetch(1, 1).size(), 1U);
}

// Pins the stored format, on which lists already written depend. The entry is JSON text inside a
// JSON string, and its params are JSON text inside that, so a quote is escaped once in the entry
// and twice in params. The description is stored empty, as it is built when reading.
TEST_F(LogbookRedisTest, StoresTheEntryAsCompactJsonTextInTheElementsValue)
{
    auto db = database();
    Logbook logbook(*db, false);
    auto entry = withUnit(lgb::Entry(code::E67(), params::createBusModule(0, 3)), 1);
    entry.details.device = 0;
    logbook.add(stamped(entry, 7));
    EXPECT_EQ(cli({"LINDEX", m_list, "0"}),
              R"({"timestamp":{"localTimeOffset":"+0100","sinceEpochInNs":7,"sinceStartUpInNs":7},)"
              R"("value":"{\"code\":67,\"description\":\"\",\"details\":{\"device\":0,\"generation\":\"VTx930\",)"
              R"(\"params\":\"{\\\"bus\\\":0,\\\"module\\\":3}\",\"unit\":1},\"type\":\"E\"}"})"
              "\n");
}

// The text given by the sender does not survive; reading builds it again from the code, so it
// can't disagree with the code.
TEST_F(LogbookRedisTest, StoredDescriptionIsDiscardedAndRebuilt)
{
    auto db = database();
    Logbook logbook(*db, false);
    auto entry = lgb::Entry(code::I20());
    entry.description = "written by the sender";
    logbook.add(stamped(entry, 1));
    EXPECT_EQ(descriptionsOf(logbook.fetch(0, 0)), std::vector<std::string>{"System restarted."});
}

TEST_F(LogbookRedisTest, UnreadableElementIsSkippedWithAWarning)
{
    auto db = database();
    Logbook logbook(*db, true);
    logbook.add(stamped(lgb::Entry(code::I20()), 1));
    // Goes to the database directly, since the logbook would not write such an element. This one
    // has an unknown type; the next has a text where details should be an object.
    db->addWithTs(R"({"code":20,"type":"X"})", {.sinceEpochInNs = 2, .sinceStartUpInNs = 2, .localTimeOffset = ""});
    db->addWithTs(R"({"code":20,"details":"text"})", {.sinceEpochInNs = 3, .sinceStartUpInNs = 3, .localTimeOffset = ""});
    logbook.add(stamped(lgb::Entry(code::E17()), 4));

    // Started after the elements are stored, so the records found below come from reading.
    LogCapture log;
    const auto entries = logbook.fetch(0, 9);
    // The readable entries on both sides of the bad ones are still returned, in their order.
    EXPECT_EQ(descriptionsOf(entries), (std::vector<std::string>{"RF can not be activated with invalid system cfg!",
                                                                 "System restarted."}));
    EXPECT_TRUE(log.contains(R"(Can not convert stored logbook entry: {"code":20,"type":"X"} - error: )"))
        << log.output();
    EXPECT_TRUE(log.contains(R"(Can not convert stored logbook entry: {"code":20,"details":"text"} - error: )"));
    EXPECT_TRUE(log.contains("No valid conversion to enum for value X"));
}

// Both logbooks read the same list and differ just in the service flag. The hiding therefore
// happens on reading: the entry is stored through the customer logbook and still does not show
// there.
TEST_F(LogbookRedisTest, ServiceOnlyAndNonJsonEntriesShowInTheServiceLogbookOnly)
{
    auto db = database();
    Logbook customer(*db, false);
    Logbook service(*db, true);
    customer.add(LogbookEntryCreator::createServiceOnly("Fan replaced", code::IService()));
    db->addWithTs("not json", {.sinceEpochInNs = 2, .sinceStartUpInNs = 2, .localTimeOffset = ""});

    EXPECT_TRUE(customer.fetch(0, 9).empty());
    const auto entries = service.fetch(0, 9);
    // Text that is not JSON is kept as an entry with code 0, unknown generation and device and
    // unit 0, which leaves a prefix without a message. This differs from JSON with bad fields,
    // which is skipped.
    EXPECT_EQ(descriptionsOf(entries), (std::vector<std::string>{"Device 0, Unit 0: ", "Fan replaced"}));
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].value.code, 0U);
    EXPECT_EQ(entries[0].value.details.generation, Generation::Unknown);
    EXPECT_EQ(entries[0].value.details.unit, 0);
}

TEST_F(LogbookRedisTest, EmptyTimestampIsReplacedByTheTimeOfStorage)
{
    auto db = database();
    Logbook logbook(*db, false);
    // Taken before the add, so the time of storage can't be earlier. Only this lower bound is
    // checked, which keeps the test independent of the machine's speed.
    const auto before = std::chrono::system_clock::now().time_since_epoch();
    logbook.add(Entry{.value = lgb::Entry(code::I20()), .timestamp = {}});
    const auto entries = logbook.fetch(0, 0);
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_GE(entries[0].timestamp.sinceEpochInNs,
              static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(before).count()));
    EXPECT_FALSE(entries[0].timestamp.localTimeOffset.empty());
}

TEST_F(LogbookRedisTest, UpdatedIsEmittedOncePerAddAndClearAndNeverByFetch)
{
    auto db = database();
    Logbook logbook(*db, false);
    int updates = 0;
    logbook.updated.connect([&] { ++updates; });
    // The list is still empty here, so clearing signals even when nothing was removed.
    logbook.clear();
    EXPECT_EQ(updates, 1);
    logbook.add(stamped(lgb::Entry(code::I20()), 1));
    EXPECT_EQ(updates, 2);
    logbook.fetch(0, 9);
    logbook.fetchAll();
    EXPECT_EQ(updates, 2);
    logbook.clear();
    EXPECT_EQ(updates, 3);
    EXPECT_TRUE(logbook.fetch(0, 999).empty());
}

// The entry has to be converted completely before anything is written, or a failed add would leave
// an element behind or announce one that does not exist.
TEST_F(LogbookRedisTest, EntryOutsideItsEnumerationIsRefusedWithoutStoringOrSignalling)
{
    auto db = database();
    Logbook logbook(*db, false);
    int updates = 0;
    logbook.updated.connect([&] { ++updates; });
    auto entry = stamped(lgb::Entry(code::I20()), 1);
    // The cast yields a value without a name in the enumeration, so it can't be turned into text.
    entry.value.details.generation = static_cast<Generation>(3);
    EXPECT_THROW(logbook.add(entry), tarvel::system::LogicError);
    EXPECT_EQ(updates, 0);
    // A list that does not exist has length 0 on the server, so this shows that nothing was
    // stored.
    EXPECT_EQ(cli({"LLEN", m_list}), "0\n");
}

TEST_F(LogbookRedisTest, VTxLogbookKeepsItsTwoListsOnTheConfiguredServer)
{
    // Has to be set before the pair is built, because the default constructor takes the port from
    // the configuration.
    kx::testing::ScopedEnv port("KxRedisLogbookPort", std::to_string(s_redis->port()));
    VTxLogbook logbooks;
    // The pair uses fixed list names, not the test's own, so both lists are emptied before and
    // after.
    logbooks.customer().clear();
    logbooks.service().clear();
    // One entry more than the service list holds. The stamps run from 1 to 1001, and the oldest
    // falls out, which leaves 1001 at the front and 2 at the back.
    for (unsigned i = 0; i < 1001; ++i) {
        logbooks.service().add(stamped(lgb::Entry(code::W19()), i + 1));
    }
    logbooks.customer().add(stamped(lgb::Entry(code::I20()), 1));

    const auto all = logbooks.service().fetchAll();
    ASSERT_EQ(all.size(), 1000U);
    EXPECT_EQ(all.front().timestamp.sinceEpochInNs, 1001U);
    EXPECT_EQ(all.back().timestamp.sinceEpochInNs, 2U);
    EXPECT_EQ(logbooks.customer().fetchAll().size(), 1U);
    // Asks the server itself, to show that the list is cut when storing and not merely when
    // fetching.
    EXPECT_EQ(cli({"LLEN", "lgbService"}), "1000\n");
    EXPECT_EQ(cli({"LLEN", "lgbCustomer"}), "1\n");
    logbooks.customer().clear();
    logbooks.service().clear();
}

// Has a server of its own because it stops it, which would break the other tests on the shared
// one.
TEST(LogbookFailure, DatabaseFailureReachesTheCallerWithoutSignal)
{
    LogbookRedis redis;
    RedisDatabase db("lgbFailure", redis.port(), 10);
    Logbook logbook(db, false);
    int updates = 0;
    logbook.updated.connect([&] { ++updates; });
    // Stopped after the database and logbook are built, so the failure arises in the operations
    // and not in a constructor.
    redis.server().stop();
    EXPECT_THROW(logbook.add(stamped(lgb::Entry(code::I20()), 1)), std::exception);
    EXPECT_THROW(logbook.clear(), std::exception);
    EXPECT_THROW(logbook.fetch(0, 9), std::exception);
    // The signal has to follow a successful operation; listeners are not told of a change that
    // failed.
    EXPECT_EQ(updates, 0);
}

} // namespace
} // namespace lgb::test
