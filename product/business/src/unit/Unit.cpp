/*
 * Builds the local unit out of its hardware, limits, fans, RF sequences and calibration, and
 * publishes its operating, error and warning states as signals. The constructor wires the parts,
 * Init fills the callbacks and publishes the start states, and InitType picks the calibration and
 * fan manager that fit the type; Periodic then drives that manager. The calibration reports back
 * through RfOperateState and the shared callbacks, so its effects end in the same signals as the
 * unit's own. The service operations look up an amplifier, detector or output and answer false,
 * 0.0 or a text when they fail.
 */
#include "unit/Unit.h"

#include <stdexcept>
#include <string_view>
#include <utility>

#include "BusinessLog.h"
#include "IBusiness.h"
#include "ISystemUnitSettings.h"
#include "TarvelVop/detail/Enumeration.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "businesslogic/vtx/StringUtils.h"
#include "businesslogic/vtx/hw/IHardware.h"
#include "businesslogic/vtx/hw/acb/IAcb.h"
#include "config/ConfigUnit.h"
#include "config/ProductTypes.h"
#include "helper/Texts.h"
#include "rfOperate/RfOperate.h"
#include "rfOperate/RfOperateAmps.h"
#include "rfOperate/RfOperatePabs.h"
#include "rfOperate/RfOperatePds.h"
#include "unit/IUnitBiasCurrentCal.h"
#include "unit/IUnitRfOperate.h"
#include "unit/UnitBiasCurrentCalFactory.h"
#include "unit/UnitRfOperate.h"
#include "unit/UnitRfOperateOld.h"
#include "unit/UnitStates.h"
#include "unit/UnitTexts.h"
#include "unit/UnitTypes.h"
#include "unit/fans/Fans.h"
#include "unit/fans/FansManagerOld.h"
#include "unit/fans/FansManagerWrapped.h"
#include "unit/fans/IFansManager.h"
#include "lgb/code/Codes.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/AmpsOperations.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/IAcbIn.h"
#include "unit/hw/IAcbOut.h"
#include "unit/hw/UnitHw.h"
#include "unit/hw/acb/IAcb.h"
#include "unit/hw/old/AmpOld.h"
#include "unit/hw/pds/IPd.h"
#include "unit/hw/pds/IPds.h"
#include "unit/limits/Limits.h"
#include "unit/limits/LimitsChecker.h"
#include "unit/limits/old/LimitsOld.h"
#include "unit/limits/old/TemporaryLimitsAdapter.h"
#include "unit/switchPort/UnitSwPrtCfg.h"

