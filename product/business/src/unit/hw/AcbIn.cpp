/*
 * Keeps the latest value of each board input and turns changes of the switching inputs into
 * actions on the unit, the ACB outputs and the system master. A slot first swaps the new value in
 * atomically and goes on only when it differs, so repeated reports cause no second reaction.
 * Interlock changes run through slotInterlock to OnInterlockChanged, which switches RF off or on
 * through the system master and shares m_rfOnPending with the error-state slot. Temperature and
 * voltages are only stored by their slots; CheckMeasured judges them later against fixed limits.
 * The unit must be reachable through the business object before init is called.
 */
#include "unit/hw/AcbIn.h"

#include <utility>

#include "BusinessLog.h"
#include "IBusiness.h"
#include "ISystemUnitSettings.h"
#include "businesslogic/vtx/StringUtils.h"
#include "helper/Texts.h"
#include "lgb/Params.h"
#include "lgb/code/Codes.h"
#include "unit/IUnit.h"
#include "unit/hw/CheckRange.h"
#include "unit/hw/IAcbOut.h"
#include "unit/hw/IUnitHw.h"
#include "unit/limits/old/ILimitsOld.h"

namespace businesslogic::vtx {

namespace {

using Voltages = IAcbIn::Voltages;

// One row per voltage: label for the text, lower and upper limit in volts, and the code entered in
// the logbook. For the negative supply the lower limit is the more negative one, -6.5 before -5.5.
std::map<Voltages, AcbIn::VoltageLimits> voltageLimits()
{
    return {
        {Voltages::p5v, {"5V", 4.5, 5.5, lgb::code::W250()}},
        {Voltages::p5vFpga, {"5V_FPGA", 4.5, 5.5, lgb::code::W251()}},
        {Voltages::p3v5, {"3V5", 3.3, 3.7, lgb::code::W252()}},
        {Voltages::p12vSwitched, {"12V_SWITCHED", 10.5, 13.0, lgb::code::W253()}},
        {Voltages::p6v, {"6V", 5.5, 6.5, lgb::code::W254()}},
        {Voltages::p1v8Pl, {"1V8_PL", 1.6, 2.0, lgb::code::W255()}},
        {Voltages::m6v, {"-6V", -6.5, -5.5, lgb::code::W256()}},
    };
}

// Sets which voltages CheckVolts visits and in what order. Each entry needs a row in
// voltageLimits, because GetVoltageLimits throws for a missing one.
constexpr Voltages kVoltages[] = {Voltages::p5v,          Voltages::p5vFpga, Voltages::p3v5, Voltages::p12vSwitched,
                                  Voltages::p6v,          Voltages::p1v8Pl,  Voltages::m6v};

// The enumerator's number is the position in both m_measured and m_counters, so a new voltage
// needs both arrays enlarged.
unsigned indexOf(Voltages voltage)
{
    return static_cast<unsigned>(voltage);
}

std::string optionalStr(std::optional<bool> const& value)
{
    return value ? toStringFixed<bool, 3, true>(*value) : std::string("empty_optional_value");
}

/// Stores `value` unless `stored` holds it already, as one atomic step;
/// the previous content when it stored, nothing otherwise.
std::optional<std::optional<bool>> exchangeIfChanged(std::atomic<std::optional<bool>>& stored,
                                                     std::optional<bool> value)
{
    // The result is nested: the outer optional says whether a change was stored, the inner one is
    // the old content. With an empty store and the value false, false is stored and the result
    // holds an empty optional, which callers read as a first report.
    std::optional<bool> expected = stored.load();
    while (expected != value) {
        // A failed exchange reloads `expected`, so the loop compares again. When two threads bring
        // the same value, one stores it and the other leaves with nothing, and the reaction runs
        // once.
        if (stored.compare_exchange_weak(expected, value)) {
            return expected;
        }
    }
    return std::nullopt;
}

} // namespace

// Only a snapshot: the stored value may change right after the load. The slots use
// exchangeIfChanged instead, which compares and stores in one step.
bool isValueChanged(std::atomic<std::optional<bool>> const& stored, bool value)
{
    std::optional<bool> const current = stored.load();
    return !current || *current != value;
}

bool valueOrFalse(std::atomic<std::optional<bool>> const& stored)
{
    return stored.load().value_or(false);
}

lgb::code::Code getInterlock0LgbCode(bool closed)
{
    if (closed) {
        return lgb::code::I128();
    }
    return lgb::code::I127();
}

lgb::code::Code getInterlock1LgbCode(bool closed)
{
    if (closed) {
        return lgb::code::I130();
    }
    return lgb::code::I129();
}

AcbIn::AcbIn(IBusiness& business, AcbSystemMasterLookup systemMaster)
    : m_business(business),
      m_systemMaster(systemMaster ? std::move(systemMaster) : AcbSystemMasterLookup(acbSystemMasterOf)),
      m_limits(voltageLimits())
{
}

AcbIn::~AcbIn() = default;

// Asked for on every use and not in the constructor, so the object can be built before the unit
// can be reached.
IUnit& AcbIn::unit() const
{
    return m_business.GetUnit();
}

IAcbOut& AcbIn::acbOut() const
{
    return unit().hw().acbOut();
}

// Null on a unit that does not lead the system, so callers test the pointer before each use.
IAcbSystemMaster* AcbIn::systemMaster() const
{
    return m_systemMaster(m_business);
}

void AcbIn::init()
{
    // Released by the destructor: the unit, which owns the value, outlives
    // its hardware and so this object.
    m_unitInterlockConnection = unit().isInterlockOpenVal().connect([this](std::optional<bool> const& open) {
        // An empty value means the state is not known yet; Aux6 and the interlock marks then stay
        // as they are.
        if (open) {
            onUnitInterlockChanged(*open);
        }
    });
}

// The marks are set on opening only and nothing is cleared here on closing; Aux6 follows in both
// directions.
void AcbIn::onUnitInterlockChanged(bool open)
{
    if (open) {
        unit().limitsOld().SetInterlockOpen();
        if (IAcbSystemMaster* master = systemMaster()) {
            master->SetInterlockOpen();
        }
    }
    acbOut().OutputAux6(open);
}

void AcbIn::slotTachoFan(char const* name, OptionalBool& stored, bool running, unsigned fan)
{
    if (!exchangeIfChanged(stored, running)) {
        return;
    }
    KX_BL_LOG(info, name << ' ' << running);
    // A fan that turns although the unit type has none is only logged. The warning comes once per
    // change to running, since repeated reports have already returned above.
    if (running && !(fan == 0 ? unit().HasFan0() : unit().HasFan1())) {
        KX_BL_LOG(warning, name << ' ' << UnexpectedFanStr());
    }
}

void AcbIn::SlotTachoFan0(bool running)
{
    slotTachoFan("SlotTachoFan0", m_tachoFan0, running, 0);
}

void AcbIn::SlotTachoFan1(bool running)
{
    slotTachoFan("SlotTachoFan1", m_tachoFan1, running, 1);
}

void AcbIn::SlotExcRegErrorStateActiv(bool active)
{
    // The first report counts as a change even when it is false, so the unit state and the alarm
    // contacts are brought in line once at start.
    auto const previous = exchangeIfChanged(m_excRegErrorStateActiv, active);
    if (!previous) {
        return;
    }
    std::string const text = createStr("SlotExcRegErrorStateActiv ", active);
    KX_BL_LOG(info, text);
    // The first report is no transition, so it goes to the log but not to the logbook.
    if (previous->has_value()) {
        AddLogbookEntryServiceInfo(text);
    }
    if (active) {
        unit().SetStateError();
    } else {
        unit().SetStateNoError();
    }
    acbOut().Alarms(active);
    if (active) {
        // RF switched off by a hardware error must not come back with the
        // next closing of the interlocks.
        ResetRfOnForInterlock();
        if (IAcbSystemMaster* master = systemMaster()) {
            master->RfOnMutex(false);
        }
    }
}

// Only stored and logged here; others ask for it through IsExcRegRfInhibitMod.
void AcbIn::SlotExcRegRfInhibitMod(bool active)
{
    if (exchangeIfChanged(m_excRegRfInhibitMod, active)) {
        KX_BL_LOG(info, "SlotExcRegRfInhibitMod " << active);
    }
}

void AcbIn::SlotOperateStandbyCont(bool closed)
{
    // The member starts as true, so a contact that is already closed at start is no edge and does
    // not switch RF. From there, the reports true, false, true toggle RF once, at the last one.
    bool const previous = m_operateStandbyCont.exchange(closed);
    if (previous == closed) {
        return;
    }
    KX_BL_LOG(debug, "src/unit/hw/AcbIn:SlotOperateStandbyCont from " << previous << " to " << closed);
    if (!closed) {
        return;
    }
    std::string const text = changedFromTo(quote(toStringFixed<bool, 3, true>(previous)),
                                           quote(toStringFixed<bool, 3, true>(closed))) +
                             " -> ";
    IAcbSystemMaster* const master = systemMaster();
    if (master == nullptr) {
        KX_BL_LOG(info, "SlotOperateStandbyCont " << text << "but not system master");
        return;
    }
    // Under local control the contact is ignored, but its state is already stored, so the press is
    // not made up for after a return to remote.
    if (unit().GetLocal() == IUnit::LocalRemote::local) {
        KX_BL_LOG(info, "SlotOperateStandbyCont " << text << "but local");
        return;
    }
    bool const on = !master->IsRfOn();
    KX_BL_LOG(info, "SlotOperateStandbyCont " << text << "switch rf " << onOffStr(on));
    master->SetRfOn(on);
}

void AcbIn::SlotMuteEnableCont(bool enabled)
{
    // Starts as false, so a first report of false does nothing, while a first true activates
    // mute-ready.
    if (m_muteEnableCont.exchange(enabled) == enabled) {
        return;
    }
    IAcbSystemMaster* const master = systemMaster();
    if (master == nullptr) {
        KX_BL_LOG(info, "SlotMuteEnableCont " << enabled << " -> but not system master");
        return;
    }
    master->LgbSystemService(lgb::code::IService(), createStr("SlotMuteEnableCont ", enabled));
    master->ActivateMuteReadyByHw(enabled);
}

void AcbIn::slotInterlock(char const* name, OptionalBool& stored, std::optional<bool> closed, unsigned interlock)
{
    auto const previous = exchangeIfChanged(stored, closed);
    if (!previous) {
        return;
    }
    KX_BL_LOG(info, name << ' ' << optionalStr(closed));
    // The first report of an input sets the unit's state but makes no logbook entry, since nothing
    // has opened or closed yet.
    bool const wasInitialized = previous->has_value();
    ISystemUnitSettings const& settings = m_business.GetSystemUnitSettings();
    if (interlock == 1) {
        // Interlock 1 is input 0 and interlock 2 is input 1. The state is read back from the value
        // just stored; an input that has become unknown reads as open here.
        unit().interlock1Open(Interlock1Open());
        if (wasInitialized) {
            LogInterlock(getInterlock0LgbCode(Interlock0()), settings.GetModeInterlock1().value());
        }
    } else {
        unit().interlock2Open(Interlock2Open());
        if (wasInitialized) {
            LogInterlock(getInterlock1LgbCode(Interlock1()), settings.GetModeInterlock2().value());
        }
    }
    OnInterlockChanged();
}

void AcbIn::SlotInterlockGr0Cntr(std::optional<bool> closed)
{
    slotInterlock("SlotInterlockGr0Cntr", m_interlock0, closed, 1);
}

void AcbIn::SlotInterlockGr1Cntr(std::optional<bool> closed)
{
    slotInterlock("SlotInterlockGr1Cntr", m_interlock1, closed, 2);
}

void AcbIn::LogInterlock(lgb::code::Code const& code, InterlockMode mode) const
{
    if (IAcbSystemMaster* master = systemMaster()) {
        master->LgbDeviceLocal(code, lgb::params::createInterlockMode(mode));
    }
}

void AcbIn::OnInterlockChanged()
{
    // An unknown input reads as open. Without this return, a closed report from input 0 alone
    // would look like an open interlock and switch RF off before input 1 has reported.
    if (!InterlocksInitialized()) {
        return;
    }
    bool const open = InterlockOpen();
    bool const interactive = IsInteractiveInterlockOpen();
    unit().interlockOpen(open);
    if (IAcbSystemMaster* master = systemMaster()) {
        if (open) {
            UpdateForInterlockOpen(*master, interactive);
        } else {
            UpdateForInterlockClosed(*master);
        }
    }
}

void AcbIn::UpdateForInterlockOpen(IAcbSystemMaster& master, bool interactive)
{
    // An interactive opening drops a waiting restart. An automatic one notes it only while RF is
    // on; with RF already off the flag is left alone. So if interlock 1 opens with RF on and
    // interlock 2 opens afterwards, both automatic, the restart noted for the first one survives.
    if (interactive) {
        ResetRfOnForInterlock();
    } else if (master.IsRfOn()) {
        m_rfOnPending = true;
        KX_BL_LOG(info, "UpdateForInterlockOpen rfOn pending");
    }
    // Must come after the flag is set, because the flag is derived from IsRfOn and this step
    // switches RF off.
    if (master.IsRfOn()) {
        master.LgbDeviceLocal(lgb::code::I206(), "");
        master.RfOnMutex(false);
    }
}

void AcbIn::UpdateForInterlockClosed(IAcbSystemMaster& master)
{
    // One restart per opening: RF that is switched off later for another
    // reason stays off when the interlocks close again.
    if (m_rfOnPending.exchange(false)) {
        KX_BL_LOG(info, "UpdateForInterlockClosed rfOn pending -> start rfOn");
        master.RfOnMutex(true);
    }
}

void AcbIn::ResetRfOnForInterlock()
{
    if (m_rfOnPending.exchange(false)) {
        KX_BL_LOG(info, "ResetRfOnForInterlock rfOn no more pending");
    }
}

// Stored only; the value is judged at the next CheckTempInt.
void AcbIn::SlotTempInt(double celsius)
{
    m_tempInt = celsius;
}

void AcbIn::SlotVddPs0(double volts)
{
    m_vddPs0 = volts;
}

void AcbIn::SlotVddPs1(double volts)
{
    m_vddPs1 = volts;
}

void AcbIn::SlotVoltage(Voltages voltage, double volts)
{
    unsigned const index = indexOf(voltage);
    KX_BL_LOG(debug, "src/unit/hw/AcbIn:SlotVoltage acb " << index << ' ' << volts);
    // A number beyond the array is dropped, after the debug line has shown it.
    if (index < m_measured.size()) {
        m_measured[index] = volts;
    }
}

bool AcbIn::TachoFan0() const
{
    return valueOrFalse(m_tachoFan0);
}

bool AcbIn::TachoFan1() const
{
    return valueOrFalse(m_tachoFan1);
}

bool AcbIn::IsExcRegRfInhibitMod() const
{
    return valueOrFalse(m_excRegRfInhibitMod);
}

bool AcbIn::MuteEnableCont() const
{
    return m_muteEnableCont;
}

bool AcbIn::Interlock0() const
{
    return valueOrFalse(m_interlock0);
}

bool AcbIn::Interlock1() const
{
    return valueOrFalse(m_interlock1);
}

bool AcbIn::InterlockInitialized0() const
{
    return m_interlock0.load().has_value();
}

bool AcbIn::InterlockInitialized1() const
{
    return m_interlock1.load().has_value();
}

bool AcbIn::InterlocksInitialized() const
{
    return InterlockInitialized0() && InterlockInitialized1();
}

bool AcbIn::InterlockOpen() const
{
    if (!InterlocksInitialized()) {
        KX_BL_LOG_1MIN(error, "InterlockOpen not initialized");
        KX_BL_LOG(debug, "src/unit/hw/AcbIn:InterlockOpen not initialized");
    }
    // An unknown input counts as open, so the answer before both have reported is true.
    return Interlock1Open() || Interlock2Open();
}

bool AcbIn::Interlock1Open() const
{
    return !Interlock0();
}

bool AcbIn::Interlock2Open() const
{
    return !Interlock1();
}

// The mode counts only for an interlock that is open now: interlock 1 open in automatic mode gives
// false even if the closed interlock 2 is interactive.
bool AcbIn::IsInteractiveInterlockOpen() const
{
    ISystemUnitSettings const& settings = m_business.GetSystemUnitSettings();
    return (Interlock1Open() && settings.GetModeInterlock1().value() == InterlockMode::interactive) ||
           (Interlock2Open() && settings.GetModeInterlock2().value() == InterlockMode::interactive);
}

bool AcbIn::ExcRegErrorStateActiv() const
{
    return valueOrFalse(m_excRegErrorStateActiv);
}

double AcbIn::VddPs0() const
{
    return m_vddPs0;
}

double AcbIn::VddPs1() const
{
    return m_vddPs1;
}

// Throws std::out_of_range for a voltage without a row. The reference stays valid for the life of
// this object, as the table is constant.
AcbIn::VoltageLimits const& AcbIn::GetVoltageLimits(Voltages voltage) const
{
    return m_limits.at(voltage);
}

// The function captures this object and must not be kept beyond its life.
LimitsCheckerOld::ServiceLogFunction AcbIn::ServiceLogFunc()
{
    return [this](lgb::code::ServiceCode const& code, std::string const& text) { AddLogbookEntryService(code, text); };
}

void AcbIn::AddLogbookEntryService(lgb::code::ServiceCode const& code, std::string const& text)
{
    unit().AddLogbookEntryService(code, text);
}

void AcbIn::AddLogbookEntryServiceInfo(std::string const& text)
{
    AddLogbookEntryService(lgb::code::IService(), text);
}

std::string AcbIn::UnexpectedFanStr() const
{
    return "unexpected fan running for unit" + unit().TypeStrQuoted();
}

void AcbIn::CheckMeasured()
{
    CheckTempInt();
    CheckVolts();
}

void AcbIn::CheckTempInt()
{
    // Read once, so the verdict and the text speak of the same value even if the slot writes in
    // between. Exactly 100.0 passes.
    double const celsius = m_tempInt;
    bool const passed = celsius <= kTempIntMax;
    std::string text =
        "acb " + celsiusStr<double, 1>(celsius) + " > " + textAndSupplement("max", celsiusStr<double, 1>(kTempIntMax));
    if (LimitsCheckerOld::Check(passed, m_tempIntCounter, text, false, true, ServiceLogFunc())) {
        unit().AddLogbookEntry(lgb::code::W257(), lgb::params::createService(text));
    }
}

void AcbIn::CheckVolts()
{
    for (Voltages const voltage : kVoltages) {
        Check(voltage);
    }
}

void AcbIn::Check(Voltages voltage)
{
    unsigned const index = indexOf(voltage);
    // Before the first report this is 0.0, which lies outside every row, so a voltage that has not
    // reported yet fails its check.
    double const volts = m_measured[index];
    VoltageLimits const& row = GetVoltageLimits(voltage);
    std::string const range =
        checkRangeStr<double>(volts, row.label, {row.lower, row.upper}, &voltStr<double, 1>);
    std::string text = "acb " + range;
    // An empty range text stands for a value within its limits. With 5.7 V on the 5V row (4.5 to
    // 5.5) the check fails, and once it is due the entry is made with W250.
    if (LimitsCheckerOld::Check(range.empty(), m_counters[index], text, false, true, ServiceLogFunc())) {
        unit().AddLogbookEntry(row.code, lgb::params::createService(text));
    }
}

} // namespace businesslogic::vtx
