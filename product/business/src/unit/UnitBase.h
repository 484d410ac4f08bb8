#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "StatesSignals.h"
#include "unit/IUnit.h"
#include "unit/IUnitReq.h"

namespace businesslogic::vtx {

/// The bookkeeping the local unit (UnitBase<IUnit>) and the representative
/// of a unit in another process (UnitBase<IUnitReq>) share: identity,
/// logbook routing, the interlock-open value, the states signals and the
/// bias-current function with the executor that runs it logged.
///
/// Identity: the identifier text ("unit" and the dotted index) is built
/// once at construction; Index changes only the index and the name
/// ("Unit" and the index).
///
/// Logbook: an entry leaves through the logbook function, stamped with the
/// unit's index; without one it is logged (warning line and the entry
/// itself) and signalled on logbookEntrySig. The bundle of
/// lgbIfInterlockFunctions writes through AddLogbookEntry; its interlock
/// query answers false until the local unit installs its own.
///
/// Threads: identity, logbook and values from any thread (the logbook
/// function and the signal's slots run on the caller's thread); the
/// logbook function and the bias-current function are set during start-up
/// and not locked.
template <typename I>
class UnitBase : public I
{
public:
    using AmpsBiasCurrFunction = IUnitBase::AmpsBiasCurrFunction;
    using IsInterlockOpenValue = IUnitBase::IsInterlockOpenValue;
    using LogbookEntry = IUnitBase::LogbookEntry;
    using LogbookEntrySignal = IUnitBase::LogbookEntrySignal;
    using LogbookOutFunction = IUnitBase::LogbookOutFunction;
    /// Runs a bias-current function logged, as the function node
    /// ":setAmpsBiasCurr" does: false for an empty function, one that
    /// answers false or throws a platform exception.
    using AmpsBiasCurrExecutor =
        std::function<bool(AmpsBiasCurrFunction const&, tarvel::vop::vtx::structs::AmpsPercent const&)>;

    explicit UnitBase(unsigned index);
    ~UnitBase() override;

    UnitBase(UnitBase const&) = delete;
    UnitBase& operator=(UnitBase const&) = delete;

    std::string IdStr() const override;
    void Index(unsigned index) override;
    unsigned Index() const override;
    std::string Name() const override;
    LgbIfInterlockFunctions const& lgbIfInterlockFunctions() const override;
    void SetFuncLogbookOut(LogbookOutFunction function) override;
    StatesSignals& States() override;
    IsInterlockOpenValue const& isInterlockOpenVal() const override;
    /// Signals when the value changes or was empty.
    void interlockOpen(bool open) override;
    AmpsBiasCurrFunction& SetAmpsBiasCurr() override;
    void AddLogbookEntry(LogbookEntry const& entry) override;
    void AddLogbookEntry(lgb::code::Code const& code, std::string const& text) override;
    void AddLogbookEntryService(lgb::code::ServiceCode const& code, std::string const& text) override;
    LogbookEntrySignal& logbookEntrySig() override;

    LogbookOutFunction const& GetFuncLogbookOut() const;
    /// Hands a copy of the entry, its unit set to Index(), to the logbook
    /// function; false (and a warning line) without one.
    bool PushLogbookEntry(LogbookEntry const& entry) const;
    /// The executor of the bias-current function; logs
    /// "Output <id>:ampsBiasCurr <n> amp(s) to <p>%".
    AmpsBiasCurrExecutor const& ampsBiasCurrExec() const;

protected:
    /// The bundle for filling: the local unit installs its interlock query
    /// in Init.
    LgbIfInterlockFunctions& lgbIfInterlockFunctionsToFill();

private:
    IsInterlockOpenValue m_isInterlockOpenVal;
    // Guards m_index and m_name, which Index may change while others read.
    mutable std::mutex m_identityMutex;
    unsigned m_index;
    std::string const m_idStr;
    std::string m_name;
    LogbookOutFunction m_funcLogbookOut;
    std::unique_ptr<LgbIfInterlockFunctions> m_lgbIfInterlockFunctions;
    StatesSignals m_states;
    LogbookEntrySignal m_logbookEntrySig;
    AmpsBiasCurrFunction m_setAmpsBiasCurr;
    AmpsBiasCurrExecutor m_ampsBiasCurrExec;
};

extern template class UnitBase<IUnit>;
extern template class UnitBase<IUnitReq>;

} // namespace businesslogic::vtx