namespace businesslogic::vtx {

namespace {

using tarvel::vop::common::Tristate;
using tarvel::vop::vtx::enums::LocalRemote;
using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::enums::TypeUnit;

// With 20 ms between two looks and a limit of 5 s, InitAndCheckInterlock looks about 250 times
// before it gives up.
constexpr std::chrono::milliseconds kInterlockPoll{20};
constexpr std::chrono::seconds kInterlockWait{5};
/// The highest percent of the bias maxima a request may ask for.
constexpr unsigned kBiasPercentMax = 100;
/// The highest operating-point current a request may set (mA).
constexpr unsigned kAmpCurrentMax = 19999;
// NameOfType brings the text of a type to exactly this length.
constexpr std::size_t kNameOfTypeLength = 23;

// A value without a text gives an empty string, not an error.
template <typename E>
std::string enumStr(E value)
{
    return std::string(tarvel::vop::detail::enumText(value).value_or(std::string_view{}));
}

// Turns the address of a request into the key that the amplifier lookup takes.
hw::BusModule toHw(tarvel::vop::vtx::structs::BusModule const& address)
{
    return {static_cast<unsigned>(address.bus), static_cast<unsigned>(address.module)};
}

// Bus 1, module 2 reads as 1.2.
std::string addressStr(hw::BusModule const& address)
{
    return createStr(address.bus, ".", address.module);
}

// Null for a type without a row in the product table; each caller chooses its own answer for that
// case.
product::UnitTypeRow const* rowOf(TypeUnit type)
{
    return product::unitType(type);
}

/// The new generation's RF steps over the unit's own hardware: the
/// sequence over its detector, PAB and amplifier steps.
std::unique_ptr<IUnitRfOperate> makeRfOperate(IUnit& unit, IUnitHw& unitHw, ISystemUnitSettings const& settings)
{
    UnitRfOperate::Parts parts;
    parts.pds = std::make_unique<RfOperatePds>(unitHw.pds());
    parts.pabs = std::make_unique<RfOperatePabs>(unitHw.pabs());
    parts.amps = std::make_unique<RfOperateAmps>(unitHw.amps(), unit.lgbIfInterlockFunctions());
    // The sequence is built on the three objects themselves, not on the pointers. Moving the
    // pointers into UnitRfOperate afterwards leaves the objects where they are, so what the
    // sequence refers to stays valid.
    parts.sequence = std::make_unique<RfOperate>(unitHw.acb(), *parts.pds, *parts.pabs, *parts.amps);
    return std::make_unique<UnitRfOperate>(unit, settings, std::move(parts));
}

} // namespace

// A hardware object passed in is used as it is; without one the unit builds its own from the
// factory. Members are initialised in the order the class declares them, whatever the order here,
// so the declaration must keep the hardware ahead of the parts built on it, and the RF operate
// object ahead of the calibration.
Unit::Unit(IBusiness& business, ISystemUnitSettings& settings, DeviceIndexFunction deviceIndex,
           hw::HardwareFactory const& factory, std::unique_ptr<IUnitHw> unitHw)
    : UnitBase<IUnit>(0),
      m_business(business),
      m_settings(settings),
      m_unitHw(unitHw ? std::move(unitHw)
                      : std::make_unique<UnitHw>(business, lgbIfInterlockFunctions(), factory)),
      m_limits(std::make_unique<Limits>(m_unitHw->hwDriver().acb().tp())),
      m_limitsOld(std::make_unique<LimitsOld>()),
      m_limitsAdapter(std::make_unique<TemporaryLimitsAdapter>(*m_limits, *m_limitsOld)),
      m_limitsChecker(std::make_unique<LimitsChecker>(*m_unitHw)),
      m_fans(std::make_unique<Fans>(*this, *m_unitHw, *m_limitsOld, m_settings)),
      m_rfOperateOld(std::make_unique<UnitRfOperateOld>(*this)),
      m_rfOperate(makeRfOperate(*this, *m_unitHw, m_settings)),
      m_biasCurrCal(UnitBiasCurrentCalFactory().create(*m_rfOperate, m_unitHw->amps(), m_callbacks)),
      m_unitStates(std::make_unique<UnitStates>(IdStr(), States())),
      m_type(TypeUnit::undefined)
{
    // The sleep function captures the business object rather than the unit, so it does not reach
    // through the unit's members.
    IBusiness& sleeper = m_business;
    m_swPrtCfg = std::make_unique<UnitSwPrtCfg>(
        Name(), UnitOfDevice(), std::move(deviceIndex), m_unitHw->switchPorts(),
        [&sleeper](std::chrono::milliseconds duration) { sleeper.Sleep(duration, false); });
    // Only now that every part exists: observers of "on" may reach them.
    m_signals.on = true;
    // The base hands this function out by reference. Filled here, a call through it ends in this
    // unit's AmpsBiasCurr; it captures the unit and must not be called after the unit is gone.
    SetAmpsBiasCurr() = [this](tarvel::vop::vtx::structs::AmpsPercent value) { return AmpsBiasCurr(value); };
    // The RF-operate states the calibration moves through become the unit's own state. The
    // connection is kept so that it can be cut before the calibration is replaced or destroyed.
    m_biasCurrCalStates = m_biasCurrCal->operateState().connect(
        [this](StateRfOperate const& state) { this->RfOperateState(state); });
}

Unit::~Unit()
{
    // Reverse order of construction; the members do the rest.
    m_swPrtCfg.reset();
    {
        // Periodic may be in the middle of a round; taking the mutex waits for its end before the
        // manager goes.
        std::lock_guard lock(m_fansManagerMutex);
        m_fansManager.reset();
    }
    m_unitStates.reset();
    // Cut first, so that no state from the calibration reaches a unit that is being taken apart.
    m_biasCurrCalStates.disconnect();
    m_biasCurrCal.reset();
    m_rfOperate.reset();
    m_rfOperateOld.reset();
    m_fans.reset();
    m_limitsChecker.reset();
    m_limitsAdapter.reset();
    m_limitsOld.reset();
    m_limits.reset();
    // The limits, fans, RF steps, calibration and switch ports were all built on the hardware, so
    // it goes last.
    m_unitHw.reset();
}

// --- parts --------------------------------------------------------------

HwOld const& Unit::GetHw() const
{
    return m_unitHw->hwOld();
}

HwOld& Unit::GetHw()
{
    return m_unitHw->hwOld();
}

IPds& Unit::pds()
{
    return m_unitHw->pds();
}

// Ask again after InitType: for CDE and DE types it puts another object in place.
IUnitBiasCurrentCal& Unit::BiasCurrCal()
{
    return *m_biasCurrCal;
}

UnitRfOperateBase& Unit::RfOperateOld()
{
    return *m_rfOperateOld;
}

UnitRfOperateBase& Unit::GetRfOperateOld()
{
    return *m_rfOperateOld;
}

IUnitRfOperate& Unit::rfOperate()
{
    return *m_rfOperate;
}

UnitSwPrtCfgBase& Unit::SwPrtCfg()
{
    return *m_swPrtCfg;
}

IUnitHw& Unit::hw()
{
    return *m_unitHw;
}

IBusiness& Unit::Ifs() const
{
    return m_business;
}

UnitSignals const& Unit::signals() const
{
    return m_signals;
}

Fans& Unit::fans()
{
    return *m_fans;
}

ILimitsOld& Unit::limitsOld() const
{
    return *m_limitsOld;
}

ILimitsChecker& Unit::limitsChecker()
{
    return *m_limitsChecker;
}

Limits const& Unit::limits() const
{
    return *m_limits;
}

Limits& Unit::limits()
{
    return *m_limits;
}

// --- life cycle ---------------------------------------------------------

void Unit::Init()
{
    // Assigns the value it already has, so a unit that was switched off before stays off.
    m_signals.on = m_signals.on.value();

    IAcbIn& acbIn = hw().acb().in();
    // The query reads the ACB input anew at each call, so the hardware objects see the present
    // interlock and not the last reported one.
    lgbIfInterlockFunctionsToFill().interlockOpenCheck = [&acbIn] { return acbIn.InterlockOpen(); };
    // The constructor already gave m_callbacks to the calibration, but the functions in it are set
    // only here; calibration phases therefore belong after Init.
    m_callbacks.logbookWrite = lgbIfInterlockFunctions().entryWriter;
    m_callbacks.errorState = [this] { setErrorState(); };
    IAcbOut& acbOut = hw().acbOut();
    // True sets the inhibit and false lifts it, the same sense in which RfInhibitGuard calls its
    // function.
    m_callbacks.rfInhibit = [&acbOut](bool inhibit) { acbOut.rfInhibit(inhibit); };

    m_unitStates->Init();
    // Publishes the state already held. Since nothing changes, neither the old limits nor the time
    // of the last RF off is touched.
    RfOperateState(RfOperateState());
    ResetError();

    // A lockout does not survive Init: localLockout becomes remote, while another value is
    // assigned again as it is.
    if (GetLocal() == LocalRemote::localLockout) {
        KX_BL_LOG(info, "Init " << IdStr() << " reset from localLockout to remote");
        Local(LocalRemote::remote);
    } else {
        Local(GetLocal());
    }

    for (auto const& [address, amp] : GetHw().GetAmps().Get()) {
        amp->Init(*this);
    }
    // The list is made from what the amplifiers report, so it follows their Init.
    UpdateAmpCurrOpA();
}

// Settles what depends on the type. The type is stored first because the choice of the fan manager
// and the log texts read it back through GetType. A type outside CDE and DE leaves the present
// calibration in place.
void Unit::InitType(TypeUnit type)
{
    m_type = type;
    m_limits->init(type);
    if (UnitTypes::isCDEOrDE(type)) {
        // The new calibration's states stop reaching the unit before it
        // goes; the old one sets them itself.
        m_biasCurrCalStates.disconnect();
        m_biasCurrCal = UnitBiasCurrentCalFactory().createOld(*this, m_callbacks);
        KX_BL_LOG(info, "InitType " << IdStr() << " use old bias current calibration impl");
    }
    FansManagerCreate_();
    KX_BL_LOG(info, "InitType " << IdStr() << " " << TypeStrQuoted());
}

// Skips the transition rule of SetLocal, so a start value is taken whatever the unit held before.
void Unit::InitLocal(LocalRemote local)
{
    Local(local);
}

void Unit::start()
{
    ConfigUnit(*this).check();
}

// The mutex is held for the whole round, so a manager cannot be replaced while it works. Until
// InitType has installed one, a call does nothing.
void Unit::Periodic()
{
    std::lock_guard lock(m_fansManagerMutex);
    if (m_fansManager) {
        m_fansManager->manage();
    }
}

// True tells the caller that this call switched the unit off; a call on a unit already off answers
// false and signals nothing.
bool Unit::Off()
{
    if (!m_signals.on.value()) {
        return false;
    }
    KX_BL_LOG(info, "Off " << IdStr());
    m_signals.on = false;
    return true;
}

// F and FG units get a manager that works on the ACB, amplifiers and PABs directly; the other
// types get the one that works through m_fans.
void Unit::FansManagerCreate_()
{
    if (UnitTypes::isFOrFG(GetType())) {
        FansManagerWrappedCreate_();
        return;
    }
    _installFansManager(std::make_unique<FansManagerOld>(*m_fans));
}

void Unit::FansManagerWrappedCreate_()
{
    IUnitHw& unitHw = hw();
    _installFansManager(std::make_unique<FansManagerWrapped>(*this, unitHw.acbIn(), unitHw.acbOut(), unitHw.amps(),
                                                             unitHw.pabs(), m_settings));
}

void Unit::_installFansManager(std::unique_ptr<IFansManager> manager)
{
    // Declared outside the locked block so that the old manager is destroyed after the mutex is
    // released; Periodic then waits for the exchange of a pointer and not for a destructor.
    std::unique_ptr<IFansManager> previous;
    {
        std::lock_guard lock(m_fansManagerMutex);
        previous = std::exchange(m_fansManager, std::move(manager));
    }
    // The previous one is no longer reachable and not in use: Periodic
    // held the mutex while it managed.
    previous.reset();
    KX_BL_LOG(info, IdStr() << " FansManagerCreate_ DONE");
}

// --- interlocks ---------------------------------------------------------

void Unit::interlockOpen(bool open)
{
    KX_BL_LOG(info, "interlockOpen " << IdStr() << " " << open);
    UnitBase<IUnit>::interlockOpen(open);
}

// Writes a service entry for each report, also when the value is the same as before. The entry is
// added before the signal is assigned, so observers of the signal run after it.
void Unit::interlock1Open(bool open)
{
    AddLogbookEntryService(lgb::code::IService(), Interlock1Str(open));
    m_signals.interlock1Open = std::optional<bool>(open);
}

void Unit::interlock2Open(bool open)
{
    AddLogbookEntryService(lgb::code::IService(), Interlock2Str(open));
    m_signals.interlock2Open = std::optional<bool>(open);
}

std::string Unit::Interlock1Str(bool open) const
{
    return "interlock1 " + openClosedStr(open) + " " + m_settings.ModeInterlock1Str();
}

std::string Unit::Interlock2Str(bool open) const
{
    return "interlock2 " + openClosedStr(open) + " " + m_settings.ModeInterlock2Str();
}

// Reads both inputs from the hardware instead of the signals, so the text does not depend on a
// report having arrived.
std::string Unit::InterlocksStr() const
{
    IAcbIn const& acbIn = m_unitHw->acbIn();
    return Interlock1Str(acbIn.Interlock1Open()) + ", " + Interlock2Str(acbIn.Interlock2Open());
}

// The present input, whereas isInterlockOpenVal gives the last reported value and is empty before
// the first report.
bool Unit::isInterlockOpen() const
{
    return m_unitHw->acbIn().InterlockOpen();
}

// True means closed, the opposite sense of isInterlockOpen.
bool Unit::CheckInterlock() const
{
    if (isInterlockOpen()) {
        KX_BL_LOG(error, "CheckInterlock open");
        return false;
    }
    KX_BL_LOG(info, "CheckInterlock closed");
    return true;
}

// Blocks the caller until the ACB knows its interlocks, for about 5 s at the longest, and then
// answers like CheckInterlock. False can mean an open interlock or inputs that never became ready;
// the log line tells which.
bool Unit::InitAndCheckInterlock() const
{
    IAcbIn const& acbIn = m_unitHw->acbIn();
    auto const start = monotonicNow();
    while (!acbIn.InterlocksInitialized()) {
        // Tested after the look at the inputs and before the sleep: inputs that are ready cost no
        // wait, and the last sleep can carry the total past the limit by about one poll, for
        // example to 5.01 s.
        if (monotonicNow() - start >= kInterlockWait) {
            KX_BL_LOG(error, "InitAndCheckInterlock not initialized");
            return false;
        }
        KX_BL_LOG(debug, "src/unit/Unit:InitAndCheckInterlock not initialized");
        m_business.Sleep(kInterlockPoll, false);
    }
    return CheckInterlock();
}

// --- states -------------------------------------------------------------

void Unit::RfOperateState(StateRfOperate state)
{
    StateRfOperate const current = RfOperateState();
    // The side effects belong to real transitions. Assigning off to a unit that is off keeps the
    // older time point, so the time since RF went off is not restarted.
    if (state != current) {
        KX_BL_LOG(info, "RfOperateState " << IdStr() << " from " << enumStr(current) << " to " << enumStr(state));
        switch (state) {
        case StateRfOperate::onInProgress: limitsOld().ResetInterlock(); break;
        case StateRfOperate::on: limitsOld().ChangedToRfOn(); break;
        case StateRfOperate::off: m_timePointOfLastRfOff = monotonicNow(); break;
        default: break;
        }
    }
    // Assigned last, so that observers of the new state find the limits and the time point already
    // updated. A repeated state is assigned too, without a log line.
    m_signals.rfOperate = state;
}

StateRfOperate Unit::RfOperateState() const
{
    return m_signals.rfOperate.value();
}

bool Unit::RfOperateIsOn() const
{
    return RfOperateState() == StateRfOperate::on;
}

bool Unit::RfOperateIsOff() const
{
    return RfOperateState() == StateRfOperate::off;
}

// False in the states between, such as onInProgress.
bool Unit::RfOperateIsOnOrOff() const
{
    return RfOperateIsOn() || RfOperateIsOff();
}

Tristate Unit::GetState() const
{
    return m_signals.state.value();
}

bool Unit::IsError() const
{
    return GetState() == Tristate::fault;
}

bool Unit::IsOk() const
{
    return GetState() == Tristate::okay;
}

// Writes the state to both places that show it, the shared States and the unit's own signal.
// Changes must come through here, or the two would disagree. Only the log line depends on a real
// change.
void Unit::SetState(Tristate state)
{
    Tristate const current = GetState();
    if (state != current) {
        KX_BL_LOG(info, "SetState " << IdStr() << " " << changedFromTo(StateStr(current), StateStr(state)));
    }
    States().sumState = std::optional<Tristate>(state);
    m_signals.state = state;
}

void Unit::SetStateError()
{
    SetState(Tristate::fault);
}

// Moves the unit from okay only: a fault must not be weakened to a warning.
void Unit::SetStateWarning()
{
    if (GetState() == Tristate::okay) {
        SetState(Tristate::warning);
    }
}

// Ends a fault, which UpdateWarning does not. With a fan warning pending the unit goes from fault
// to warning, otherwise to okay.
void Unit::SetStateNoError()
{
    SetState(IsWarningFans() ? Tristate::warning : Tristate::okay);
}

// Derives okay or warning from the fan flags after one of them changed. Under a fault the flags
// still change but the state stays; they take effect when SetStateNoError ends the fault.
void Unit::UpdateWarning()
{
    if (GetState() == Tristate::fault) {
        return;
    }
    SetState(IsWarningFans() ? Tristate::warning : Tristate::okay);
}

bool Unit::ErrorCausedByOwnUnit() const
{
    return m_signals.errorCausedByOwnUnit.value();
}

void Unit::_ErrorCausedByOwnUnit(bool caused)
{
    if (caused != ErrorCausedByOwnUnit()) {
        KX_BL_LOG(info, "ErrorCausedByOwnUnit " << IdStr() << " " << caused);
    }
    m_signals.errorCausedByOwnUnit = caused;
}

// The cause goes first, so that observers of the fault can already see that this unit caused it.
void Unit::setErrorState()
{
    _ErrorCausedByOwnUnit(true);
    SetStateError();
}

// Drives the hardware outputs alone; the state and its signals stay as they are.
void Unit::setErrorLine()
{
    IAcbOut& out = hw().acb().out();
    out.SetSystemError();
    out.Alarms(true);
}

// State and hardware outputs together. The errorState callback set in Init uses setErrorState
// alone and so leaves the outputs untouched.
void Unit::SetError()
{
    setErrorState();
    setErrorLine();
}

// Takes back the state, the cause and the alarm output. Pending fan warnings remain;
// ResetWarningFans clears those.
void Unit::ResetError()
{
    SetStateNoError();
    _ErrorCausedByOwnUnit(false);
    hw().acb().out().Alarms(false);
}

bool Unit::IsWarningFans() const
{
    return m_warningFan0 || m_warningFan1;
}

// Answers from the flags and not from the state, so a warning hidden behind a fault still counts.
bool Unit::IsWarningPending() const
{
    return IsWarningFans();
}

bool Unit::IsWarningFan0() const
{
    return m_warningFan0;
}

// The flag must be set before UpdateWarning, which derives the state from it.
void Unit::SetWarningFan0()
{
    KX_BL_LOG(info, "SetWarningFan0 " << IdStr());
    m_warningFan0 = true;
    UpdateWarning();
}

void Unit::SetWarningFan1()
{
    KX_BL_LOG(info, "SetWarningFan1 " << IdStr());
    m_warningFan1 = true;
    UpdateWarning();
}

// Both flags are cleared before the state is derived, so the unit goes to okay in one step; a
// fault stays.
void Unit::ResetWarningFans()
{
    if (IsWarningFans()) {
        KX_BL_LOG(info, "ResetWarningFans " << IdStr());
    }
    m_warningFan0 = false;
    m_warningFan1 = false;
    UpdateWarning();
}

void Unit::ResetWarnings()
{
    ResetWarningFans();
}

// --- local/remote, mute ready -------------------------------------------

LocalRemote Unit::GetLocal() const
{
    return m_signals.local.value();
}

// Assigns without looking at the old value; SetLocal adds the rule for transitions.
void Unit::Local(LocalRemote local)
{
    KX_BL_LOG(debug, "src/unit/Unit:Local " << IdStr() << " " << LocalRemoteStr(local));
    m_signals.local = local;
}

void Unit::SetLocal(LocalRemote local)
{
    LocalRemote const current = GetLocal();
    std::string const text = IdStr() + " from " + LocalRemoteStr(current) + " to " + LocalRemoteStr(local);
    if (local == current) {
        KX_BL_LOG(info, "SetLocal " << text);
        return;
    }
    // One end of a change must be remote. From localLockout straight to another local value is
    // refused and the signal stays; going to remote first and then to that value works.
    if (current != LocalRemote::remote && local != LocalRemote::remote) {
        KX_BL_LOG(error, "SetLocal " << text << " not allowed");
        return;
    }
    KX_BL_LOG(info, "SetLocal " << text);
    Local(local);
}

bool Unit::MuteReady() const
{
    return m_muteReady;
}

IUnit::TimePoint Unit::TimePointOfLastUnMute() const
{
    return m_timePointOfLastUnMute;
}

IUnit::TimePoint Unit::TimePointOfLastRfOff() const
{
    return m_timePointOfLastRfOff;
}

// Keeps the flag and the time of the last unmute, and moves the hardware only while RF is on.
void Unit::ActivateMuteReady(bool ready)
{
    // The exchange tests and sets in one step, so of several threads calling with the same new
    // value one alone goes on to the hardware.
    if (m_muteReady.exchange(ready) == ready) {
        return;
    }
    KX_BL_LOG(info, "ActivateMuteReady unit " << ready);
    if (!ready) {
        // Taken before the test for RF on, so an unmute with RF off is recorded as well.
        m_timePointOfLastUnMute = monotonicNow();
    }
    if (!RfOperateIsOn()) {
        return;
    }
    IAcb& acb = hw().acb();
    // Both branches take the same three steps, in opposite order. Going ready sets the gate
    // potentiometers before the inhibit is lifted; leaving sets the inhibit again before they are
    // changed. A new order would move them while this method has the inhibit lifted.
    if (ready) {
        _setGatePotis();
        hw().acbOut().rfInhibit(false);
        acb.out().CntrMuteModuleport(true);
    } else {
        acb.out().CntrMuteModuleport(false);
        hw().acbOut().rfInhibit(true);
        _setGatePotis();
    }
}

void Unit::_setGatePotis()
{
    // The operations are given this unit, whose MuteReady already answers the new value. A task
    // that answers false gives one E208 entry with its parameter; the remaining tasks still run,
    // and the unit's state is not changed from here.
    for (auto const& [task, parameter] :
         AmpsOperations(*this).GetFuncsPotiGate(m_rfOperateOld->MainAmpsConfig())) {
        if (!task()) {
            AddLogbookEntry(lgb::code::E208(), parameter);
        }
    }
}

// --- type ---------------------------------------------------------------

IUnitBase::TypeUnit Unit::GetType() const
{
    return m_type;
}

// Extensions answer false, and so does an undefined type or one without a table row; the remaining
// roles answer true.
bool Unit::NeedsDeviceMaster() const
{
    product::UnitTypeRow const* row = rowOf(GetType());
    if (!row || row->type == TypeUnit::undefined) {
        return false;
    }
    return row->role != product::DeviceRole::firstExtension && row->role != product::DeviceRole::secondExtension;
}

// A type without a table row counts as having fan 0, while HasFan1 answers false for it.
bool Unit::HasFan0() const
{
    product::UnitTypeRow const* row = rowOf(GetType());
    if (!row) {
        return true;
    }
    if (row->role == product::DeviceRole::secondExtension) {
        return false;
    }
    // The smallest F and FG units (one main amplifier) have no fan 0.
    bool const fg = row->family == product::Family::F || row->family == product::Family::FG;
    // An FG unit with one main amplifier answers false, one with two answers true; a single
    // amplifier in another family does not matter.
    return !(fg && row->mainAmps == 1);
}

bool Unit::HasFan1() const
{
    product::UnitTypeRow const* row = rowOf(GetType());
    if (!row) {
        return false;
    }
    switch (row->family) {
    // These families have fan 1 whatever their size, including the units with one main amplifier
    // that lack fan 0.
    case product::Family::F:
    case product::Family::FG: return true;
    // A DE unit with one main amplifier has no fan 1; with two it has one, unless it is the second
    // extension.
    case product::Family::CDE:
    case product::Family::DE:
        // The two largest size classes: two or four main amplifiers, the
        // three-unit base and its first extension.
        return row->role != product::DeviceRole::secondExtension && row->mainAmps >= 2;
    default: return false;
    }
}

// Has an answer for AB types only: check IsTypeAB first, or the call throws std::out_of_range.
bool Unit::IsTypeAbHighPower() const
{
    if (!IsTypeAB()) {
        throw std::out_of_range(IdStr() + "::IsTypeAbHighPower not AB");
    }
    product::UnitTypeRow const* row = rowOf(GetType());
    return row && row->abHighPower;
}

std::string Unit::TypeStrQuoted() const
{
    return UnitTypes::quoted(GetType());
}

std::string Unit::IdTypeStr() const
{
    return UnitTypes::idTypeStr(UnitOfDevice(), GetType());
}

bool Unit::IsTypeValid() const
{
    return UnitTypes::isValid(GetType());
}

bool Unit::IsTypeCDE() const
{
    return UnitTypes::isCDE(GetType());
}

bool Unit::IsTypeDE() const
{
    return UnitTypes::isDE(GetType());
}

bool Unit::IsTypeCDEOrDE() const
{
    return UnitTypes::isCDEOrDE(GetType());
}

bool Unit::IsTypeAB() const
{
    return UnitTypes::isAB(GetType());
}

bool Unit::IsTypeFOrFG() const
{
    return UnitTypes::isFOrFG(GetType());
}

unsigned Unit::UnitOfDevice() const
{
    return Index();
}

// The placeholder that NameOfType recognises as a name not yet given.
std::string Unit::DefaultNameOfType() const
{
    return Twenty3Hyphens();
}

// Keeps a name that was really given. The placeholder gives way to the text of the type, but stays
// as long as the type is undefined.
std::string Unit::NameOfType(std::string const& name) const
{
    std::string result = name;
    if (name == DefaultNameOfType() && GetType() != TypeUnit::undefined) {
        result = enumStr(GetType());
        // Pads with blanks or cuts: a text of 5 characters gets 18 blanks, one of 30 loses its
        // last 7.
        result.resize(kNameOfTypeLength, ' ');
    }
    KX_BL_LOG(info, "NameOfType " << IdStr() << " \"" << result << "\"");
    return result;
}

// --- service operations -------------------------------------------------

void Unit::UpdateAmpCurrOpA()
{
    // The list is built completely before it is assigned, so observers get one signal with the
    // full list instead of one for each amplifier.
    tarvel::vop::vtx::arrays::VectorAmpBiasCurrents currents;
    for (auto const& [address, amp] : GetHw().GetAmps().Get()) {
        std::vector<unsigned> const maxima = amp->BiasMax();
        // An amplifier without maxima is left out of the list; it does not appear with empty
        // currents.
        if (maxima.empty()) {
            continue;
        }
        tarvel::vop::vtx::structs::AmpBiasCurrents entry;
        entry.amp.bus = address.bus;
        entry.amp.module = address.module;
        entry.currents.assign(maxima.begin(), maxima.end());
        currents.push_back(std::move(entry));
    }
    m_signals.ampCurrOpA = std::move(currents);
}

bool Unit::SetAmpCurrOpA(tarvel::vop::vtx::structs::AmpBiasCurrent const& current)
{
    bool result = false;
    hw::BusModule const address = toHw(current.amp);
    // 19999 mA is still accepted; 20000 mA is refused before the amplifier is looked up.
    if (current.milliAmpere > kAmpCurrentMax) {
        KX_BL_LOG(error, "SetAmpCurrOpA " << IdStr() << " " << addressStr(address) << " " << current.milliAmpere
                                          << "mA out of range 0..19999");
    } else if (AmpOld* amp = GetHw().GetAmps().GetAmp(address)) {
        result = amp->SetBiasMax(static_cast<unsigned>(current.currentIndex),
                                 static_cast<unsigned>(current.milliAmpere));
    }
    // Published on the failed paths too, so the signal shows what the amplifiers hold and not what
    // was asked for.
    UpdateAmpCurrOpA();
    return result;
}

bool Unit::AmpsBiasCurr(tarvel::vop::vtx::structs::AmpsPercent const& value)
{
    // Refuses the whole request before an amplifier is touched; 100 is still accepted.
    if (value.percent > kBiasPercentMax) {
        KX_BL_LOG(error, "AmpsBiasCurr " << IdStr() << " " << value.percent << "% out of range 0..100");
        return false;
    }
    bool result = true;
    for (auto const& address : value.amps) {
        AmpOld* amp = GetHw().GetAmps().GetAmp(toHw(address));
        // An address without an amplifier on this unit, or with one that is not a main amplifier,
        // is passed over and is no failure. A request with nothing but such addresses answers
        // true.
        if (!amp || !amp->Is(amp::Role::main)) {
            continue;
        }
        if (amp->SetBiasPercent(static_cast<unsigned>(value.percent))) {
            continue;
        }
        std::string const parameter = helper::ToParam(amp->Index().busModule());
        // The request decides how heavy a failure is: with its error flag set the unit goes into
        // error and raises its alarm outputs, without it a W44 entry is all.
        if (value.error) {
            AddLogbookEntry(lgb::code::E44(), parameter);
            SetError();
        } else {
            AddLogbookEntry(lgb::code::W44(), parameter);
        }
        // The loop goes on, so the other amplifiers still get their currents; one failure among
        // three gives false for the request.
        result = false;
    }
    return result;
}

// An empty string means success; otherwise the text says what went wrong.
std::string Unit::ExecutePreAmpDetBiasCal(tarvel::vop::vtx::structs::BusModule const& address)
{
    KX_BL_LOG(info, "ExecutePreAmpDetBiasCal " << IdStr() << " " << address.bus << "." << address.module);
    // For unit 0, bus 1, module 2 this is Unit0.bus1.amp2.
    std::string const where = createStr(Name(), ".bus", address.bus, ".amp", address.module);
    AmpOld* amp = GetHw().GetAmps().GetAmp(toHw(address));
    if (!amp) {
        return where + " not found";
    }
    if (!amp->PreAmpDetBiasCal(m_business)) {
        return "executing '" + where + "PreAmpDetBiasCal(...)' failed";
    }
    return {};
}

// Leaves the parenthesis open, as in potiFwdOffset unit.0 potiFwdOffset(1.2, so that callers can
// add the value; the log lines close it.
std::string Unit::_head(char const* operation, hw::BusModule const& address) const
{
    return createStr(operation, " ", IdStr(), " ", operation, "(", addressStr(address));
}

namespace {

/// The shared pattern of the service accesses: the head, the target or
/// the failure, the result.
template <typename Result, typename Find, typename Call>
Result serviceAccess(std::string const& head, char const* missing, Result failed, Find&& find, Call&& call)
{
    // Written before the lookup, so a call that blocks or throws has still left its start in the
    // log.
    KX_BL_LOG(info, head << ")...");
    // Looked up once and used at once. When it is null, call does not run and the caller gets the
    // value passed as failed.
    auto* target = find();
    if (!target) {
        KX_BL_LOG(error, head << ") - FAILED, " << missing);
        return failed;
    }
    Result const result = call(*target);
    KX_BL_LOG(info, head << ") -> " << result);
    return result;
}

} // namespace

namespace {

/// A probe voltage of the detector at `address` (`part` of its reading);
/// 0.0 when the detector or its reading is missing.
template <typename Part>
double probeMv(IPds& pds, std::string const& head, hw::BusModule const& address, Part&& part)
{
    KX_BL_LOG(info, head << ")...");
    IPd* pd = pds.get(address);
    // A missing detector and a detector without a reading both end up empty here. The reading is
    // copied, so the test and the voltage come from the same one even if a new one arrives
    // meanwhile.
    auto const probes = pd ? pd->probes().value() : std::nullopt;
    if (!probes) {
        KX_BL_LOG(error, head << ") - FAILED, pd not available");
        // A measured voltage can be 0.0 as well; the error line in the log tells the two apart.
        return 0.0;
    }
    double const millivolts = part(*probes).val;
    KX_BL_LOG(info, head << ") -> " << millivolts);
    return millivolts;
}

} // namespace

double Unit::pdFwdProbeMvGet(hw::BusModule const& address)
{
    return probeMv(pds(), _head("pdFwdProbeMvGet", address), address,
                   [](tarvel::vop::vtx::structs::PdProbes const& probes) { return probes.vl; });
}

double Unit::pdRflProbeMvGet(hw::BusModule const& address)
{
    return probeMv(pds(), _head("pdRflProbeMvGet", address), address,
                   [](tarvel::vop::vtx::structs::PdProbes const& probes) { return probes.rl; });
}

// The value is part of the head for the log, and the detector's own answer is passed on as the
// result.
bool Unit::potiFwdOffset(hw::BusModule const& address, unsigned value)
{
    return serviceAccess<bool>(
        createStr(_head("potiFwdOffset", address), ", ", value), "pd not available", false,
        [&] { return pds().get(address); }, [value](IPd& pd) { return pd.potiFwd(value); });
}

bool Unit::potiRflOffset(hw::BusModule const& address, unsigned value)
{
    return serviceAccess<bool>(
        createStr(_head("potiRflOffset", address), ", ", value), "pd not available", false,
        [&] { return pds().get(address); }, [value](IPd& pd) { return pd.potiRfl(value); });
}

// Works on the old-generation amplifiers, as potiThrCntrl and potiVoltPreDrv do.
bool Unit::potiCurrDrain(hw::BusModule const& address, unsigned value)
{
    return serviceAccess<bool>(
        createStr(_head("potiCurrDrain", address), ", ", value), "amp not available", false,
        [&] { return GetHw().GetAmps().GetAmp(address); }, [value](AmpOld& amp) { return amp.PotiCurrDrain(value); });
}

bool Unit::potiThrCntrl(hw::BusModule const& address, unsigned value)
{
    return serviceAccess<bool>(
        createStr(_head("potiThrCntrl", address), ", ", value), "amp not available", false,
        [&] { return GetHw().GetAmps().GetAmp(address); }, [value](AmpOld& amp) { return amp.PotiThrCntrl(value); });
}

bool Unit::potiVoltPreDrv(hw::BusModule const& address, unsigned value)
{
    return serviceAccess<bool>(
        createStr(_head("potiVoltPreDrv", address), ", ", value), "amp not available", false,
        [&] { return GetHw().GetAmps().GetAmp(address); },
        [value](AmpOld& amp) { return amp.PotiVoltPreDrv(value); });
}

// The outputs have one setter for each bus and no object to look up, so the log lines of
// serviceAccess are written out here.
bool Unit::potiPs(unsigned bus, unsigned value)
{
    std::string const head = createStr("potiPs ", IdStr(), " potiPs(", bus, ", ", value);
    KX_BL_LOG(info, head << ")...");
    IAcbOut& out = hw().acb().out();
    switch (bus) {
    case 0: out.SetPotiPs0(value); break;
    case 1: out.SetPotiPs1(value); break;
    // A bus other than 0 and 1 sets nothing and answers false.
    default: KX_BL_LOG(error, head << ") - FAILED, parameter 'busNo' out of range '0...1'"); return false;
    }
    KX_BL_LOG(info, head << ") -> " << true);
    // True says that the value was handed to the output; no answer of the hardware is read here.
    return true;
}

} // namespace businesslogic::vtx
