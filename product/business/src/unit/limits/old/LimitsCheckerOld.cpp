/*
 * Supervises the old amplifier generation: gate and drain currents, supply voltages and
 * temperatures. Amplifier listeners deliver measurements through a shared Link into m_values,
 * under m_valuesMutex; Trigger starts a round, which copies these values and judges them under
 * m_roundMutex. Repetition counters hold back the report until the third failure, and a failed
 * drain current or temperature may then set the unit error. F and FG units leave the round early
 * through the unit's own limitsChecker. The listeners must be cut before the object goes, which
 * the destructor does through Unregister.
 */
#include "unit/limits/old/LimitsCheckerOld.h"

#include <exception>
#include <string_view>

#include "BusinessLog.h"
#include "ISystemUnitSettings.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "helper/Texts.h"
#include "lgb/Params.h"
#include "lgb/code/Codes.h"
#include "unit/IUnit.h"
#include "unit/hw/IAcbIn.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/CheckRange.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/IUnitHw.h"
#include "unit/hw/old/AmpOld.h"
#include "unit/hw/pds/IPd.h"
#include "unit/hw/pds/IPds.h"
#include "unit/limits/ILimitsChecker.h"
#include "unit/limits/Limits.h"
#include "unit/limits/old/LimitsOld.h"

// operation must be a string literal, because it is joined with the literals around it.
// stream_expr follows a <<, so it may contain further << parts, while an operator that binds more
// weakly needs parentheses.
#define KX_LCO_DEBUG(operation, stream_expr) \
    KX_BL_LOG(debug, "src/unit/limits/old/LimitsCheckerOld:" operation " " << stream_expr)

namespace businesslogic::vtx {

namespace {

using tarvel::vop::vtx::enums::AmpType;

// Failures 1 and 2 go to the service logbook, the third is reported.
constexpr unsigned kReportedAt = 3;

// Each channel listed here needs a key in m_voltageCodes, since _checkAmpVolt looks its code up
// with at(), which throws for a missing one.
constexpr amp::Voltages kAmpVoltages[] = {amp::Voltages::P3V6, amp::Voltages::P5V25, amp::Voltages::P6VINT,
                                          amp::Voltages::M5V};

// Two overloads, because drain readings are signed and limits are not. A double would be ambiguous
// between them, so gate values go to milliAmpereStr directly.
std::string mA(int milliAmpere)
{
    return milliAmpereStr(milliAmpere);
}

std::string mA(unsigned milliAmpere)
{
    return milliAmpereStr(milliAmpere);
}

} // namespace

/// Where the listeners find the checker: null once it unregistered. The
/// mutex is held across each listener call, so Unregister waits for it.
struct LimitsCheckerOld::Link
{
    explicit Link(LimitsCheckerOld* owner) : checker(owner) {}

