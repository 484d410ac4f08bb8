/*
 * Runs the fan supervision and control cycle of a unit. Each cycle first compares the tachometers
 * with the fitted fans and records defects as warnings or an error in the unit, then picks a speed
 * from the unit's state and the measured temperatures. Because the warnings live in the unit, a
 * defect found by the supervision can already raise the speed in the same cycle. A chosen
 * percentage passes through one function that converts it to an inverted potentiometer value and
 * writes it only when it differs from the current one.
 */
#include "unit/fans/Fans.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>

#include "BusinessLog.h"
#include "ISystemUnitSettings.h"
#include "businesslogic/vtx/Execute.h"
#include "businesslogic/vtx/MonotonicClock.h"
#include "config/Config.h"
#include "helper/Texts.h"
#include "lgb/Params.h"
#include "lgb/code/Codes.h"
#include "unit/IUnit.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/IAcbIn.h"
#include "unit/hw/IAcbOut.h"
#include "unit/hw/IUnitHw.h"
#include "unit/hw/amps/IAmps.h"
#include "unit/hw/old/AmpOld.h"

// "<function> Fans: <message>" at `level`.
#define FANS_LOG(level, function, stream_expr) KX_BL_LOG(level, function " Fans: " << stream_expr)
// The debug form: the source and the function.
#define FANS_LOG_DEBUG(function, stream_expr) KX_BL_LOG(debug, "src/unit/fans/Fans:" function " " << stream_expr)
// At `level` once a minute from this site, and at debug level every time.
#define FANS_LOG_1MIN(level, function, stream_expr)                  \
    do {                                                             \
        KX_BL_LOG_1MIN(level, function " Fans: " << stream_expr);    \
        FANS_LOG_DEBUG(function, stream_expr);                       \
    } while (0)

