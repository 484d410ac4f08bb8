/*
 * Sets up the amplifiers of a unit and switches them on and off, mostly by building lists of tasks
 * that the base class runs to the end even after a failure. ProtectionThresholds stores the
 * configuration that the potentiometer setters read back through MainAmpsConfig, so it has to come
 * before them. Steps joined with && stop at the first failure only while FollowError is true;
 * otherwise a failure is reported and the next step runs. The static functions at the end guard a
 * whole sequence: CheckState tests the starting state, and CheckInterlockAndDo wraps the switching
 * action in interlock tests.
 */
#include "RfOperateOld.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "BusinessLog.h"
#include "IBusiness.h"
#include "ISystemUnitSettings.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "helper/LgbIfInterlock.h"
#include "helper/OutputModeHelper.h"
#include "helper/Texts.h"
#include "lgb/Params.h"
#include "lgb/code/Codes.h"
#include "unit/IUnit.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/AmpsOperations.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/IAcbOut.h"
#include "unit/hw/IUnitHw.h"
#include "unit/hw/old/AmpOld.h"
#include "unit/hw/pds/IPd.h"
#include "unit/hw/pds/IPds.h"

namespace businesslogic::vtx {

namespace {

using tarvel::vop::vtx::enums::OpStateAmpOut;

// The values of a configuration, by potentiometer kind.
constexpr std::size_t kPotiCurrDrain = 0;
// Like its neighbours an index into config.values. The gate has no index here because
// GetFuncsPotiGate receives the whole configuration.
constexpr std::size_t kPotiVoltPreDrv = 2;
constexpr std::size_t kPotiThrCntrl = 3;

// The largest settings: protection first, until the configured ones follow.
constexpr unsigned long long kPotiMax = 1023;
constexpr unsigned long long kThrPwrLimMax = 4095;
// Unlike the two maxima above, this one is written while switching off, by PreAmpsOff, and no
// configured value follows it there.
constexpr unsigned long long kAttCtrlMax = 4095;
// The lowest initial gain of the active preamplifier.
constexpr double kInitialGainMin = -15.0;

hw::BusModule addressOf(AmpOld const& amp)
{
    return amp.Index().busModule();
}

std::string stateName(tarvel::vop::vtx::enums::StateRfOperate state)
{
    return fixedText<tarvel::vop::vtx::enums::StateRfOperate, 0>(state);
}

} // namespace

// The logbook code for a failed change to `state`. The switch has no default, so a compiler can
// warn about a new enumerator; until it gets its own case, such a state yields E13, as operate and
// biasCurrentCal do.
lgb::code::Code idForAmpOp(OpStateAmpOut state)
{
    switch (state) {
    case OpStateAmpOut::off: return lgb::code::E10();
    case OpStateAmpOut::standby: return lgb::code::E12();
    case OpStateAmpOut::operate:
    case OpStateAmpOut::biasCurrentCal: break;
    }
    return lgb::code::E13();
}

RfOperateOld::RfOperateOld(IUnit& unit) : RfOperateBase(unit)
{
}

RfOperateOld::~RfOperateOld() = default;

// Replaces the base's constant true with the system setting. When it is false, EvalError turns a
// failed step into true, so the && chains and early returns in this class let the sequence
// continue.
bool RfOperateOld::FollowError() const
{
    return Ifs().GetSystemUnitSettings().RfOnOffStopInCaseOfError();
}

// Returns a copy, so callers iterate without holding m_mutex while ProtectionThresholds may
// replace the list. Despite the name, the entries are not limited to main amplifiers:
// _configuredAmps picks the preamplifiers' entries from the same list.
std::vector<RfOperateOld::AmpConfig> RfOperateOld::MainAmpsConfig() const
{
    std::lock_guard lock(m_mutex);
    return mainAmpsConfig_;
}

// --- Main amplifiers on ----------------------------------------------------------------

bool RfOperateOld::SetAmpsBias(OperatingClass opClass) const
{
    unsigned const percent = AmpHelper::Percent(opClass);
    KX_BL_LOG(info, "SetAmpsBias " << AmpHelper::OperatingClassStr(opClass) << " " << percentStr(percent));
    std::vector<TaskWithText> tasks;
    for (AmpOld* amp : GetAmpsMain()) {
        tasks.emplace_back([amp, percent] { return amp->SetBiasPercent(percent); }, helper::ToParam(addressOf(*amp)));
    }
    return ExecuteAndHandleErrors(tasks, lgb::code::E44());
}

bool RfOperateOld::SetAmpsBiasAndStandby(OperatingClass opClass) const
{
    // Standby is commanded only after the bias step returned true, which it also does after a
    // failure when errors are not followed.
    return SetAmpsBias(opClass) && SetAmpsOpState(amp::Role::main, OpStateAmpOut::standby);
}

bool RfOperateOld::SetAmpsOpState(amp::Role role, OpStateAmpOut state) const
{
    std::vector<Task> tasks;
    for (AmpOld* amp : AmpHelper::AmpsOfRole(amps_, role)) {
        // The task writes its own entry because the code depends on the state. The list therefore
        // goes to the overload without a code, which sets the unit's error but adds no second
        // entry.
        tasks.emplace_back([this, amp, state] {
            if (amp->OpState()(state)) {
                return true;
            }
            AddLogbookEntry(idForAmpOp(state), addressOf(*amp));
            return false;
        });
    }
    return ExecuteAndHandleErrors(tasks);
}

bool RfOperateOld::ProtectionThresholds(OutputMode mode, std::vector<AmpConfig> const& amps,
                                        std::vector<PdConfig> const& pds) const
{
    {
        // The lock covers the assignment only: the setters below take m_mutex again through
        // MainAmpsConfig on this same thread.
        std::lock_guard lock(m_mutex);
        mainAmpsConfig_ = amps;
    }
    // Has to precede the chain below, since it would otherwise overwrite the configured values
    // with the maxima.
    SetAmpsPotisMax();
    // With errors followed, the first failed setter ends the chain and the potentiometers of the
    // later ones keep what SetAmpsPotisMax wrote. If SetPdsPotis fails, for example, the main
    // amplifiers' drain, gate and threshold potentiometers stay at 1023.
    return SetAmpsPotiThr(amp::Role::prePre) && SetAmpsPotiThr(amp::Role::pre) && SetPdsPotis(mode, pds) &&
           SetAmpsPotiDrain() && SetAmpsPotiGate() && SetAmpsPotiThr(amp::Role::main) && SetAmpsPotiVoltPreDrv();
}

void RfOperateOld::SetAmpsPotisMax() const
{
    KX_BL_LOG(info, "SetAmpsPotisMax");
    for (AmpOld* amp : GetAmpsMain()) {
        amp->PotiCurrDrain(kPotiMax);
        amp->PotiCurrGate(kPotiMax);
        amp->PotiThrCntrl(kPotiMax);
    }
    for (AmpOld* amp : GetAmpsPre()) {
        amp->ThrPwrLim(kThrPwrLimMax);
    }
}

// Joins the configuration with the amplifiers present, by bus and module. An entry whose address
// has no amplifier, or one of another role, is dropped silently; if none is left, the setters get
// an empty task list and succeed.
std::vector<std::pair<AmpOld*, RfOperateOld::AmpConfig>> RfOperateOld::_configuredAmps(amp::Role role) const
{
    std::vector<std::pair<AmpOld*, AmpConfig>> found;
    AmpsOld const& amps = m_unit.hw().hwOld().GetAmps();
    for (auto const& config : MainAmpsConfig()) {
        hw::BusModule const address{static_cast<unsigned>(config.bus), static_cast<unsigned>(config.module)};
        AmpOld* const amp = amps.GetAmp(address);
        if (amp != nullptr && amp->Is(role)) {
            // The entry is copied into the result because the list returned by MainAmpsConfig
            // lives only as long as this loop.
            found.emplace_back(amp, config);
        }
    }
    return found;
}

bool RfOperateOld::SetAmpsPotiThr(amp::Role role) const
{
    std::ostringstream roleName;
    roleName << role;
    KX_BL_LOG(info, "SetAmpsPotiThr " << roleName.str());
    std::vector<Task> tasks;
    for (auto const& [amp, config] : _configuredAmps(role)) {
        // The value is captured by copy: the tasks run after the loop, when the list that `config`
        // refers to is gone.
        tasks.emplace_back([this, amp, value = config.values[kPotiThrCntrl]] { return SetAmpPotiThr(value, *amp); });
    }
    return ExecuteAndHandleErrors(tasks);
}

// The entry is written here since its code depends on the role, E9 for the two preamplifier roles
// and E209 otherwise; SetAmpsPotiThr therefore passes tasks without a code.
bool RfOperateOld::SetAmpPotiThr(unsigned long long value, AmpOld& amp) const
{
    if (amp.PotiThrCntrl(value)) {
        return true;
    }
    if (AmpHelper::IsRolePrePreOrPre(amp.GetRole())) {
        AddLogbookEntry(lgb::code::E9(), addressOf(amp));
    } else {
        AddLogbookEntry(lgb::code::E209(), addressOf(amp));
    }
    return false;
}

bool RfOperateOld::SetPdsPotis(OutputMode mode, std::vector<PdConfig> const& pds) const
{
    KX_BL_LOG(debug, "src/RfOperateOld:SetPdsPotis " << OutputModeHelper::outputModeStr(mode) << " " << pds.size()
                                                     << " pd(s)");
    std::vector<Task> tasks;
    for (auto const& config : pds) {
        hw::BusModule const address{static_cast<unsigned>(config.bus), static_cast<unsigned>(config.module)};
        IPd::PotiValues values{};
        // std::copy checks no bounds, so PotiValues must have room for every entry of
        // config.values.
        std::copy(config.values.begin(), config.values.end(), values.begin());
        tasks.emplace_back([this, address, mode, values] {
            // Looked up when the task runs. A configured address without a pd is a failure here,
            // whereas _configuredAmps skips a missing amplifier.
            IPd* const pd = m_unit.hw().pds().get(address);
            return pd != nullptr && pd->onStep2(mode, values);
        });
    }
    return ExecuteAndHandleErrors(tasks);
}

bool RfOperateOld::SetAmpsPotiDrain() const
{
    return _setConfiguredPotis(kPotiCurrDrain, &AmpOld::PotiCurrDrain, lgb::code::E207());
}

bool RfOperateOld::SetAmpsPotiGate() const
{
    return ExecuteAndHandleErrors(AmpsOperations(m_unit).GetFuncsPotiGate(MainAmpsConfig()), lgb::code::E208());
}

bool RfOperateOld::SetAmpsPotiVoltPreDrv() const
{
    return _setConfiguredPotis(kPotiVoltPreDrv, &AmpOld::PotiVoltPreDrv, lgb::code::E210());
}

// Shared by the settings that differ only in index, command and code. For the pre-driver voltage,
// kind 2 passes config.values[2] to PotiVoltPreDrv of each configured main amplifier, and a
// failure is logged as E210 with that amplifier's address.
bool RfOperateOld::_setConfiguredPotis(std::size_t kind, PotiCommand command, lgb::code::Code const& code) const
{
    std::vector<TaskWithText> tasks;
    for (auto const& [amp, config] : _configuredAmps(amp::Role::main)) {
        tasks.emplace_back([amp, command, value = config.values[kind]] { return (amp->*command)(value); },
                           helper::ToParam(addressOf(*amp)));
    }
    return ExecuteAndHandleErrors(tasks, code);
}

bool RfOperateOld::SetAmpsOperate() const
{
    // The deadline is already reached, so the test does not wait for a gate current to settle. Its
    // failures are warnings and do not influence the result.
    CheckAmpsWarning(amps_, &AmpOld::CheckCurrGate, lgb::code::W222(), monotonicNow());
    if (!SetAcbModulePorts(true)) {
        return false;
    }
    if (!SetAmpsOpState(amp::Role::main, OpStateAmpOut::operate)) {
        return false;
    }
    // Comes last, after the ports and the operate state have succeeded or errors are not followed.
    // MainAmpsOff undoes these three in reverse order.
    if (m_unit.MuteReady()) {
        GetAcbOut().CntrMuteModuleport(true);
    }
    return true;
}

bool RfOperateOld::SetAcbModulePorts(bool on) const
{
    IAcbOut& out = GetAcbOut();
    std::vector<TaskWithText> tasks;
    // A port per preamplifier: two on one bus switch it twice.
    for (AmpOld* amp : GetAmpsPrePreAndPre()) {
        unsigned const port = amp->Index().bus;
        // Capturing `out` by reference is fine because the tasks run before this function returns.
        tasks.emplace_back([&out, port, on] { return out.ModuleportAmplOn(port, on); },
                           lgb::params::createValue(std::to_string(port)));
    }
    return ExecuteAndHandleErrors(tasks, lgb::code::E203());
}

// --- Preamplifiers ---------------------------------------------------------------------

void RfOperateOld::CheckAmpsOverDrive() const
{
    // Over-drive is written, never a reason to stop.
    for (AmpOld* amp : GetAmpsPrePreAndPre()) {
        std::string const text = amp->CheckOverDrive();
        if (!text.empty()) {
            AddLogbookEntryServiceError(text);
        }
    }
}

bool RfOperateOld::PreAmpsOn(RfOnPreAmps const& settings) const
{
    hw::BusModule const active{static_cast<unsigned>(settings.activePreAmp.bus),
                               static_cast<unsigned>(settings.activePreAmp.module)};
    if (settings.hasActivePreAmp) {
        KX_BL_LOG(info, "PreAmpsOn has active preAmp " << active);
    } else {
        KX_BL_LOG(info, "PreAmpsOn no active preAmp");
    }
    // The flag is tested first, because without an active preamplifier the address in `settings`
    // means nothing and could still equal a real one.
    auto const isActive = [&](AmpOld const& amp) { return settings.hasActivePreAmp && addressOf(amp) == active; };

    CheckAmpsOverDrive();
    auto const amps = GetAmpsPrePreAndPre();
    for (AmpOld* amp : amps) {
        // The active preamplifier starts at gainMin, but not below -15: a gainMin of -20 gives
        // -15, one of -10 stays -10. The others start at 0.
        double const gain = isActive(*amp) ? std::max(settings.gainMin, kInitialGainMin) : 0.0;
        // Unlike a task list, this loop ends at the first failure when errors are followed,
        // leaving the remaining preamplifiers and all later steps untouched.
        if (!SetAmpGain(*amp, true, gain)) {
            return false;
        }
    }
    SetAmpsEnableSplitter(true);
    SetAmpsRfOff(true);
    for (AmpOld* amp : amps) {
        double const gain = isActive(*amp) ? settings.gain : 0.0;
        if (!SetAmpGain(*amp, false, gain)) {
            return false;
        }
    }
    // The pre stage goes to operate before the prePre stage, which is not switched if the first
    // failed and errors are followed.
    return SetAmpsOpState(amp::Role::pre, OpStateAmpOut::operate) &&
           SetAmpsOpState(amp::Role::prePre, OpStateAmpOut::operate);
}

// `initial` selects GainInit or GainSet. A failure is logged as E14 with address and gain, yet the
// result is still true when errors are not followed.
bool RfOperateOld::SetAmpGain(AmpOld& amp, bool initial, double gain) const
{
    bool const ok = initial ? amp.GainInit()(gain) : amp.GainSet()(gain);
    if (!ok) {
        ErrorHandling(lgb::code::E14(), addressOf(amp), decibelStr<2>(gain));
    }
    return EvalError(ok);
}

// Failures become service entries and nothing is returned, so they cannot stop PreAmpsOn or
// PreAmpsOff; SetAmpsRfOff and SetAmpsAttCtrlMax work the same way.
void RfOperateOld::SetAmpsEnableSplitter(bool on) const
{
    for (AmpOld* amp : GetAmpsPrePreAndPre()) {
        if (!amp->EnableSplitter(on)) {
            AddLogbookEntryServiceError(amp->IdStr() + " SetAmpsEnableSplitter " + toStringFixed<bool, 3, true>(on));
        }
    }
}

void RfOperateOld::SetAmpsRfOff(bool off) const
{
    for (AmpOld* amp : GetAmpsPrePreAndPre()) {
        if (!amp->RfOff(off)) {
            AddLogbookEntryServiceError(amp->IdStr() + " SetAmpsRfOff " + toStringFixed<bool, 3, true>(off));
        }
    }
}

void RfOperateOld::SetAmpsAttCtrlMax() const
{
    for (AmpOld* amp : GetAmpsPrePreAndPre()) {
        if (!amp->AttCtrl(kAttCtrlMax)) {
            AddLogbookEntryServiceError(amp->IdStr() + " SetAmpsAttCtrlMax");
        }
    }
}

void RfOperateOld::PreAmpsOff() const
{
    SetAmpsRfOff(false);
    SetAmpsEnableSplitter(false);
    SetAmpsAttCtrlMax();
}

// --- Main amplifiers off ---------------------------------------------------------------

bool RfOperateOld::MainAmpsOff() const
{
    // Sent whether or not MuteReady holds, unlike the switching on in SetAmpsOperate.
    GetAcbOut().CntrMuteModuleport(false);
    // The results are kept in variables instead of being chained with &&, so that a failed step
    // does not keep the later ones, above all the supplies, from being switched off.
    bool const off = SetAmpsOpState(amp::Role::main, OpStateAmpOut::off);
    bool const preDrv = SetAmpsPotiVoltPreDrvMin();
    bool const ports = SetAcbModulePorts(false);
    bool const supplies = OffStep2VddOffAndDrainOff();
    return off && preDrv && ports && supplies;
}

bool RfOperateOld::SetAmpsPotiVoltPreDrvMin() const
{
    std::vector<TaskWithText> tasks;
    for (AmpOld* amp : GetAmpsMain()) {
        // Takes the main amplifiers from amps_, not from the configuration, so one without a
        // configuration entry is set to 0 too.
        tasks.emplace_back([amp] { return amp->PotiVoltPreDrv(0); }, helper::ToParam(addressOf(*amp)));
    }
    return ExecuteAndHandleErrors(tasks, lgb::code::E10());
}

// --- Logbook and lists -----------------------------------------------------------------

void RfOperateOld::AddLogbookEntry(lgb::code::Code const& code, hw::BusModule const& address) const
{
    AddLogbookEntry(code, helper::ToParam(address));
}

void RfOperateOld::AddLogbookEntryServiceError(std::string const& text) const
{
    // Tested here because the service entry goes straight to the unit, past the base's
    // AddLogbookEntry with its own interlock test.
    if (InterlockClosed()) {
        m_unit.AddLogbookEntryService(lgb::code::EService(), text);
    }
}

std::vector<AmpOld*> RfOperateOld::GetAmpsPrePre() const
{
    return AmpHelper::AmpsOfRole(amps_, amp::Role::prePre);
}

// The prePre amplifiers come first, then the pre ones; the loops over ports, gains and splitters
// work in this order.
std::vector<AmpOld*> RfOperateOld::GetAmpsPrePreAndPre() const
{
    std::vector<AmpOld*> amps = GetAmpsPrePre();
    auto const pre = GetAmpsPre();
    amps.insert(amps.end(), pre.begin(), pre.end());
    return amps;
}

// --- The system master's tests ---------------------------------------------------------

bool RfOperateOld::CheckState(StateRfOperate state, bool on)
{
    // Switching on requires off, and switching off requires on. With `on` true, state on is only
    // "nothing to do", while a state other than on and off is logged as an error; both return
    // false.
    StateRfOperate const required = on ? StateRfOperate::off : StateRfOperate::on;
    if (state == required) {
        return true;
    }
    std::string const text = "current state is " + stateName(state);
    if (state != StateRfOperate::off && state != StateRfOperate::on) {
        KX_BL_LOG(error, "CheckState " << text << ", is not " << stateName(required));
    } else {
        KX_BL_LOG(info, "CheckState " << text << " -> nothing to do");
    }
    return false;
}

namespace {

// One sequence for both kinds of flag: armed before the interlock is read,
// cleared only by an open answer.
template <typename Flag>
bool checkInterlockAndDo(IUnit const& unit, Flag& interlockOk, RfOperateOld::Action const& action,
                         RfOperateBase::LogbookFunction const& logbook)
{
    bool const stop = unit.Ifs().GetSystemUnitSettings().RfOnOffStopInCaseOfError();
    // Set before the test, not from its answer: if the flag is cleared elsewhere while the test
    // runs, a late true would wipe that out.
    interlockOk = true;
    if (!unit.InitAndCheckInterlock()) {
        interlockOk = false;
    }
    // Without `stop` the action runs even with an open interlock, and W19 follows after it.
    // `logbook` must not be empty, as it is called unchecked.
    if (stop && !interlockOk) {
        logbook(lgb::code::W19());
        return false;
    }
    bool const result = action(true);
    // The action may have found the interlock open meanwhile.
    if (interlockOk) {
        return result;
    }
    logbook(lgb::code::W19());
    // A successful action is undone with action(false), whose result is ignored. Example: `stop`
    // set, interlock closed at first, flag cleared during the action, action true: W19,
    // action(false), false. A failed action is not undone here, and without `stop` its result is
    // returned as it is.
    if (stop && result) {
        action(false);
        return false;
    }
    return result;
}

} // namespace

bool RfOperateOld::CheckInterlockAndDo(IUnit const& unit, bool& interlockOk, Action const& action,
                                       LogbookFunction const& logbook)
{
    return checkInterlockAndDo(unit, interlockOk, action, logbook);
}

// For a flag that another thread may clear during the action; with the plain bool overload, that
// would be a data race.
bool RfOperateOld::CheckInterlockAndDo(IUnit const& unit, std::atomic<bool>& interlockOk, Action const& action,
                                       LogbookFunction const& logbook)
{
    return checkInterlockAndDo(unit, interlockOk, action, logbook);
}

} // namespace businesslogic::vtx