    std::mutex mutex;
    LimitsCheckerOld* checker;
};

// Takes the amplifiers and their types once; a module that appears later gets no listener, and
// GetType answers undefined for a new address. The amplifiers must outlive this object, because
// Unregister calls each of them again. _register comes last so that the first listener call finds
// m_amps and m_types filled.
LimitsCheckerOld::LimitsCheckerOld(IUnit& unit, ISystemUnitSettings const& settings)
    : m_limitsOld(unit.limitsOld()),
      m_unit(unit),
      m_settings(settings),
      m_windowStart(&monotonicNow),
      m_link(std::make_shared<Link>(this)),
      m_voltageCodes{{amp::Voltages::P3V6, lgb::code::W231()},
                     {amp::Voltages::P5V25, lgb::code::W232()},
                     {amp::Voltages::P6VINT, lgb::code::W233()},
                     {amp::Voltages::M5V, lgb::code::W234()}}
{
    for (auto const& [address, amp] : m_unit.hw().hwOld().GetAmps().Get()) {
        m_amps.push_back(amp);
        m_types.emplace(address, amp->Type());
    }
    KX_BL_LOG(info, "LimitsCheckerOld " << m_amps.size() << " amps");
    _register();
}

LimitsCheckerOld::~LimitsCheckerOld()
{
    Unregister();
}

namespace {

/// A listener that calls `member` of the checker the link still names.
template <typename Link, typename Checker, typename... Args>
std::function<void(Args...)> forwarder(std::shared_ptr<Link> const& link, void (Checker::*member)(Args...))
{
    // The closure shares ownership of the Link, so a copy that is still held elsewhere finds a
    // valid mutex and a null checker even after the checker is destroyed.
    return [link, member](Args... args) {
        std::lock_guard lock(link->mutex);
        if (link->checker != nullptr) {
            (link->checker->*member)(args...);
        }
    };
}

} // namespace

void LimitsCheckerOld::_register()
{
    // Each listener set here has its clearing call in Unregister; a new one needs both.
    for (AmpOld* amp : m_amps) {
        amp->FuncCurrDrain(forwarder(m_link, &LimitsCheckerOld::NextCurrDrain));
        amp->FuncCurrGate(forwarder(m_link, &LimitsCheckerOld::NextCurrGate));
        amp->FuncTempPre(forwarder(m_link, &LimitsCheckerOld::NextTempsPre));
        amp->FuncTempMain(forwarder(m_link, &LimitsCheckerOld::NextTempsMain));
        amp->FuncTrans(forwarder(m_link, &LimitsCheckerOld::NextTrans));
    }
}

// Takes effect once, so an explicit call followed by the destructor's is fine. It must not be
// called from inside a listener: the forwarder holds the Link's mutex during the call, and the
// same thread cannot lock it again here.
void LimitsCheckerOld::Unregister()
{
    std::call_once(m_unregistered, [this] {
        // First no new call can start, then none still runs.
        for (AmpOld* amp : m_amps) {
            amp->FuncCurrDrain({});
            amp->FuncCurrGate({});
            amp->FuncTempPre({});
            amp->FuncTempMain({});
            amp->FuncTrans({});
        }
        // A call that has begun but not yet locked the Link finds null afterwards and does
        // nothing.
        std::lock_guard lock(m_link->mutex);
        m_link->checker = nullptr;
    });
}

// --- Requests and notifications -----------------------------------------------

void LimitsCheckerOld::Trigger()
{
    // exchange returns the old flag, so a request that arrives during a round is dropped, not
    // queued. It leaves m_outOfSync set, and the next request that gets in only clears that flag
    // and logs the return to sync. For example, if request 2 arrives during round 1, request 3
    // after its end checks nothing and request 4 runs the next round.
    if (m_running.exchange(true)) {
        m_outOfSync = true;
        KX_BL_LOG_1MIN(warning, "Trigger limits checking out of sync");
        KX_LCO_DEBUG("Trigger", "limits checking out of sync");
        return;
    }
    if (m_outOfSync.exchange(false)) {
        KX_BL_LOG_1MIN(info, "Trigger limits checking in sync");
        KX_LCO_DEBUG("Trigger", "limits checking in sync");
    } else {
        try {
            _doChecks();
        } catch (std::exception const& e) {
            // The caller is the measurement's delivery: one failed round must
            // not end it, the next request tries again.
            KX_BL_LOG_1MIN(error, "Trigger round failed: " << e.what());
        }
    }
    m_running = false;
}

void LimitsCheckerOld::ChangedToRfOn()
{
    _resetValues();
}

void LimitsCheckerOld::ChangedToCheckActive()
{
    _resetValues();
}

void LimitsCheckerOld::ResetInterlock()
{
    m_interlockClosed = true;
}

// From here until ResetInterlock, Log and LogService return early and _setError does nothing. The
// counters keep running, so a third failure in this time is used up without an entry.
void LimitsCheckerOld::SetInterlockOpen()
{
    m_interlockClosed = false;
}

bool LimitsCheckerOld::InterlockClosed() const
{
    return m_interlockClosed;
}

ILimitsOld::ModuleTemperatures LimitsCheckerOld::MeasuredTemps() const
{
    std::lock_guard lock(m_valuesMutex);
    return m_values.temperatures;
}

// Starts a new supervision period: the window begins again and a failure counts from one. The
// round mutex keeps this from happening in the middle of a round's judging. m_values stays, so
// MeasuredTemps still answers, and the first round after the window judges the latest values
// received, even those from before the reset.
void LimitsCheckerOld::_resetValues()
{
    std::lock_guard lock(m_roundMutex);
    m_windowStart.reset();
    m_currents.Reset();
    m_currCounters.clear();
    m_tempCounters.clear();
    m_gateWarned.clear();
    m_gateCounters.clear();
    m_voltCounters.clear();
}

// --- Questions ------------------------------------------------------------------

bool LimitsCheckerOld::unmuteCompleted() const
{
    // False while MuteReady holds and until unmuteTime has passed since the last unmute. In that
    // time _checkCurr judges no current as too low and raises the pre-driver maximum.
    if (m_unit.MuteReady()) {
        return false;
    }
    return monotonicNow() - m_unit.TimePointOfLastUnMute() >= unmuteTime;
}

bool LimitsCheckerOld::IsTempAndCurrentCheckActive() const
{
    return m_settings.TempAndCurrentChkActive();
}

bool LimitsCheckerOld::UnitOk() const
{
    return !m_unit.ErrorCausedByOwnUnit();
}

bool LimitsCheckerOld::IsAmpUsed(hw::BusModule const&) const
{
    return true;
}

bool LimitsCheckerOld::IsPdUsed(hw::BusModule const&) const
{
    return true;
}

// True only for a module known since construction whose role is pre or main; an unknown address is
// answered before GetRole is asked.
bool LimitsCheckerOld::IsToCheckAverage(hw::BusModule const& module) const
{
    auto const found = m_types.find(module);
    if (!IsAmpUsed(module) || found == m_types.end()) {
        return false;
    }
    amp::Role const role = AmpHelper::GetRole(found->second);
    return role == amp::Role::pre || role == amp::Role::main;
}

// Reads the present amplifier collection, not the m_amps taken at construction, so the voltage
// check follows changes of the collection.
std::vector<AmpOld*> LimitsCheckerOld::GetAmpsUsed() const
{
    std::vector<AmpOld*> amps;
    for (auto const& [address, amp] : m_unit.hw().hwOld().GetAmps().Get()) {
        amps.push_back(amp);
    }
    return amps;
}

LimitsCheckerOld::AmpType LimitsCheckerOld::GetType(hw::BusModule const& module) const
{
    // An address not present at construction gives undefined; _hasLimits then answers false, so
    // drain currents and temperatures of such a module are not judged.
    auto const found = m_types.find(module);
    return found == m_types.end() ? AmpType::undefined : found->second;
}

std::string LimitsCheckerOld::_idStr(hw::BusModule const& module) const
{
    return AmpHelper::IdStr(module, GetType(module));
}

// --- Repetition counter ---------------------------------------------------------

bool LimitsCheckerOld::Check(bool ok, unsigned& counter, std::string& text, bool error, bool logService,
                             ServiceLogFunction const& serviceLog)
{
    // Answers true only at the third failure. A good value clears a counter below kReportedAt but
    // leaves one that has reached it: bad, bad, good, bad counts 1, 2, 0, 1 and reports nothing,
    // while bad, bad, bad, good, bad counts 1, 2, 3, 3, 4 and reports once. After that only
    // clearing the counters allows a new report.
    if (ok) {
        if (counter < kReportedAt) {
            counter = 0;
        }
        return false;
    }
    ++counter;
    // The caller's text changes too, so an entry written from it at the third failure ends with
    // "counter=3".
    text += " counter=" + std::to_string(counter);
    if (counter > kReportedAt) {
        if (error) {
            KX_BL_LOG_1MIN(error, "Check " << text);
        }
        KX_LCO_DEBUG("Check", text);
    }
    if (counter < kReportedAt && logService && serviceLog) {
        if (error) {
            serviceLog(lgb::code::EService(), text);
        } else {
            serviceLog(lgb::code::WService(), text);
        }
    }
    return counter == kReportedAt;
}

bool LimitsCheckerOld::Check(bool ok, unsigned& counter, std::string& text, bool error, bool logService) const
{
    return Check(ok, counter, text, error, logService,
                 [this](lgb::code::ServiceCode const& code, std::string const& serviceText) {
                     LogService(code, serviceText);
                 });
}

// --- Value intake ---------------------------------------------------------------

void LimitsCheckerOld::NextCurrDrain(hw::BusModule const& module, amp::Currents channel, int milliAmpere)
{
    KX_LCO_DEBUG("NextCurrDrain", _idStr(module) << " " << channel << " " << mA(milliAmpere));
    // The lock covers the store but not the formatting of the debug line. A newer value overwrites
    // the older one, so a round judges just the latest value of each channel.
    std::lock_guard lock(m_valuesMutex);
    m_values.drain[module][channel] = milliAmpere;
}

void LimitsCheckerOld::NextCurrGate(hw::BusModule const& module, amp::Currents channel, double milliAmpere)
{
    KX_LCO_DEBUG("NextCurrGate", _idStr(module) << " " << channel << " " << milliAmpereStr(milliAmpere));
    std::lock_guard lock(m_valuesMutex);
    m_values.gate[module][channel] = milliAmpere;
}

void LimitsCheckerOld::NextTempsPre(hw::BusModule const& module, PreAmpTemperature const& value)
{
    KX_LCO_DEBUG("NextTempsPre", _idStr(module) << " " << amp::Temperatures::TEMP_PRE << " " << celsiusStr(value.tempPre));
    std::lock_guard lock(m_valuesMutex);
    m_values.temperatures[module][amp::Temperatures::TEMP_PRE] = value.tempPre;
}

void LimitsCheckerOld::NextTempsMain(hw::BusModule const& module, MainAmpTemperature const& value)
{
    KX_LCO_DEBUG("NextTempsMain", _idStr(module) << " " << amp::Temperatures::BL0 << " " << celsiusStr(value.bl0) << " "
                                                 << amp::Temperatures::BL1 << " " << celsiusStr(value.bl1) << " "
                                                 << amp::Temperatures::BL01 << " " << celsiusStr(value.bl01) << " "
                                                 << amp::Temperatures::LBR << " " << celsiusStr(value.lbr));
    std::lock_guard lock(m_valuesMutex);
    // NextTrans writes other keys of the same module's map, so the values are assigned channel by
    // channel; replacing the whole map would drop DRV1 and DRV2.
    auto& temperatures = m_values.temperatures[module];
    temperatures[amp::Temperatures::BL0] = value.bl0;
    temperatures[amp::Temperatures::BL1] = value.bl1;
    temperatures[amp::Temperatures::BL01] = value.bl01;
    temperatures[amp::Temperatures::LBR] = value.lbr;
}

void LimitsCheckerOld::NextTrans(hw::BusModule const& module, MainAmpTransistors const& value)
{
    double const drv1 = value.drvs[0].temperature;
    double const drv2 = value.drvs[1].temperature;
    KX_LCO_DEBUG("NextTrans", _idStr(module) << " " << amp::Temperatures::DRV1 << " " << celsiusStr(drv1) << " "
                                             << amp::Temperatures::DRV2 << " " << celsiusStr(drv2));
    std::lock_guard lock(m_valuesMutex);
    auto& temperatures = m_values.temperatures[module];
    temperatures[amp::Temperatures::DRV1] = drv1;
    temperatures[amp::Temperatures::DRV2] = drv2;
}

// Copies all values under one lock, so a round judges a fixed state and does not hold up the
// listeners while it writes entries.
LimitsCheckerOld::Values LimitsCheckerOld::_snapshot() const
{
    std::lock_guard lock(m_valuesMutex);
    return m_values;
}

// --- The round ------------------------------------------------------------------

void LimitsCheckerOld::_doChecks()
{
    // Comes before the RF question, so the ACB inputs are checked with RF off as well.
    m_unit.hw().acbIn().CheckMeasured();
    if (!m_unit.RfOperateIsOn()) {
        return;
    }
    // Held from the window's test on: a reset that comes meanwhile starts a
    // window this round respects.
    std::lock_guard lock(m_roundMutex);
    // _resetValues restarts this time, so no limit is judged until more than window has passed
    // since; at exactly window the round still waits.
    if (m_windowStart.elapsed() <= window) {
        KX_LCO_DEBUG("DoChecks", "not elapsed");
        return;
    }
    // Asked once, so all channels of this round are judged by the same answer.
    bool const unmuted = unmuteCompleted();
    // For F and FG units the limitsChecker replaces all the checks below.
    if (m_unit.IsTypeFOrFG()) {
        if (!m_unit.limitsChecker()(unmuted, m_unit.limits())) {
            _setError();
        }
        return;
    }
    Values const values = _snapshot();
    // The results of the voltage and gate checks do not reach _setError here; those of drain
    // currents and temperatures do. The gate check precedes _checkCurr because both work on the
    // m_currents records, which then already hold this round's gate events.
    _checkPdVolt();
    _checkCurrGate(values);
    _checkAmpVolt(GetAmpsUsed());
    bool const currentsOk = _checkCurr(values, unmuted);
    if (!currentsOk) {
        KX_LCO_DEBUG("DoChecks", "currents failed");
    }
    bool const temperaturesOk = _checkTemp(values);
    if (!temperaturesOk) {
        KX_LCO_DEBUG("DoChecks", "temperatures failed");
    }
    // Both checks have run by now, so a current failure does not keep the temperatures from being
    // counted, and the error is set once for both.
    if (!currentsOk || !temperaturesOk) {
        _setError();
    }
}

// Entries may already be written when this declines: the unit error also needs the
// temperature-and-current check to be active and the interlock to be closed.
void LimitsCheckerOld::_setError() const
{
    if (m_unit.hw().acbIn().ExcRegErrorStateActiv()) {
        return;
    }
    if (IsTempAndCurrentCheckActive() && InterlockClosed()) {
        m_unit.SetError();
    }
}

void LimitsCheckerOld::_checkPdVolt()
{
    for (IPd* pd : m_unit.hw().pds().get()) {
        pd->checkVoltages();
    }
}

void LimitsCheckerOld::_checkCurrGate(Values const& values)
{
    // Read once for the whole loop. While the unit has an error of its own the counters go on, but
    // failures 1 and 2 leave no service entry.
    bool const unitOk = UnitOk();
    for (auto const& [module, channels] : values.gate) {
        for (auto const& [channel, milliAmpere] : channels) {
            std::string const range =
                checkRangeStr<double>(milliAmpere, createStr(channel), {gateMin, gateMax}, &milliAmpereStr<double>);
            KX_LCO_DEBUG("CheckCurrGate", "amp" << module << " " << channel << " " << milliAmpereStr(milliAmpere)
                                                << " " << range);
            // Passes true only for a value below gateMin, in each round and without waiting for a
            // third failure; the warning below also covers values above gateMax.
            m_currents(module, channel).AddGateEvent(milliAmpere < gateMin);
            std::string text = _idStr(module) + " Gate" + range;
            // The order matters: the module is marked as warned only when Check answers true. This
            // gives one W235 per module: if a second channel reaches its third failure later,
            // insert finds the module and no entry follows until _resetValues clears m_gateWarned.
            if (Check(range.empty(), m_gateCounters[{module, channel}], text, false, unitOk) &&
                m_gateWarned.insert(module).second) {
                Log(lgb::code::W235(), module, text);
            }
        }
    }
}

void LimitsCheckerOld::_checkAmpVolt(std::vector<AmpOld*> const& amps)
{
    bool const unitOk = UnitOk();
    for (AmpOld* amp : amps) {
        if (amp->Type() != AmpType::preAmpCDE) {
            continue;
        }
        hw::BusModule const module = amp->Index().busModule();
        for (amp::Voltages const channel : kAmpVoltages) {
            // An empty text means that the channel is good; otherwise it becomes the text of the
            // entry.
            std::string text = amp->Check(channel);
            if (Check(text.empty(), m_voltCounters[{channel, module}], text, false, unitOk)) {
                Log(m_voltageCodes.at(channel), module, text);
            }
        }
    }
}

// Keeps the callers from using LimitsOld's lookups for types without limits: preAmpCDE has only a
// maximum temperature, mainAmpCDE has all four. For example, preAmpCDE with "MinMaxDrv" answers
// false, and _checkCurr then counts the channel as passed.
bool LimitsCheckerOld::_hasLimits(char const* operation, AmpType type)
{
    bool const has = std::string_view(operation) == "TempMax"
                         ? type == AmpType::preAmpCDE || type == AmpType::mainAmpCDE
                         : type == AmpType::mainAmpCDE;
    if (!has && m_noLimitsGates[{operation, type}].pass()) {
        // The owner's line, once a minute per type: it would otherwise come
        // with every measurement.
        if (std::string_view(operation) == "TempMax") {
            LimitsOld::TempMax(type);
        } else if (std::string_view(operation) == "MinMaxDrv") {
            LimitsOld::MinMaxDrv(type);
        } else if (std::string_view(operation) == "MinMaxPreDrv") {
            LimitsOld::MinMaxPreDrv(type);
        } else {
            // Any other operation name lands here, so a new lookup needs its own branch.
            LimitsOld::MinMaxTrans(type);
        }
    }
    return has;
}

bool LimitsCheckerOld::_checkCurr(Values const& values, bool unmuted)
{
    // Every record first: the all-too-low question looks at all of them.
    for (auto const& [module, channels] : values.drain) {
        for (auto const& [channel, milliAmpere] : channels) {
            m_currents(module, channel).value = milliAmpere;
        }
    }
    bool ok = true;
    for (auto const& [module, channels] : values.drain) {
        for (auto const& [channel, milliAmpere] : channels) {
            // The call stands left of &&, so each channel is judged and counted even after an
            // earlier one failed.
            ok = _checkCurr(module, channel, milliAmpere, unmuted) && ok;
        }
    }
    return ok;
}

bool LimitsCheckerOld::_checkCurr(hw::BusModule const& module, amp::Currents channel, int milliAmpere, bool unmuted)
{
    AmpType const type = GetType(module);
    char const* const operation = AmpHelper::IsPreDrv(channel) ? "MinMaxPreDrv"
                                  : AmpHelper::IsDrv(channel)  ? "MinMaxDrv"
                                                               : "MinMaxTrans";
    if (!_hasLimits(operation, type)) {
        return true;
    }
    LimitsOld::MinMax const limits = AmpHelper::IsPreDrv(channel) ? LimitsOld::MinMaxPreDrv(type)
                                     : AmpHelper::IsDrv(channel)  ? LimitsOld::MinMaxDrv(type)
                                                                  : LimitsOld::MinMaxTrans(type);
    unsigned const min = m_limitsOld.GetCurrent(limits.first);
    unsigned max = m_limitsOld.GetCurrent(limits.second);
    // Until the unmute is completed only the pre-driver maximum is raised; the driver and
    // transistor maxima stay. The raised value is also the one shown in the text.
    if (!unmuted && limits.second == LimitCurrents::PreDrvMaxMainAmpCDE) {
        max += preDriverMaxRaise;
    }
    // Signed: a negative reading is below every minimum.
    bool const tooLow = unmuted && milliAmpere < static_cast<long long>(min);
    // Excluding tooLow keeps one reading from being both if min is set above max: with 500 and
    // 300, a reading of 400 after unmute is only too low. Without the cast, -5 would turn into
    // 4294967291 in the unsigned comparison and count as too high.
    bool const tooHigh = !tooLow && milliAmpere > static_cast<long long>(max);
    bool const ok = !tooLow && !tooHigh;
    std::string text = _idStr(module) + " " + createStr(channel) + " ";
    if (!ok) {
        text += mA(milliAmpere) + " too " + lowHighStr(tooLow) + ", " +
                outOfRangeStr<unsigned>({min, max}, [](unsigned v) { return mA(v); });
    }
    // Too high and too low share this counter, so two readings too high and one too low make three
    // failures. The reference shows the count that Check has advanced.
    unsigned& counter = m_currCounters[module][channel];
    // The answer is not used, because the handlers below decide when to report; the service entry
    // is switched off here, since the next step writes it.
    Check(ok, counter, text, true, false);
    // Failures 1 and 2 end here as passed. Readings in range go on to the handlers with both flags
    // false, so that a too-high wait can end there.
    if (!ok && counter < kReportedAt) {
        if (UnitOk()) {
            LogService(lgb::code::EService(), text);
        }
        return true;
    }
    // Both handlers run before their answers are joined; with the calls inside the &&, a high
    // failure would skip the low state.
    bool const highOk = _handleCurrTooHigh(module, channel, tooHigh, counter > kReportedAt, text);
    bool const lowOk = _handleCurrTooLow(module, channel, tooLow, text);
    return highOk && lowOk;
}

bool LimitsCheckerOld::_handleCurrTooHigh(hw::BusModule const& module, amp::Currents channel, bool tooHigh,
                                          bool pastThird, std::string const& text)
{
    // Power channels are not reported at the third failure: from then on each reading that is too
    // high calls StartTooHigh, any other ends a wait by clearing tooHighEnd, and the record's
    // Update decides about the report. The other channels report at exactly the third failure, and
    // only while the unit has no error of its own.
    if (AmpHelper::IsPower(channel)) {
        AmpCurrent& record = m_currents(module, channel);
        if (tooHigh) {
            record.StartTooHigh();
        } else if (record.IsTooHighWaiting()) {
            KX_LCO_DEBUG("HandleCurrTooHigh", "amp" << module << " " << channel << " no more too high");
            record.tooHighEnd = {};
        }
        return _manageHighCurrent(module, channel);
    }
    if (!tooHigh || pastThird || !UnitOk()) {
        return true;
    }
    LogError(module, LogId(channel, false, false), text);
    return false;
}

bool LimitsCheckerOld::_manageHighCurrent(hw::BusModule const& module, amp::Currents channel)
{
    AmpCurrent& record = m_currents(module, channel);
    switch (record.Update()) {
    case 0:
        return true;
    case 2:
        KX_BL_LOG_1MIN(info, "ManageHighCurrent CTOOR " << _idStr(module) << " " << channel);
        KX_LCO_DEBUG("ManageHighCurrent", "CTOOR " << _idStr(module) << " " << channel);
        return true;
    default:
        break;
    }
    KX_LCO_DEBUG("ManageHighCurrent", "amp" << module << " " << channel << " too high");
    unsigned const max = m_limitsOld.GetCurrent(LimitsOld::MinMaxTrans(GetType(module)).second);
    // The caller's text does not fit, because this also runs for readings in range, whose text
    // holds no value. _checkCurr stored the record's value before it judged any channel of this
    // round.
    std::string const text = _idStr(module) + " " + createStr(channel) + " " + mA(record.value) + " > " +
                             textAndSupplement("max", mA(max));
    // Once reported is set, a further too-high answer goes only to the application log and counts
    // as passed, so E83 is not repeated.
    if (record.reported) {
        KX_BL_LOG_1MIN(error, "ManageHighCurrent " << text);
        KX_LCO_DEBUG("ManageHighCurrent", text);
        return true;
    }
    if (!UnitOk()) {
        return true;
    }
    LogError(module, lgb::code::E83(), text);
    if (!IsTempAndCurrentCheckActive()) {
        // Nothing else stops the next wait's E83: the unit error is not set.
        record.reported = true;
    }
    return false;
}

bool LimitsCheckerOld::_handleCurrTooLow(hw::BusModule const& module, amp::Currents channel, bool tooLow,
                                         std::string const& text)
{
    AmpCurrent& record = m_currents(module, channel);
    KX_LCO_DEBUG("HandleCurrTooLow", text << " old state=" << record.tooLowState);
    // A low current is reported at most once per reset, because the state moves to stateTooLow
    // whether or not an entry follows. A channel that is low alone gives a warning and passes; the
    // error and the failed result need AreAllOfTypeTooLow. For a pre-driver these are W204 and
    // E204.
    switch (record.tooLowState) {
    case AmpCurrent::stateTooLow:
        // Reported; stays so until the next reset, also when back in range.
        return true;
    case AmpCurrent::stateTooLowBeforeReset:
        if (!tooLow) {
            record.tooLowState = AmpCurrent::stateNormal;
            return true;
        }
        // Unlike the default case, this one writes no warning for a channel that is low alone;
        // only the error for all of its type can follow.
        record.tooLowState = AmpCurrent::stateTooLow;
        if (UnitOk() && m_currents.AreAllOfTypeTooLow(channel)) {
            LogError(module, LogId(channel, true, false), text);
            return false;
        }
        return true;
    default:
        if (!tooLow) {
            return true;
        }
        // Set before the unit is asked, so a low current found while the unit has an error of its
        // own gets no later entry either, until the state changes again.
        record.tooLowState = AmpCurrent::stateTooLow;
        if (!UnitOk()) {
            return true;
        }
        if (m_currents.AreAllOfTypeTooLow(channel)) {
            LogError(module, LogId(channel, true, false), text);
            return false;
        }
        Log(LogId(channel, true, true), module, text);
        return true;
    }
}

bool LimitsCheckerOld::_checkTemp(Values const& values)
{
    bool ok = true;
    bool const unitOk = UnitOk();
    for (auto const& [module, channels] : values.temperatures) {
        AmpType const type = GetType(module);
        if (!_hasLimits("TempMax", type)) {
            continue;
        }
        unsigned const max = m_limitsOld.GetTemperature(LimitsOld::TempMax(type));
        for (auto const& [channel, celsius] : channels) {
            // A temperature equal to the maximum passes: with 85, a value of 85.0 is good and 85.1
            // is a failure.
            bool const tooHigh = celsius > max;
            std::string text = _idStr(module) + " " + createStr(channel) + " ";
            if (tooHigh) {
                text += celsiusStr(celsius) + " > " + textAndSupplement("max", celsiusStr(max));
            }
            // Only the third failure gives E1 and fails the round; later ones pass, so they do not
            // ask for the unit error again. unitOk governs just the service entries of failures 1
            // and 2, not this report.
            if (Check(!tooHigh, m_tempCounters[module][channel], text, true, unitOk)) {
                LogError(module, lgb::code::E1(), text);
                ok = false;
            }
        }
    }
    return ok;
}

// --- Logbook --------------------------------------------------------------------

void LimitsCheckerOld::Log(lgb::code::Code const& code, hw::BusModule const& module, std::string const& text) const
{
    if (!InterlockClosed()) {
        return;
    }
    m_unit.AddLogbookEntry(code, lgb::params::createBusModuleAndService(module.bus, module.module, text));
}

// Two ACB states alter the entry: ExcRegErrorStateActiv drops it, and IsExcRegRfInhibitMod
// replaces the code with E15 but keeps module and text, so an E83 appears as E15. The callers
// report their failure either way.
void LimitsCheckerOld::LogError(hw::BusModule const& module, lgb::code::Code const& code,
                                std::string const& text) const
{
    IAcbIn const& acbIn = m_unit.hw().acbIn();
    if (acbIn.ExcRegErrorStateActiv()) {
        return;
    }
    if (acbIn.IsExcRegRfInhibitMod()) {
        Log(lgb::code::E15(), module, text);
    } else {
        Log(code, module, text);
    }
}

void LimitsCheckerOld::LogService(lgb::code::ServiceCode const& code, std::string const& text) const
{
    if (!InterlockClosed()) {
        return;
    }
    m_unit.AddLogbookEntryService(code, text);
}

// Too high has no warning code, so warning matters only together with low: for a driver, low gives
// W63 or E63 and high gives E62 in both cases. As in _checkCurr, a channel that is neither
// pre-driver nor driver counts as a transistor.
lgb::code::Code LimitsCheckerOld::LogId(amp::Currents channel, bool low, bool warning)
{
    using namespace lgb::code;
    if (AmpHelper::IsPreDrv(channel)) {
        return !low ? Code(E205()) : warning ? Code(W204()) : Code(E204());
    }
    if (AmpHelper::IsDrv(channel)) {
        return !low ? Code(E62()) : warning ? Code(W63()) : Code(E63());
    }
    return !low ? Code(E83()) : warning ? Code(W6()) : Code(E6());
}

} // namespace businesslogic::vtx
