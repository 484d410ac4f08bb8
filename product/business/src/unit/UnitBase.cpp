/*
 * Keeps a unit's identity and values and sends its logbook entries out by one of two routes. The
 * overloads that take a code build an lgb::Entry and hand it to the overload for a finished entry,
 * which tries PushLogbookEntry and falls back to the log and the signal. The constructor stores
 * lambdas that capture `this`, so entries written through the interlock bundle take the same path.
 */
#include "unit/UnitBase.h"

#include <utility>

#include "BusinessLog.h"
#include "businesslogic/vtx/StringUtils.h"
#include "helper/Out.h"
#include "helper/Texts.h"
#include "lgb/Entry.h"

namespace businesslogic::vtx {

namespace {

std::string nameOf(unsigned index)
{
    return createStr("Unit", index);
}

std::string ampsPercentStr(tarvel::vop::vtx::structs::AmpsPercent const& value)
{
    return createStr(value.amps.size(), " amp(s) to ", percentStr(value.percent));
}

} // namespace

template <typename I>
UnitBase<I>::UnitBase(unsigned index)
    : m_index(index)
    , m_idStr("unit" + dottedNumber(index))
    , m_name(nameOf(index))
    , m_lgbIfInterlockFunctions(std::make_unique<LgbIfInterlockFunctions>())
{
    // The function comes in with each call, so replacing the one behind SetAmpsBiasCurr needs no
    // new executor.
    m_ampsBiasCurrExec = [this](AmpsBiasCurrFunction const& function,
                                tarvel::vop::vtx::structs::AmpsPercent const& value) {
        return Exec<tarvel::vop::vtx::structs::AmpsPercent>(IdStr() + ":ampsBiasCurr", function, value,
                                                           &ampsPercentStr, false);
    };
    // Through the virtual operation, so that a derived unit's own
    // AddLogbookEntry receives its hardware's entries.
    m_lgbIfInterlockFunctions->entryWriter = [this](lgb::Entry const& entry) {
        this->AddLogbookEntry(static_cast<LogbookEntry const&>(entry));
    };
    m_lgbIfInterlockFunctions->interlockOpenCheck = [] { return false; };
}

template <typename I>
UnitBase<I>::~UnitBase() = default;

template <typename I>
std::string UnitBase<I>::IdStr() const
{
    return m_idStr;
}

template <typename I>
void UnitBase<I>::Index(unsigned index)
{
    // Both members change under one lock, but Index() and Name() lock separately, so a caller
    // reading one after the other can still pair an old index with a new name.
    std::lock_guard lock(m_identityMutex);
    m_index = index;
    m_name = nameOf(index);
}

template <typename I>
unsigned UnitBase<I>::Index() const
{
    std::lock_guard lock(m_identityMutex);
    return m_index;
}

template <typename I>
std::string UnitBase<I>::Name() const
{
    std::lock_guard lock(m_identityMutex);
    return m_name;
}

template <typename I>
LgbIfInterlockFunctions const& UnitBase<I>::lgbIfInterlockFunctions() const
{
    return *m_lgbIfInterlockFunctions;
}

template <typename I>
LgbIfInterlockFunctions& UnitBase<I>::lgbIfInterlockFunctionsToFill()
{
    return *m_lgbIfInterlockFunctions;
}

template <typename I>
void UnitBase<I>::SetFuncLogbookOut(LogbookOutFunction function)
{
    m_funcLogbookOut = std::move(function);
}

template <typename I>
auto UnitBase<I>::GetFuncLogbookOut() const -> LogbookOutFunction const&
{
    return m_funcLogbookOut;
}

template <typename I>
StatesSignals& UnitBase<I>::States()
{
    return m_states;
}

template <typename I>
auto UnitBase<I>::isInterlockOpenVal() const -> IsInterlockOpenValue const&
{
    return m_isInterlockOpenVal;
}

template <typename I>
void UnitBase<I>::interlockOpen(bool open)
{
    m_isInterlockOpenVal = std::optional<bool>(open);
}

template <typename I>
auto UnitBase<I>::SetAmpsBiasCurr() -> AmpsBiasCurrFunction&
{
    return m_setAmpsBiasCurr;
}

template <typename I>
auto UnitBase<I>::ampsBiasCurrExec() const -> AmpsBiasCurrExecutor const&
{
    return m_ampsBiasCurrExec;
}

template <typename I>
void UnitBase<I>::AddLogbookEntry(LogbookEntry const& entry)
{
    // True means only that a function was set and has returned; its own outcome isn't seen here,
    // and an exception from it skips the fallback below.
    if (PushLogbookEntry(entry)) {
        return;
    }
    // On this route the entry goes out unstamped, with details.unit as the caller left it.
    lgb::entryLog(entry);
    m_logbookEntrySig(entry);
}

template <typename I>
void UnitBase<I>::AddLogbookEntry(lgb::code::Code const& code, std::string const& text)
{
    this->AddLogbookEntry(static_cast<LogbookEntry const&>(lgb::Entry(code, text)));
}

template <typename I>
void UnitBase<I>::AddLogbookEntryService(lgb::code::ServiceCode const& code, std::string const& text)
{
    this->AddLogbookEntry(static_cast<LogbookEntry const&>(lgb::Entry(code, text)));
}

template <typename I>
auto UnitBase<I>::logbookEntrySig() -> LogbookEntrySignal&
{
    return m_logbookEntrySig;
}

template <typename I>
bool UnitBase<I>::PushLogbookEntry(LogbookEntry const& entry) const
{
    if (!m_funcLogbookOut) {
        KX_BL_LOG(warning, "PushLogbookEntry no function to write lgb entry!");
        return false;
    }
    // The copy leaves the caller's entry untouched: with index 3, an entry carrying unit 0 goes
    // out with 3 and still holds 0 for the caller.
    LogbookEntry stamped = entry;
    stamped.details.unit = Index();
    m_funcLogbookOut(stamped);
    return true;
}

// The member bodies are defined here and not in the header, so a further interface needs its own
// instantiation line or it won't link.
template class UnitBase<IUnit>;
template class UnitBase<IUnitReq>;

} // namespace businesslogic::vtx
