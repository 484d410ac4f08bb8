// The logbook's own locking and the construction of the logbook pair,
// against databases that record their calls.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lgb/Entry.h"
#include "lgb/Logbook.h"
#include "lgb/LogbookServer.h"
#include "lgb/RedisDatabase.h"
#include "lgb/code/Codes.h"

namespace lgb::test {
namespace {

using tarvel::vop::Logbook::Entry;
using tarvel::vop::common::structs::Timestamp;

// Counts the calls running at once; each call lingers a little so that
// overlapping callers would meet.
class RecordingDatabase : public IDatabase
{
public:
    explicit RecordingDatabase(std::string name = "", unsigned maxEntries = 5)
        : name(std::move(name)), m_maxEntries(maxEntries)
    {
    }

    // Returns the same single element whatever range is asked for, so a test can tell that a fetch
    // got through. The range itself is kept in lastRange for the test to look at.
    std::vector<Entry> fetch(unsigned from, unsigned until) const override
    {
        const Enter enter(*this);
        // A plain pair without protection of its own, so concurrent fetches depend on the logbook
        // letting one call in at a time.
        lastRange = {from, until};
        return {Entry{.timestamp = {1, 1, "+0000"}, .value = R"({"code":20,"type":"I"})"}};
    }
    void add(const std::string&, const Timestamp&) override { const Enter enter(*this); }
    void clear() override { const Enter enter(*this); }
    // Not counted by Enter, so a call to it outside the logbook's lock would not show in
    // maxRunning.
    unsigned maxEntries() const override { return m_maxEntries; }

    std::string name;
    // Mutable because fetch is const and still has to be counted.
    mutable std::atomic<int> running{0};
    mutable std::atomic<int> maxRunning{0};
    mutable std::pair<unsigned, unsigned> lastRange{};

private:
    // Counts a call for as long as the object lives. Leaving through the destructor keeps the
    // count right on every way out of a call.
    struct Enter
    {
        explicit Enter(const RecordingDatabase& db) : m_db(db)
        {
            const int now = ++m_db.running;
            int seen = m_db.maxRunning;
            // Raises the maximum without a lock. When another thread changes it first, the failed
            // exchange loads the new value into seen and the loop decides again. With calls
            // numbered 1 and 2 the result is 2, whichever of them stores first.
            while (now > seen && !m_db.maxRunning.compare_exchange_weak(seen, now)) {
            }
            // The wait comes after counting; without it the calls would be so short that missing
            // locking could go unnoticed.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ~Enter() { --m_db.running; }
        const RecordingDatabase& m_db;
    };

    unsigned m_maxEntries;
};

TEST(LogbookLock, OperationsOfOneLogbookNeverOverlap)
{
    RecordingDatabase db;
    Logbook logbook(db, false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 5; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The
        // references stay valid since the threads are joined before the test ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Shifts the order of operations by thread: thread 0 starts with add, thread 1
                // with clear, thread 2 with fetch. Different operations thus compete for the lock,
                // not just equal ones.
                switch ((t + i) % 4) {
                case 0: logbook.add({.value = lgb::Entry(code::I20())}); break;
                case 1: logbook.clear(); break;
                case 2: logbook.fetch(0, 3); break;
                default: logbook.fetchAll(); break;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Exactly 1 also rules out 0, which would mean that no call reached the database.
    EXPECT_EQ(db.maxRunning, 1);
}

TEST(LogbookLock, UpdatedRunsAfterTheLockIsReleased)
{
    RecordingDatabase db;
    Logbook logbook(db, false);
    // Zero until the slot has run, so the final check also proves that the signal came.
    std::size_t fetchedInSlot = 0;
    // A slot that reads the logbook would wait forever for a lock still held.
    logbook.updated.connect([&] { fetchedInSlot = logbook.fetch(0, 0).size(); });
    logbook.add({.value = lgb::Entry(code::I20())});
    EXPECT_EQ(fetchedInSlot, 1U);
}

// A list of 1000 entries has the indexes 0 to 999, so the expected upper end 1000 is one past the
// last.
TEST(LogbookLock, FetchAllAsksOneIndexBeyondTheList)
{
    RecordingDatabase db("", 1000);
    Logbook logbook(db, true);
    EXPECT_EQ(logbook.fetchAll().size(), 1U);
    EXPECT_EQ(db.lastRange, (std::pair<unsigned, unsigned>{0, 1000}));
}

class RecordingDatabaseFactory : public DatabaseFactory
{
public:
    std::unique_ptr<IDatabase> createRedisDb(const char* listName, unsigned port, unsigned maxEntries) const override
    {
        // Written to a mutable member because create functions of the factories are const. The
        // recorded line joins list name, port and limit, which lets one comparison check order and
        // arguments together.
        calls.push_back(std::string(listName) + " " + std::to_string(port) + " " + std::to_string(maxEntries));
        return std::make_unique<RecordingDatabase>(listName, maxEntries);
    }
    mutable std::vector<std::string> calls;
};

class RecordingLogbookFactory : public LogbookFactory
{
public:
    std::unique_ptr<ILogbook> create(IDatabase& database, bool service) const override
    {
        // The cast holds only for databases made by RecordingDatabaseFactory, so the two factories
        // have to be used together. The call is recorded before a possible throw.
        calls.push_back(static_cast<RecordingDatabase&>(database).name + (service ? " service" : " customer"));
        if (failOnService && service) {
            throw std::runtime_error("no logbook");
        }
        return LogbookFactory::create(database, service);
    }
    mutable std::vector<std::string> calls;
    bool failOnService = false;
};

TEST(VTxLogbook, BuildsBothListsAndLogbooksInOrder)
{
    RecordingDatabaseFactory databases;
    RecordingLogbookFactory logbooks;
    VTxLogbook pair(databases, logbooks);
    // Asked from the same function as the configuration, so the test also holds when the
    // environment moves the port.
    const std::string port = std::to_string(logbookPort());
    EXPECT_EQ(databases.calls, (std::vector<std::string>{"lgbCustomer " + port + " 500", "lgbService " + port + " 1000"}));
    EXPECT_EQ(logbooks.calls, (std::vector<std::string>{"lgbCustomer customer", "lgbService service"}));
    EXPECT_NE(&pair.customer(), &pair.service());
}

// The customer logbook is built first, so the exception arrives when half of the pair exists. It
// has to reach the caller unchanged.
TEST(VTxLogbook, FailedLogbookLeavesTheConstructor)
{
    RecordingDatabaseFactory databases;
    RecordingLogbookFactory logbooks;
    logbooks.failOnService = true;
    EXPECT_THROW(VTxLogbook(databases, logbooks), std::runtime_error);
}

} // namespace
} // namespace lgb::test
