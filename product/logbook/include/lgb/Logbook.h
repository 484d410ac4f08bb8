#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "TarvelVop/converter/vtx/logbook/Entry.h"
#include "lgb/IDatabase.h"
#include "tarvel/system/Signals.h"

namespace lgb {

class DatabaseFactory;
class DescriptionCreator;

/// A logbook of stamped entries, newest first.
class ILogbook
{
public:
    virtual ~ILogbook() = default;

    virtual void add(const tarvel::vop::vtx::logbook::Entry& entry) = 0;
    virtual void clear() = 0;
    /// List indices `from` to `until`, both included (fetch(0, 9): the ten
    /// newest), less the entries that cannot be read or are not shown.
    virtual std::vector<tarvel::vop::vtx::logbook::Entry> fetch(unsigned from, unsigned until) = 0;
    /// Every stored entry that is shown.
    virtual std::vector<tarvel::vop::vtx::logbook::Entry> fetchAll() = 0;

    /// Emitted after every successful add and clear, on the calling thread.
    tarvel::system::signals::signal<void> updated;
};

/// A logbook over a database: each entry is stored as the compact JSON text
/// of its value with its timestamp; fetched entries get their description
/// from the logbook's description creator (the service creator for the
/// service logbook), any stored description is discarded.
///
/// Threads: any. One mutex serialises add, clear and fetch of this logbook
/// (the database is used by one thread at a time); `updated` is emitted
/// after it is released, so a slot may run while another thread already
/// works on the logbook, and a slot that calls the logbook does not wait
/// for itself.
///
/// Failures: the database's exceptions leave add, clear and fetch (and
/// `updated` is not emitted then); add throws tarvel::system::LogicError,
/// storing nothing, for an entry type or generation outside its
/// enumeration.
class Logbook : public ILogbook
{
public:
    /// `database` must outlive the logbook.
    Logbook(IDatabase& database, bool service);
    ~Logbook() override;

    Logbook(const Logbook&) = delete;
    Logbook& operator=(const Logbook&) = delete;

    /// An entry whose timestamp is entirely zero and empty is stamped with
    /// the time of storage.
    void add(const tarvel::vop::vtx::logbook::Entry& entry) override;
    /// Logs "clear " at info; emits `updated` also for an empty logbook.
    void clear() override;
    /// An element that cannot be read (an unknown type text, a member of the
    /// wrong JSON type) is skipped with the warning "Can not convert stored
    /// logbook entry: <text> - error: <reason>".
    std::vector<tarvel::vop::vtx::logbook::Entry> fetch(unsigned from, unsigned until) override;
    /// fetch(0, maxEntries of the database).
    std::vector<tarvel::vop::vtx::logbook::Entry> fetchAll() override;

private:
    IDatabase& m_database;
    std::unique_ptr<DescriptionCreator> m_descriptionCreator;
    std::mutex m_mutex; // one database operation (and its conversions) at a time
};

/// Makes logbooks; a test may put another implementation in place.
class LogbookFactory
{
public:
    virtual ~LogbookFactory() = default;
    virtual std::unique_ptr<ILogbook> create(IDatabase& database, bool service) const;
};

/// The product's two logbooks.
class IVTxLogbook
{
public:
    virtual ~IVTxLogbook() = default;
    virtual ILogbook& customer() = 0;
    virtual ILogbook& service() = 0;
};

/// The customer logbook (list "lgbCustomer", 500 entries) and the service
/// logbook ("lgbService", 1,000 entries) on the logbook server
/// (LogbookServer.h). Destroys the logbooks before their databases.
/// Failures of the factories propagate; what was built is destroyed again.
class VTxLogbook : public IVTxLogbook
{
public:
    static constexpr const char* customerListName = "lgbCustomer";
    static constexpr const char* serviceListName = "lgbService";
    static constexpr unsigned customerMaxEntries = 500;
    static constexpr unsigned serviceMaxEntries = 1000;

    VTxLogbook(const DatabaseFactory& databases, const LogbookFactory& logbooks);
    /// With the Redis databases and the default logbooks.
    VTxLogbook();
    ~VTxLogbook() override;

    ILogbook& customer() override { return *m_customerLogbook; }
    ILogbook& service() override { return *m_serviceLogbook; }

private:
    std::unique_ptr<IDatabase> m_customerDatabase;
    std::unique_ptr<IDatabase> m_serviceDatabase;
    std::unique_ptr<ILogbook> m_customerLogbook;
    std::unique_ptr<ILogbook> m_serviceLogbook;
};

} // namespace lgb
