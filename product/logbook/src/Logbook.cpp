#include "lgb/Logbook.h"

#include <json/value.h>

#include "Tags.h"
#include "TarvelVop/converter/vtx/enums/GenerationConverter.h"
#include "TarvelVop/converter/vtx/enums/LogbookEntryTypeConverter.h"
#include "TarvelVop/converter/vtx/structs/LogbookEntryConverter.h"
#include "lgb/DescriptionCreator.h"
#include "lgb/LogbookServer.h"
#include "lgb/RedisDatabase.h"
#include "tarvel/system/JsonUtility.h"
#include "tarvel/system/Log.h"
#include "tarvel/zol/Converters.h"

namespace lgb {

using tarvel::vop::vtx::logbook::Entry;

namespace {

std::unique_ptr<DescriptionCreator> makeDescriptionCreator(bool service)
{
    if (service) {
        return std::make_unique<ServiceDescriptionCreator>();
    }
    return std::make_unique<DescriptionCreator>();
}

// The value member by member, so that a stored element without "details"
// reads with unit and device 0 like every other missing member.
tarvel::vop::vtx::structs::LogbookEntry readValue(const std::string& text)
{
    namespace enums = tarvel::vop::vtx::enums;
    const Json::Value json = tarvel::system::JsonUtility::toJsonValue(text);
    tarvel::vop::vtx::structs::LogbookEntry value;
    value.type = enums::LogbookEntryTypeConverter::fromJsonToVal(json["type"]);
    value.code = json["code"].asUInt64();
    value.description = json["description"].asString();
    const Json::Value& details = json["details"];
    value.details.unit = details["unit"].asInt64();
    value.details.device = details["device"].asInt64();
    value.details.params = tarvel::zol::StringConverter::fromJsonToVal(details["params"]);
    value.details.generation = enums::GenerationConverter::fromJsonToVal(details["generation"]);
    return value;
}

} // namespace

Logbook::Logbook(IDatabase& database, bool service)
    : m_database(database), m_descriptionCreator(makeDescriptionCreator(service))
{
}

Logbook::~Logbook() = default;

void Logbook::add(const Entry& entry)
{
    const std::string text = tarvel::system::JsonUtility::toJsonString(
        tarvel::vop::vtx::structs::LogbookEntryConverter::fromValToJsonValue(entry.value));
    {
        std::lock_guard lock(m_mutex);
        m_database.add(text, entry.timestamp);
    }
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
        try {
            Entry entry;
            entry.timestamp = element.timestamp;
            entry.value = readValue(element.value);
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
