/*
 * Keeps logbook entries as JSON text in a database and turns them back into entries with
 * descriptions when they are fetched. Database access in add, clear and fetch goes through one
 * mutex per logbook, and the two changing calls report through updated() afterwards. VTxLogbook
 * sets up a customer and a service logbook, each on its own list with its own maximum.
 */
#include "lgb/Logbook.h"

#include "Tags.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntryConverter.h"
#include "lgb/DescriptionCreator.h"
#include "lgb/LogbookServer.h"
#include "lgb/RedisDatabase.h"
#include "tarvel/system/Log.h"

namespace lgb {

using tarvel::vop::vtx::logbook::Entry;
using tarvel::vop::vtx::structs::LogbookEntryConverter;

namespace {

std::unique_ptr<DescriptionCreator> makeDescriptionCreator(bool service)
{
    if (service) {
        return std::make_unique<ServiceDescriptionCreator>();
    }
    return std::make_unique<DescriptionCreator>();
}

} // namespace

Logbook::Logbook(IDatabase& database, bool service)
    : m_database(database), m_descriptionCreator(makeDescriptionCreator(service))
{
}

Logbook::~Logbook() = default;

void Logbook::add(const Entry& entry)
{
    // Converted before the mutex is taken; if this throws, nothing is stored and updated() is not
    // called.
    const std::string text = LogbookEntryConverter::fromValToJson(entry.value);
    {
        std::lock_guard lock(m_mutex);
        m_database.add(text, entry.timestamp);
    }
    // Called after the mutex is released, so code that it reaches can fetch from this logbook
    // without blocking itself.
    updated();
}

void Logbook::clear()
{
    TARVEL_LOG(info, kVTxTag, "clear ");
    {
        std::lock_guard lock(m_mutex);
        m_database.clear();
    }
    updated();
}

std::vector<Entry> Logbook::fetch(unsigned from, unsigned until)
{
    TARVEL_LOG(info, kVTxTag, "fetch " << from << " " << until);
    std::lock_guard lock(m_mutex);
    const auto stored = m_database.fetch(from, until);
    std::vector<Entry> entries;
    entries.reserve(stored.size());
    for (const auto& element : stored) {
        // Inside the loop, so one unreadable entry is logged and skipped while the others are
        // still returned.
        try {
            Entry entry;
            entry.timestamp = element.timestamp;
            entry.value = LogbookEntryConverter::fromJsonToVal(element.value);
            // Entries for which the description creator returns false are left out, so the result
            // can be shorter than the requested range.
            if (m_descriptionCreator->create(entry.value)) {
                entries.push_back(std::move(entry));
            }
        } catch (const std::exception& e) {
            TARVEL_LOG(warning, kVTxTag,
                       "Can not convert stored logbook entry: " << element.value << " - error: " << e.what());
        }
    }
    return entries;
}

std::vector<Entry> Logbook::fetchAll()
{
    // Through the virtual fetch, which takes the mutex once.
    return fetch(0, m_database.maxEntries());
}

std::unique_ptr<ILogbook> LogbookFactory::create(IDatabase& database, bool service) const
{
    return std::make_unique<Logbook>(database, service);
}

// The logbooks work on the databases by reference, so the databases have to be created first and
// destroyed last. Members are initialized in the order of their declaration in the class, not in
// the order written here.
VTxLogbook::VTxLogbook(const DatabaseFactory& databases, const LogbookFactory& logbooks)
    : m_customerDatabase(databases.createRedisDb(customerListName, logbookPort(), customerMaxEntries)),
      m_serviceDatabase(databases.createRedisDb(serviceListName, logbookPort(), serviceMaxEntries)),
      m_customerLogbook(logbooks.create(*m_customerDatabase, false)),
      m_serviceLogbook(logbooks.create(*m_serviceDatabase, true))
{
}

VTxLogbook::VTxLogbook() : VTxLogbook(DatabaseFactory(), LogbookFactory()) {}

VTxLogbook::~VTxLogbook() = default;

} // namespace lgb
