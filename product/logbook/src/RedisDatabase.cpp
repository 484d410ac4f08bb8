/*
 * Keeps a bounded list of timestamped texts in redis, newest first. Adding pushes a JSON element
 * of timestamp and value to the head and trims the tail; fetch reads a range and parses the
 * elements back. The commands go through _command, which reconnects at most once per call and
 * turns an error reply into an exception. _command takes no lock itself: its callers must hold
 * m_mutex, because they share one client.
 */
#include "lgb/RedisDatabase.h"

#include <exception>
#include <sstream>

#include <json/value.h>

#include "TarvelVop/converter/common/structs/TimestampConverter.h"
#include "lgb/RedisClientWrapper.h"
#include "lgb/Timestamp.h"
#include "redisclient/RedisValue.h"
#include "tarvel/system/Exception.h"
#include "tarvel/system/JsonUtility.h"
#include "tarvel/system/Log.h"
#include "tarvel/zol/Converters.h"

#include "Tags.h"

namespace lgb {

namespace {

using tarvel::vop::Logbook::Entry;
using tarvel::vop::common::structs::Timestamp;
using tarvel::vop::common::structs::TimestampConverter;

// True only when all three fields are unset. add uses this to decide whether to stamp the entry
// itself, and fetch to drop blank elements.
bool isEmpty(const Timestamp& timestamp)
{
    return timestamp.sinceEpochInNs == 0 && timestamp.sinceStartUpInNs == 0 && timestamp.localTimeOffset.empty();
}

// Counterpart of readElement. The member names must stay the same in both, also for the sake of
// elements already stored.
std::string elementText(const std::string& value, const Timestamp& timestamp)
{
    Json::Value element(Json::objectValue);
    element["timestamp"] = TimestampConverter::fromValToJsonValue(timestamp);
    element["value"] = tarvel::zol::StringConverter::fromValToJsonValue(value);
    return tarvel::system::JsonUtility::toJsonString(element);
}

// Lenient on purpose: text that is not JSON reads as null, whose members all
// read as 0 and "". A JSON value of another kind makes jsoncpp throw.
Entry readElement(const std::string& text)
{
    const Json::Value element = tarvel::system::JsonUtility::toJsonValue(text);
    Entry entry;
    entry.timestamp = TimestampConverter::fromJsonToVal(element["timestamp"]);
    entry.value = tarvel::zol::StringConverter::fromJsonToVal(element["value"]);
    return entry;
}

// The fetched entries as one log line.
std::string listText(const std::vector<Entry>& entries)
{
    std::ostringstream out;
    out << "[";
    for (const auto& entry : entries) {
        // Comparing addresses finds the first entry without a counter; this works because the loop
        // variable is a reference into the vector.
        out << (&entry == entries.data() ? "" : ", ") << "{" << entry.timestamp.sinceEpochInNs << " "
            << entry.timestamp.sinceStartUpInNs << " " << entry.timestamp.localTimeOffset << ": " << entry.value
            << "}";
    }
    out << "]";
    return out.str();
}

} // namespace

RedisDatabase::RedisDatabase(const char* listName, unsigned port, unsigned maxEntries,
                             const RedisClientWrapperFactory& factory)
    : m_client(factory.create()), m_listName(listName), m_port(port), m_maxEntries(maxEntries)
{
    // With 0, the m_maxEntries - 1 in addWithTs would wrap to 4294967295 and the trim would no
    // longer bound the list.
    if (m_maxEntries == 0) {
        TARVEL_THROW(tarvel::system::LogicError, "logbook list " + m_listName + " must keep at least one entry");
    }
    // The result is ignored on purpose: an unreachable server does not fail construction, since
    // _command tries to connect again.
    _connect();
}

RedisDatabase::RedisDatabase(const char* listName, unsigned port, unsigned maxEntries)
    : RedisDatabase(listName, port, maxEntries, RedisClientWrapperFactory())
{
}

RedisDatabase::~RedisDatabase() = default;

// Both ends are inclusive and index 0 is the newest entry, so 0 and 9 ask for up to ten entries.
// The result can be shorter than the range because blank and unreadable elements are left out.
std::vector<Entry> RedisDatabase::fetch(unsigned from, unsigned until) const
{
    std::lock_guard lock(m_mutex);
    const auto reply = _command("LRANGE", {m_listName, std::to_string(from), std::to_string(until)});
    TARVEL_LOG(debug, kStorageTag, "RedisValue inspect: " << reply.inspect());
    std::vector<Entry> entries;
    for (const auto& element : reply.toArray()) {
        const std::string text = element.toString();
        TARVEL_LOG(debug, kStorageTag, "Entry as string: " << text);
        try {
            auto entry = readElement(text);
            // Text that is not JSON reads as an entirely empty entry and is dropped here without a
            // log record at error level.
            if (!isEmpty(entry.timestamp) || !entry.value.empty()) {
                entries.push_back(std::move(entry));
            }
        } catch (const std::exception& e) {
            // Caught per element, so one that can not be converted does not cost the caller the
            // rest of the list.
            TARVEL_LOG(error, kStorageTag,
                       "convert logbook entry error: '" << e.what() << "' for entry: " << text);
        }
    }
    TARVEL_LOG(debug, kStorageTag, "fetched " << m_listName << " " << listText(entries));
    return entries;
}

void RedisDatabase::add(const std::string& value, const Timestamp& timestamp)
{
    // An empty timestamp means "now"; addWithTs called directly stores whatever it is given.
    addWithTs(value, isEmpty(timestamp) ? timestamp::now() : timestamp);
}

void RedisDatabase::addWithTs(const std::string& value, const Timestamp& timestamp)
{
    // Built before the lock is taken, so the mutex is held only for the exchange with redis.
    const std::string element = elementText(value, timestamp);
    std::lock_guard lock(m_mutex);
    _command("LPUSH", {m_listName, element});
    // LPUSH has put the new element at index 0, so keeping the head drops the oldest. With 100
    // entries allowed, the range kept is 0 to 99.
    _command("LTRIM", {m_listName, "0", std::to_string(m_maxEntries - 1)});
}

void RedisDatabase::clear()
{
    std::lock_guard lock(m_mutex);
    // Redis does not treat deleting a missing key as an error, so clearing an empty list succeeds.
    _command("DEL", {m_listName});
}

unsigned RedisDatabase::maxEntries() const
{
    return m_maxEntries;
}

bool RedisDatabase::_connect() const
{
    if (m_client->connect(m_port)) {
        return true;
    }
    TARVEL_LOG(error, kStorageTag, "Can not connect to logbook redis at port " << m_port);
    return false;
}

redisclient::RedisValue RedisDatabase::_command(const std::string& cmd, std::deque<std::string> args) const
{
    redisclient::RedisValue reply;
    bool sent = false;
    if (m_client->isConnected()) {
        try {
            // args is copied here and not moved, because the second attempt below needs it if the
            // connection breaks.
            reply = m_client->command(cmd, args);
            sent = true;
        } catch (const std::exception& e) {
            if (m_client->isConnected()) {
                // A time-out: the connection stands and the server may still
                // carry the command out, so it is not sent again.
                throw;
            }
            TARVEL_LOG(warning, kStorageTag,
                       "logbook redis connection lost (" << e.what() << "), reconnecting for " << cmd << " "
                                                         << m_listName);
        }
    }
    if (!sent) {
        // Not connected since the constructor, or the connection broke: one
        // more attempt. When the connect fails, the command fails as "not
        // connected" and that reaches the caller.
        _connect();
        reply = m_client->command(cmd, std::move(args));
    }
    // A refusal by the server arrives as a reply and not as an exception, for example when the key
    // holds something other than a list.
    if (reply.isError()) {
        TARVEL_THROW(tarvel::system::RuntimeError,
                     "logbook redis refused " + cmd + " " + m_listName + ": " + reply.toString());
    }
    return reply;
}

std::unique_ptr<IDatabase> DatabaseFactory::createRedisDb(const char* listName, unsigned port,
                                                          unsigned maxEntries) const
{
    return std::make_unique<RedisDatabase>(listName, port, maxEntries);
}

} // namespace lgb
