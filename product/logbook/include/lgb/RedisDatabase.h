#pragma once

#include <memory>
#include <deque>
#include <mutex>
#include <string>

#include "lgb/IDatabase.h"

namespace redisclient {
class RedisValue;
}

namespace lgb {

class IRedisClientWrapper;
class RedisClientWrapperFactory;

/// A logbook kept as one Redis list on the logbook server: every element is
/// the compact JSON {"timestamp": {...}, "value": "<value text>"}, the
/// newest at index 0, the list trimmed to maxEntries() after every add.
///
/// The database has its own connection. It connects in its constructor; a
/// failed connect is logged and does not throw, the next command tries
/// again. A command that fails because the connection is missing or broke
/// (a restarted server) reconnects and is sent once more; only a second
/// failure reaches the caller. A command that timed out is not sent again
/// (the server may still carry it out). When the reply to an LPUSH is lost
/// after the server stored it, the resent LPUSH stores the element twice:
/// one entry too many is preferred to a lost one.
///
/// Failures: the wrapper's exception (boost::system::system_error from
/// RedisClientWrapper) when the server cannot be reached;
/// tarvel::system::RuntimeError when the server refuses a command (the list
/// key holds another type, the server is out of memory or read-only).
///
/// Threads: any; the calls of one database are serialised. Databases share
/// nothing and run in parallel.
class RedisDatabase : public IDatabase
{
public:
    /// `listName`: the Redis key of the list (copied). `port`: of the logbook
    /// server (logbookPort() in LogbookServer.h gives the configured one).
    /// `maxEntries` is at least 1 (tarvel::system::LogicError otherwise).
    RedisDatabase(const char* listName, unsigned port, unsigned maxEntries,
                  const RedisClientWrapperFactory& factory);
    /// With a default RedisClientWrapperFactory.
    RedisDatabase(const char* listName, unsigned port, unsigned maxEntries);
    ~RedisDatabase() override;

    RedisDatabase(const RedisDatabase&) = delete;
    RedisDatabase& operator=(const RedisDatabase&) = delete;

    /// Elements that are not JSON at all read as empty and are dropped
    /// silently; elements that cannot be converted (a JSON array, a "value"
    /// that is an object) are skipped with the error record "convert
    /// logbook entry error: '<reason>' for entry: <element>".
    std::vector<tarvel::vop::Logbook::Entry> fetch(unsigned from, unsigned until) const override;
    void add(const std::string& value, const tarvel::vop::common::structs::Timestamp& timestamp) override;
    void clear() override;
    unsigned maxEntries() const override;

    /// Stores `value` with `timestamp` exactly as given: LPUSH of the
    /// element, then LTRIM to the newest maxEntries() elements (two separate
    /// requests; when the LTRIM fails the next add trims).
    void addWithTs(const std::string& value, const tarvel::vop::common::structs::Timestamp& timestamp);

private:
    bool _connect() const;
    redisclient::RedisValue _command(const std::string& cmd, std::deque<std::string> args) const;

    std::unique_ptr<IRedisClientWrapper> m_client;
    std::string m_listName;
    unsigned m_port;
    unsigned m_maxEntries;
    mutable std::mutex m_mutex; // one command sequence (and its reconnect) at a time on m_client
};

/// Makes the logbook databases.
class DatabaseFactory
{
public:
    virtual ~DatabaseFactory() = default;

    /// A RedisDatabase(listName, port, maxEntries) with a default wrapper
    /// factory.
    virtual std::unique_ptr<IDatabase> createRedisDb(const char* listName, unsigned port,
                                                     unsigned maxEntries) const;
};

} // namespace lgb