namespace businesslogic::vtx {

namespace {

using namespace std::chrono_literals;

using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::enums::TypeUnit;

// The scale is inverted: this largest value means stopped and 0 means full speed.
constexpr unsigned int kPotiMax = 1023;
// The fans turn on for their supervision only after this, so that a fan
// still spinning up or down is not taken for a defective one.
constexpr auto kSettleAfterFanOnOff = 9s;
// How long the fans go on after RF off: not at all.
constexpr auto kPostCooling = 0s;

constexpr double kFull = 100.0;
constexpr double kStopped = 0.0;
// Mode 1 of the CDE and DE families below 65 'C, and their calibration.
constexpr double kCdeReduced = 80.0;
constexpr double kAfterRfOffCooling = 40.0;

// The list must not be empty, or the division 0.0 / 0.0 gives NaN. MaxPercentAverage checks this
// before calling.
double mean(std::vector<double> const& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

std::string percentText(double percent)
{
    return percentStr(percent);
}

// A potentiometer value before it is clamped: whole, or "inf" as it is.
std::string potiText(double poti)
{
    return toStringFixed<double, 0, true>(std::round(poti));
}

} // namespace

Fans::Fans(IUnit& unit, IUnitHw& unitHw, ILimitsOld& limitsOld, ISystemUnitSettings const& settings)
    : m_unit(unit), m_unitHw(unitHw), m_limitsOld(limitsOld), m_settings(settings)
{}

void Fans::manage()
{
    bool const active = m_settings.GetFanCtrlAndChkActive();
    if (!active) {
        FANS_LOG_DEBUG("manage", "fans not active");
    }
    // Done before the active check, so the thread gets its name even when fan control is switched
    // off. The plain bool is enough because cycles run one at a time on one thread.
    if (!m_threadNamed) {
        m_threadNamed = true;
        common::setThreadName("fans");
        FANS_LOG(info, "manage", "thread " << quote("fans") << " started, ctrlAndChkActive=" << active
                                           << " ctrlMode1=" << m_settings.FanCtrlModeStr());
    }
    if (active) {
        // Check comes first so that Control sees a fan warning set or reset in this cycle.
        Check();
        Control();
    } else if (m_unit.RfOperateIsOn()) {
        FANS_LOG_1MIN(warning, "manage", "ctrlAndChk deactivated");
    }
}

bool Fans::isF() const
{
    return m_unit.IsTypeFOrFG();
}

bool Fans::IsCalOrSelfTest() const
{
    // Read once, so both comparisons judge the same state.
    StateRfOperate const state = m_unit.RfOperateState();
    return state == StateRfOperate::biasCurrCal || state == StateRfOperate::selfTest;
}

Fans::Addresses Fans::GetAmps() const
{
    Addresses addresses;
    for (auto const& entry : m_unitHw.hwOld().GetAmps().Get()) {
        addresses.insert(entry.first);
    }
    return addresses;
}

bool Fans::AmpsAreUsed() const
{
    if (isF()) {
        IAmps const& amps = m_unitHw.amps();
        return !amps.getMains().empty() || !amps.getPres().empty();
    }
    return !GetAmps().empty();
}

bool Fans::IsWarning() const
{
    // The warning counts only with RF on and amplifiers in use; otherwise Control goes on to its
    // later cases.
    return m_unit.RfOperateIsOn() && AmpsAreUsed() && m_unit.IsWarningFans();
}

void Fans::LogEntry(lgb::code::Code const& code, std::string const& text) const
{
    m_unit.AddLogbookEntry(code, text);
}

void Fans::RelayOnOld(bool on) const
{
    PabsOld const& pabs = m_unitHw.hwOld().pabs_;
    if (!pabs.PabExists(0)) {
        return;
    }
    PabOld* const pab = pabs.GetPab(0);
    // SetSpeed may ask for the same state cycle after cycle, so the relay is switched only when
    // its state differs.
    if (pab == nullptr || pab->relayState == on) {
        return;
    }
    if (!pab->RelayOn(on)) {
        LogEntry(lgb::code::E82(), "");
    }
}

void Fans::_fillTemps(Temperatures const& measured, hw::BusModule const& module, std::vector<double>& temps)
{
    auto const found = measured.find(module);
    // A module without measurements adds nothing, which lets callers recognise missing
    // temperatures by an empty container.
    if (found == measured.end()) {
        return;
    }
    for (auto const& entry : found->second) {
        temps.push_back(entry.second);
    }
}

void Fans::_fillTemps(Temperatures const& measured, hw::BusModule const& module, std::set<double>& temps)
{
    auto const found = measured.find(module);
    if (found == measured.end()) {
        return;
    }
    for (auto const& entry : found->second) {
        // A NaN compares false with everything and would break the set's
        // order.
        if (!std::isnan(entry.second)) {
            temps.insert(entry.second);
        }
    }
}

void Fans::_fillTemps(Temperatures const& measured, amp::Role role, std::vector<double>& temps) const
{
    // Works on the map passed in, so that calls for several roles can use the same copy of the
    // measurements.
    for (auto const& [address, amp] : m_unitHw.hwOld().GetAmps().Get()) {
        if (amp->Is(role)) {
            _fillTemps(measured, address, temps);
        }
    }
}

void Fans::FillTemps(hw::BusModule const& module, std::vector<double>& temps) const
{
    _fillTemps(m_limitsOld.MeasuredTemps(), module, temps);
}

void Fans::FillTemps(hw::BusModule const& module, std::set<double>& temps) const
{
    _fillTemps(m_limitsOld.MeasuredTemps(), module, temps);
}

void Fans::FillTemps(amp::Role role, std::vector<double>& temps) const
{
    _fillTemps(m_limitsOld.MeasuredTemps(), role, temps);
}

double Fans::MaxTemp() const
{
    Addresses const amps = GetAmps();
    Temperatures const measured = m_limitsOld.MeasuredTemps();
    std::set<double> temps;
    for (auto const& address : amps) {
        _fillTemps(measured, address, temps);
    }
    if (!temps.empty()) {
        // The set is sorted in ascending order, so its last element is the highest temperature.
        return *temps.rbegin();
    }
    if (amps.empty()) {
        // Below every band.
        return std::numeric_limits<double>::min();
    }
    // Unknown temperatures of running amplifiers: the fans run at full
    // speed in every mode.
    FANS_LOG_1MIN(error, "MaxTemp", "no temps for " << amps.size() << " amps");
    return std::numeric_limits<double>::infinity();
}

std::set<Fans::FreqRange> Fans::GetFreqRanges() const
{
    return {FreqRange::CDE};
}

double Fans::MaxTemp(FreqRange& range) const
{
    // The temporary set lives until the end of this statement, so the value is copied out in time.
    // The set must have a member, as begin() is dereferenced unchecked.
    range = *GetFreqRanges().begin();
    return MaxTemp();
}

double Fans::MaxPercentAverage() const
{
    Temperatures const measured = m_limitsOld.MeasuredTemps();
    std::vector<double> pres;
    // Both preamplifier roles go into one list and share one mean; the main amplifiers get their
    // own.
    _fillTemps(measured, amp::Role::prePre, pres);
    _fillTemps(measured, amp::Role::pre, pres);
    std::vector<double> mains;
    _fillTemps(measured, amp::Role::main, mains);
    if (pres.empty() && mains.empty()) {
        FANS_LOG_1MIN(error, "MaxPercentAverage", "no temps");
        return std::numeric_limits<double>::infinity();
    }
    double average = 0.0;
    if (pres.empty()) {
        average = mean(mains);
    } else if (mains.empty()) {
        average = mean(pres);
    } else {
        // The hotter group decides, so a cool group cannot hide a hot one.
        average = std::max(mean(pres), mean(mains));
    }
    // Rises by 1.5 % per degree. With means of 40 for the preamplifiers and 50 for the mains, 50 *
    // 1.5 - 20 gives 55 %, which Poti turns into 460.
    return average * 1.5 - 20.0;
}

std::string Fans::FansStr(bool has0, bool ok0, bool has1, bool ok1)
{
    std::string text;
    if (has0) {
        text += textAndSupplement("fan0", okNotOkStr(ok0));
    }
    if (has0 && has1) {
        text += " ";
    }
    if (has1) {
        text += textAndSupplement("fan1", okNotOkStr(ok1));
    }
    return text;
}

unsigned int Fans::Poti(double percent, std::string const& text)
{
    // Compared in double and clamped before rounding: an infinite or
    // out-of-range value has no integer.
    double const poti = (1.0 - percent / 100.0) * kPotiMax;
    // NaN would fail both range checks below and reach the integer cast, which is undefined for
    // it.
    if (std::isnan(poti)) {
        FANS_LOG_1MIN(error, "Poti", text << " " << percentText(percent) << " leads to no poti, using 0");
        return 0;
    }
    double const rounded = std::round(poti);
    // Reached by percentages above 100: 110 % gives -102.3. An infinite percentage becomes minus
    // infinity and also ends at full speed.
    if (rounded < 0.0) {
        FANS_LOG_1MIN(error, "Poti", text << " " << percentText(percent) << " leads to negative poti "
                                          << potiText(poti));
        return 0;
    }
    // Reached by negative percentages: a mean of 10 'C gives -5 % and a value of 1074.15, which is
    // held at the stopped end.
    if (rounded > kPotiMax) {
        std::string const limit = valueAndName<unsigned int, 0>(kPotiMax, "max");
        FANS_LOG_1MIN(error, "Poti", text << " " << percentText(percent) << " leads to poti " << potiText(poti)
                                          << " which is greater " << limit);
        return kPotiMax;
    }
    // The value now lies in 0..1023, so the cast is exact. 80 % gives 204.6 and so 205; 40 % gives
    // 613.8 and so 614.
    return static_cast<unsigned int>(rounded);
}

void Fans::SetSpeed(double percent, std::string const& text) const
{
    IAcbOut& out = m_unitHw.acbOut();
    unsigned int const old = out.PotiFan();
    unsigned int const poti = Poti(percent, text);
    // Comes before the comparison below, so the relay is brought into line even when the
    // potentiometer value stays the same. Only 1023 switches it off.
    if (m_unit.RfOperateIsOff() && !isF()) {
        RelayOnOld(poti < kPotiMax);
    }
    if (poti == old) {
        return;
    }
    if (isF()) {
        FANS_LOG(info, "SetSpeed",
                 percentText(percent) << " for " << text << " -> change poti from " << old << " to " << poti);
    } else {
        FANS_LOG_DEBUG("SetSpeed",
                       percentText(percent) << " for " << text << " -> change poti from " << old << " to " << poti);
    }
    out.SetPotiFanAndFanOnOff(poti);
}

void Fans::Check() const
{
    IAcbOut const& out = m_unitHw.acbOut();
    // Fans that are switched off are not supervised, as a missing tachometer signal would then say
    // nothing about a defect.
    if (out.AreFansOff()) {
        return;
    }
    if (!AmpsAreUsed()) {
        return;
    }
    // The wait restarts with every switching on or off.
    if (out.TimePointOfLastFanOnOff() + kSettleAfterFanOnOff > monotonicNow()) {
        return;
    }
    CheckSpeeds();
}

void Fans::CheckSpeeds() const
{
    IAcbIn const& in = m_unitHw.acbIn();
    bool const has0 = m_unit.HasFan0();
    bool const has1 = m_unit.HasFan1();
    // A fan that is not fitted counts as ok, so a unit without fans takes the first branch and
    // reports nothing.
    bool const ok0 = in.TachoFan0() || !has0;
    bool const ok1 = in.TachoFan1() || !has1;

    if (ok0 && ok1) {
        if (m_unit.IsWarningFans()) {
            m_unit.ResetWarningFans();
        }
        return;
    }
    if (has0 && has1 && ok0 != ok1) {
        // While the unit already has an error of its own, no fan warning is added.
        if (m_unit.ErrorCausedByOwnUnit()) {
            return;
        }
        // Once per defective fan: again only when the warning names the
        // other one.
        if (m_unit.IsWarningFans() && ok0 != m_unit.IsWarningFan0()) {
            return;
        }
        FANS_LOG(warning, "CheckSpeeds", FansStr(true, ok0, true, ok1));
        // ok0 means fan 1 is the defective one.
        LogEntry(lgb::code::W78(), lgb::params::createFans(ok0));
        if (ok0) {
            m_unit.SetWarningFan1();
        } else {
            m_unit.SetWarningFan0();
        }
        return;
    }
    // From here no fitted fan turns, whether one or two are fitted. The single-fan warning is
    // dropped because the error replaces it.
    if (m_unit.IsWarningFans()) {
        m_unit.ResetWarningFans();
    }
    // Set by SetError below or by another cause, this keeps E79 from being logged in every cycle.
    if (m_unit.ErrorCausedByOwnUnit()) {
        return;
    }
    FANS_LOG(error, "CheckSpeeds", FansStr(has0, ok0, has1, ok1));
    LogEntry(lgb::code::E79(), "");
    m_unit.SetError();
}

void Fans::Control() const
{
    // The first case that holds decides alone. An open interlock therefore stops the fans even
    // when a fan warning would ask for full speed.
    if (m_unit.isInterlockOpen()) {
        ControlOpenInterlock();
    } else if (IsWarning()) {
        ControlWarning();
    } else if (IsCalOrSelfTest()) {
        ControlCalSelfTest();
    } else if (m_settings.GetFanCtrlMode1()) {
        ControlMode1();
    } else {
        ControlMode2();
    }
}

void Fans::ControlOpenInterlock() const
{
    SetSpeed(kStopped, "openInterlock");
}

void Fans::ControlWarning() const
{
    SetSpeed(kFull, "fanWarning");
}

void Fans::ControlCalSelfTest() const
{
    // Full speed for the AB family and every other valid type.
    double speed = kFull;
    if (!m_unit.IsTypeValid()) {
        speed = kStopped;
    } else if (m_unit.IsTypeCDEOrDE()) {
        // 80 % becomes potentiometer value 205.
        speed = kCdeReduced;
    }
    SetSpeed(speed, "calOrSelfTest, " + fixedText<TypeUnit, 3>(m_unit.GetType()));
}

void Fans::ControlMode1() const
{
    std::string const text = "fanMode1";
    // With RF on but no amplifiers in use, the speed is left as it is.
    if (m_unit.RfOperateIsOn() && AmpsAreUsed()) {
        FreqRange range = FreqRange::undefined;
        double const temp = MaxTemp(range);
        // Exactly 65.0 already means full speed, and so does the infinity that MaxTemp returns for
        // missing temperatures.
        double speed = temp < 65.0 && (range == FreqRange::CDE || range == FreqRange::DE) ? kCdeReduced : kFull;
        if (isF()) {
            // F and FG units run at full speed at any temperature; the temperature read above then
            // only appears in the log text.
            speed = kFull;
            range = FreqRange::F;
        }
        SetSpeed(speed, text + " maxTemp=" + celsiusStr(temp) + " " + FreqRangeStr(range));
    }
    ControlRfOff(text);
}

void Fans::ControlMode2() const
{
    std::string const text = "fanMode2";
    if (m_unit.RfOperateIsOn()) {
        IAcbOut const& out = m_unitHw.acbOut();
        double const temp = MaxTemp();
        double speed = kFull;
        // The bands include their lower limit: 40.0 belongs to the hysteresis band and 43.0 to the
        // regulated one. From 65.0 on, no branch matches and full speed remains.
        if (temp < 40.0) {
            speed = kStopped;
        } else if (temp < 43.0) {
            // Lower hysteresis band: fans that are off stay off.
            speed = out.AreFansOff() ? kStopped : MaxPercentAverage();
        } else if (temp < 60.0) {
            speed = MaxPercentAverage();
        } else if (temp < 65.0) {
            // Upper hysteresis band: fans at full speed stay there.
            speed = out.AreFansMax() ? kFull : MaxPercentAverage();
        }
        if (isF()) {
            speed = kFull;
        }
        SetSpeed(speed, text + " maxTemp=" + celsiusStr(temp));
    }
    // Called after the RF-on part too; it checks the RF state itself and does nothing unless RF is
    // off.
    ControlRfOff(text);
}

void Fans::ControlRfOff(std::string const& text) const
{
    // Once the fans are off there is nothing left to stop, so later cycles end here.
    if (!m_unit.RfOperateIsOff() || !m_unitHw.acbOut().AreFansOn()) {
        return;
    }
    // Negative once RF has been off for longer than the post-cooling time. With that time at zero,
    // the first cycle after RF off stops the fans.
    auto const remaining = m_unit.TimePointOfLastRfOff() + kPostCooling - monotonicNow();
    // The limit of one second keeps the truncated number in the text at 1 or more.
    if (remaining >= 1s) {
        SetSpeed(kAfterRfOffCooling,
                 text + " " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(remaining).count()) +
                     "s remain for cooling after rfOff");
    } else {
        SetSpeed(kStopped, text + " rfOff");
    }
}

} // namespace businesslogic::vtx
