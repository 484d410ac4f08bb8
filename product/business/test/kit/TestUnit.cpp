/*
 * A unit for tests that keeps its state in signals and flags and writes most commands as text into
 * a call list. Tests set the answers for interlock, potentiometer and probe calls, while type
 * questions go to UnitTypes. Collaborators are handed in as references, kept as plain pointers
 * without ownership and checked through handedIn() when they are fetched. One mutex guards the
 * call list, the interlock query and the two time points.
 */
#include "kit/TestUnit.h"

#include <stdexcept>
#include <utility>

#include "HandedIn.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "businesslogic/vtx/StringUtils.h"
#include "helper/Texts.h"
#include "unit/UnitTexts.h"
#include "unit/UnitTypes.h"

namespace businesslogic::vtx::test {

namespace {

template <typename T>
T& handedIn(T* object, char const* what)
{
    // The label passed as what tells which collaborator the check is about, next to the class
    // name.
    return detail::handedIn(object, "TestUnit", what);
}

template <typename E>
std::string nameOf(E value)
{
    return fixedText<E, 3>(value);
}

// Common text form for potentiometer calls addressed by bus and module. The operation comes first,
// so calls(prefix) can pick out one kind of call.
std::string addressCall(char const* operation, hw::BusModule const& address, unsigned value)
{
    return createStr(operation, "(", address, ", ", value, ")");
}

} // namespace

TestUnit::TestUnit(unsigned index) : UnitBase<IUnit>(index)
{
    // Asks at the time of the check, so an interlock state or query set later still counts. The
    // lambda captures this, so the unit must stay at its address.
    lgbIfInterlockFunctionsToFill().interlockOpenCheck = [this] { return isInterlockOpen(); };
    // A new unit is on, which is why the first Off() succeeds.
    m_signals.on = true;
}

void TestUnit::setBusiness(IBusiness& business)
{
    // Only the address is kept: the object must outlive its use by the unit, and a later call
    // replaces it. The setters below work the same way.
    m_business = &business;
}

void TestUnit::setHw(IUnitHw& hw)
{
    m_hw = &hw;
}

void TestUnit::setHwOld(HwOld& hwOld)
{
    m_hwOld = &hwOld;
}

void TestUnit::setPds(IPds& pds)
{
    m_pds = &pds;
}

void TestUnit::setBiasCurrCal(IUnitBiasCurrentCal& biasCurrCal)
{
    m_biasCurrCal = &biasCurrCal;
}

void TestUnit::setRfOperateOld(UnitRfOperateBase& rfOperateOld)
{
    m_rfOperateOld = &rfOperateOld;
}

void TestUnit::setRfOperate(IUnitRfOperate& rfOperate)
{
    m_rfOperate = &rfOperate;
}

void TestUnit::setSwPrtCfg(UnitSwPrtCfgBase& swPrtCfg)
{
    m_swPrtCfg = &swPrtCfg;
}

void TestUnit::setFans(Fans& fans)
{
    m_fans = &fans;
}

void TestUnit::setLimitsOld(ILimitsOld& limitsOld)
{
    m_limitsOld = &limitsOld;
}

void TestUnit::setLimitsChecker(ILimitsChecker& limitsChecker)
{
    m_limitsChecker = &limitsChecker;
}

void TestUnit::setLimits(Limits& limits)
{
    m_limits = &limits;
}

void TestUnit::setInterlockOpen(bool open)
{
    // Takes effect only while no query is set, because isInterlockOpen() prefers the query.
    m_interlockOpen = open;
}

void TestUnit::setInterlockQuery(std::function<bool()> query)
{
    std::lock_guard lock(m_mutex);
    // An empty function removes the query and brings the flag from setInterlockOpen() back into
    // use.
    m_interlockQuery = std::move(query);
}

void TestUnit::setHasFans(bool fan0, bool fan1)
{
    m_hasFan0 = fan0;
    m_hasFan1 = fan1;
}

void TestUnit::setNeedsDeviceMaster(bool needs)
{
    m_needsDeviceMaster = needs;
}

void TestUnit::setAbHighPower(bool highPower)
{
    // Can be set for any type, but IsTypeAbHighPower() hands it out only while the type is AB.
    m_abHighPower = highPower;
}

void TestUnit::setPotiAnswer(bool answer)
{
    // One answer shared by all the poti functions of this unit; they record their call whether it
    // is true or false.
    m_potiAnswer = answer;
}

void TestUnit::setProbeMv(double millivolts)
{
    // Forward and reflected probes both return this value, so a test tells them apart by the
    // recorded calls.
    m_probeMv = millivolts;
}

std::vector<std::string> TestUnit::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<std::string> TestUnit::calls(std::string const& prefix) const
{
    std::vector<std::string> matching;
    for (auto const& call : calls()) {
        // Searching backwards from position 0 can match only at the start. The prefix
        // "SetWarningFan" finds "SetWarningFan0()" and "SetWarningFan1()" but not
        // "ResetWarningFans()", and an empty prefix finds every call.
        if (call.rfind(prefix, 0) == 0) {
            matching.push_back(call);
        }
    }
    return matching;
}

void TestUnit::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

void TestUnit::_record(std::string call)
{
    // Callers must not hold m_mutex here. Functions that also need it for a time point take it
    // only after this call has returned.
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
}

HwOld const& TestUnit::GetHw() const
{
    return handedIn(m_hwOld, "HwOld");
}

HwOld& TestUnit::GetHw()
{
    return handedIn(m_hwOld, "HwOld");
}

IPds& TestUnit::pds()
{
    return handedIn(m_pds, "IPds");
}

IUnitBiasCurrentCal& TestUnit::BiasCurrCal()
{
    return handedIn(m_biasCurrCal, "IUnitBiasCurrentCal");
}

UnitRfOperateBase& TestUnit::RfOperateOld()
{
    return handedIn(m_rfOperateOld, "UnitRfOperateBase");
}

IUnitRfOperate& TestUnit::rfOperate()
{
    return handedIn(m_rfOperate, "IUnitRfOperate");
}

IUnit::TypeUnit TestUnit::GetType() const
{
    return m_type;
}

void TestUnit::ActivateMuteReady(bool ready)
{
    _record(createStr("ActivateMuteReady(", ready, ")"));
    m_muteReady = ready;
    // Every call with false renews the time point, even if the unit was not ready before; a call
    // with true leaves it as it is.
    if (!ready) {
        std::lock_guard lock(m_mutex);
        m_timePointOfLastUnMute = monotonicNow();
    }
}

double TestUnit::pdFwdProbeMvGet(hw::BusModule const& address)
{
    _record(createStr("pdFwdProbeMvGet(", address, ")"));
    return m_probeMv;
}

double TestUnit::pdRflProbeMvGet(hw::BusModule const& address)
{
    _record(createStr("pdRflProbeMvGet(", address, ")"));
    return m_probeMv;
}

bool TestUnit::potiCurrDrain(hw::BusModule const& address, unsigned value)
{
    _record(addressCall("potiCurrDrain", address, value));
    return m_potiAnswer;
}

bool TestUnit::potiFwdOffset(hw::BusModule const& address, unsigned value)
{
    _record(addressCall("potiFwdOffset", address, value));
    return m_potiAnswer;
}

bool TestUnit::potiPs(unsigned bus, unsigned value)
{
    // Addressed by a bus number without a module, so the text is built here and not by
    // addressCall().
    _record(createStr("potiPs(", bus, ", ", value, ")"));
    return m_potiAnswer;
}

bool TestUnit::potiRflOffset(hw::BusModule const& address, unsigned value)
{
    _record(addressCall("potiRflOffset", address, value));
    return m_potiAnswer;
}

bool TestUnit::potiThrCntrl(hw::BusModule const& address, unsigned value)
{
    _record(addressCall("potiThrCntrl", address, value));
    return m_potiAnswer;
}

bool TestUnit::potiVoltPreDrv(hw::BusModule const& address, unsigned value)
{
    _record(addressCall("potiVoltPreDrv", address, value));
    return m_potiAnswer;
}

UnitSwPrtCfgBase& TestUnit::SwPrtCfg()
{
    return handedIn(m_swPrtCfg, "UnitSwPrtCfgBase");
}

IUnitHw& TestUnit::hw()
{
    return handedIn(m_hw, "IUnitHw");
}

void TestUnit::InitType(TypeUnit type)
{
    _record("InitType(" + nameOf(type) + ")");
    // The type questions below follow this value, so their answers change with it at once.
    m_type = type;
}

void TestUnit::InitLocal(LocalRemote local)
{
    _record("InitLocal(" + LocalRemoteStr(local) + ")");
    m_signals.local = local;
}

bool TestUnit::NeedsDeviceMaster() const
{
    return m_needsDeviceMaster;
}

void TestUnit::Init()
{
    _record("Init()");
}

void TestUnit::start()
{
    _record("start()");
}

std::string TestUnit::DefaultNameOfType() const
{
    return Twenty3Hyphens();
}

std::string TestUnit::NameOfType(std::string const& name) const
{
    return name;
}

void TestUnit::SetLocal(LocalRemote local)
{
    _record("SetLocal(" + LocalRemoteStr(local) + ")");
    m_signals.local = local;
}

std::string TestUnit::ExecutePreAmpDetBiasCal(tarvel::vop::vtx::structs::BusModule const& address)
{
    _record(createStr("ExecutePreAmpDetBiasCal(", address.bus, ".", address.module, ")"));
    // The result is an empty string for every address.
    return {};
}

bool TestUnit::SetAmpCurrOpA(tarvel::vop::vtx::structs::AmpBiasCurrent const& current)
{
    _record(createStr("SetAmpCurrOpA(", current.amp.bus, ".", current.amp.module, ", ", current.currentIndex, ", ",
                      current.milliAmpere, ")"));
    // Accepts any current; the values are neither checked nor stored, only recorded.
    return true;
}

bool TestUnit::Off()
{
    _record("Off()");
    // Succeeds only on the change from on to off. A second call is recorded as well but returns
    // false.
    if (!m_signals.on.value()) {
        return false;
    }
    m_signals.on = false;
    return true;
}

bool TestUnit::InitAndCheckInterlock() const
{
    // The same check as CheckInterlock(), without a step of its own before it.
    return CheckInterlock();
}

bool TestUnit::CheckInterlock() const
{
    // True means the interlock is closed.
    return !isInterlockOpen();
}

bool TestUnit::isInterlockOpen() const
{
    // The query is copied under the lock and called after its release, so it may use functions of
    // this unit that lock the mutex.
    std::function<bool()> query;
    {
        std::lock_guard lock(m_mutex);
        query = m_interlockQuery;
    }
    return query ? query() : m_interlockOpen.load();
}

std::string TestUnit::InterlocksStr() const
{
    // An interlock that has not been reported yet is shown as closed. The text uses the two
    // reported signals and is independent of the flag and the query behind isInterlockOpen().
    return createStr("interlock1 ", openClosedStr(m_signals.interlock1Open.value().value_or(false)), ", interlock2 ",
                     openClosedStr(m_signals.interlock2Open.value().value_or(false)));
}

void TestUnit::RfOperateState(StateRfOperate state)
{
    _record("RfOperateState(" + nameOf(state) + ")");
    // The time point is renewed before the signal changes, so whoever sees off in the signal finds
    // the matching time. The lock ends before the assignment, which leaves the mutex free for code
    // that reacts to it.
    if (state == StateRfOperate::off) {
        std::lock_guard lock(m_mutex);
        m_timePointOfLastRfOff = monotonicNow();
    }
    m_signals.rfOperate = state;
}

bool TestUnit::RfOperateIsOn() const
{
    return RfOperateState() == StateRfOperate::on;
}

bool TestUnit::RfOperateIsOff() const
{
    return RfOperateState() == StateRfOperate::off;
}

bool TestUnit::RfOperateIsOnOrOff() const
{
    // False for a state that is neither on nor off.
    return RfOperateIsOn() || RfOperateIsOff();
}

IUnit::Tristate TestUnit::GetState() const
{
    return m_signals.state.value();
}

void TestUnit::setErrorState()
{
    _record("setErrorState()");
    // Marks the fault as the unit's own, just as SetError() does; the two differ only in the
    // recorded name.
    m_signals.errorCausedByOwnUnit = true;
    m_signals.state = Tristate::fault;
}

void TestUnit::setErrorLine()
{
    // Only recorded: neither the state nor the own-unit mark changes.
    _record("setErrorLine()");
}

void TestUnit::SetError()
{
    _record("SetError()");
    m_signals.errorCausedByOwnUnit = true;
    m_signals.state = Tristate::fault;
}

bool TestUnit::ErrorCausedByOwnUnit() const
{
    return m_signals.errorCausedByOwnUnit.value();
}

void TestUnit::SetStateError()
{
    _record("SetStateError()");
    // Leaves errorCausedByOwnUnit untouched, so a fault set this way alone is not attributed to
    // this unit.
    m_signals.state = Tristate::fault;
}

void TestUnit::SetStateWarning()
{
    _record("SetStateWarning()");
    // Raises okay to warning only, so a fault is never weakened to a warning here.
    if (GetState() == Tristate::okay) {
        m_signals.state = Tristate::warning;
    }
}

void TestUnit::_stateNoError()
{
    // A pending fan warning keeps the state at warning. With fan 0 warned, ResetError() leads from
    // fault to warning; after ResetWarningFans(), UpdateWarning() leads on to okay. Nothing is
    // recorded here, so the calling function leaves a single entry.
    m_signals.state = IsWarningFans() ? Tristate::warning : Tristate::okay;
}

void TestUnit::SetStateNoError()
{
    _record("SetStateNoError()");
    _stateNoError();
}

void TestUnit::ResetError()
{
    _record("ResetError()");
    _stateNoError();
    // This is what sets it apart from SetStateNoError(), which keeps the own-unit mark.
    m_signals.errorCausedByOwnUnit = false;
}

void TestUnit::UpdateWarning()
{
    _record("UpdateWarning()");
    // A fault stays until it is reset explicitly. Otherwise the state is worked out anew from the
    // fans, so a warning from SetStateWarning() disappears if no fan is warned.
    if (GetState() != Tristate::fault) {
        _stateNoError();
    }
}

bool TestUnit::IsWarningFans() const
{
    return m_warningFan0 || m_warningFan1;
}

bool TestUnit::IsWarningFan0() const
{
    return m_warningFan0;
}

void TestUnit::SetWarningFan0()
{
    _record("SetWarningFan0()");
    // Only the flag changes. The state follows when UpdateWarning(), SetStateNoError() or
    // ResetError() is called.
    m_warningFan0 = true;
}

void TestUnit::SetWarningFan1()
{
    _record("SetWarningFan1()");
    m_warningFan1 = true;
}

void TestUnit::ResetWarningFans()
{
    _record("ResetWarningFans()");
    // The state can remain at warning after this until it is worked out again.
    m_warningFan0 = false;
    m_warningFan1 = false;
}

bool TestUnit::HasFan0() const
{
    return m_hasFan0;
}

bool TestUnit::HasFan1() const
{
    return m_hasFan1;
}

std::string TestUnit::TypeStrQuoted() const
{
    return UnitTypes::quoted(GetType());
}

std::string TestUnit::IdTypeStr() const
{
    return UnitTypes::idTypeStr(UnitOfDevice(), GetType());
}

bool TestUnit::IsTypeValid() const
{
    return UnitTypes::isValid(GetType());
}

bool TestUnit::IsTypeCDE() const
{
    return UnitTypes::isCDE(GetType());
}

bool TestUnit::IsTypeDE() const
{
    return UnitTypes::isDE(GetType());
}

bool TestUnit::IsTypeCDEOrDE() const
{
    return UnitTypes::isCDEOrDE(GetType());
}

bool TestUnit::IsTypeAB() const
{
    return UnitTypes::isAB(GetType());
}

bool TestUnit::IsTypeFOrFG() const
{
    return UnitTypes::isFOrFG(GetType());
}

bool TestUnit::IsTypeAbHighPower() const
{
    // Asking a unit of another type throws, whatever setAbHighPower() has stored, so the type has
    // to be set first.
    if (!IsTypeAB()) {
        throw std::out_of_range(IdStr() + "::IsTypeAbHighPower not AB");
    }
    return m_abHighPower;
}

IUnit::StateRfOperate TestUnit::RfOperateState() const
{
    return m_signals.rfOperate.value();
}

IUnit::TimePoint TestUnit::TimePointOfLastRfOff() const
{
    // RfOperateState() writes the time point under the same mutex, possibly from another thread.
    std::lock_guard lock(m_mutex);
    return m_timePointOfLastRfOff;
}

unsigned TestUnit::UnitOfDevice() const
{
    return Index();
}

IUnit::LocalRemote TestUnit::GetLocal() const
{
    return m_signals.local.value();
}

IUnit::TimePoint TestUnit::TimePointOfLastUnMute() const
{
    std::lock_guard lock(m_mutex);
    return m_timePointOfLastUnMute;
}

IBusiness& TestUnit::Ifs() const
{
    return handedIn(m_business, "IBusiness");
}

bool TestUnit::MuteReady() const
{
    return m_muteReady;
}

UnitSignals const& TestUnit::signals() const
{
    return m_signals;
}

Fans& TestUnit::fans()
{
    return handedIn(m_fans, "Fans");
}

ILimitsOld& TestUnit::limitsOld() const
{
    return handedIn(m_limitsOld, "ILimitsOld");
}

ILimitsChecker& TestUnit::limitsChecker()
{
    return handedIn(m_limitsChecker, "ILimitsChecker");
}

Limits const& TestUnit::limits() const
{
    return handedIn(m_limits, "Limits");
}

Limits& TestUnit::limits()
{
    return handedIn(m_limits, "Limits");
}

void TestUnit::interlock1Open(bool open)
{
    _record(createStr("interlock1Open(", open, ")"));
    // Wrapped in an optional, so false means reported as closed and differs from not reported at
    // all. It does not influence CheckInterlock().
    m_signals.interlock1Open = std::optional<bool>(open);
}

void TestUnit::interlock2Open(bool open)
{
    _record(createStr("interlock2Open(", open, ")"));
    m_signals.interlock2Open = std::optional<bool>(open);
}

void TestUnit::Periodic()
{
    _record("Periodic()");
}

} // namespace businesslogic::vtx::test
