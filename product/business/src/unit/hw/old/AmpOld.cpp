/*
 * Keeps the latest readings of one amplifier module, sends it commands through installed functions
 * and judges the readings against limits. Slots store a reading or hand it to a listener; the
 * voltage, current and RF checks read the stored copy and answer an empty text for a pass.
 * Readings and functions share one mutex; functions are copied out under it and called after its
 * release. SetFuncThrPwrIn has to come before Init, which may send a threshold through it and
 * which sets the bias maxima SetBiasPercent needs. The detector calibration joins commands, waits
 * and stored readings into one sequence.
 */
#include "unit/hw/old/AmpOld.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "BusinessLog.h"
#include "IBusiness.h"
#include "businesslogic/vtx/StringUtils.h"
#include "helper/Texts.h"
#include "unit/IUnit.h"
#include "unit/hw/CheckRange.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::enums::AmpType;

// Guarded by m_mutex. The voltages start at 0, so a check that runs before the first reading
// judges 0: CheckVdDrvMin with its minimum of 45.9 then reports a fault, while CheckVdDrvMax
// passes.
struct AmpOld::Values
{
    PreAmpRfInDet rfIn{};
    PreAmpGpio gpio{};
    double p3v6 = 0;
    double p5v25 = 0;
    double p6vInt = 0;
    double p6vIntSwitched = 0;
    double m5v = 0;
    double vdDrv = 0;
    double vdPreDrv = 0;
    double vdd0 = 0;
    double vdd1 = 0;
    double vdd = 0;
    // Has an entry only for a channel that has had a reading; CheckCurrGate never looks at the
    // others.
    std::map<amp::Currents, double> currGate;
    // Kept while no listener is installed, handed to the next one.
    std::optional<PreAmpTemperature> cachedPreTemp;
    // One maximum in mA per bias channel. Empty until InitBiasMax has filled it.
    std::vector<unsigned int> biasMax;
};

// Guarded by m_mutex. The functions down to calStore carry commands and are cleared by Reset; the
// listeners after them receive readings and are left installed. A listener may be empty, so the
// slots test it before the call.
struct AmpOld::Functions
{
    BiasCurrentFunction biasCurrent;
    SwitchFunction enableSplitter;
    SwitchFunction pkReset;
    SwitchFunction rfOff;
    SwitchFunction vdd0Off;
    SwitchFunction vdd1Off;
    SwitchFunction onOffM6V;
    SwitchFunction onOffP6V;
    NumberFunction attCtrl;
    NumberFunction thrPwrIn;
    NumberFunction thrPwrLim;
    NumberFunction potiThrCntrl;
    NumberFunction potiCurrDrain;
    NumberFunction potiCurrGate;
    NumberFunction potiVoltPreDrv;
    NumberFunction potiEepCurrDrain;
    NumberFunction potiEepThrCntrl;
    NumberFunction potiEepVoltPreDrv;
    NumberFunction calDetBias;
    CalStoreFunction calStore;

    CurrDrainListener currDrain;
    CurrGateListener currGate;
    TempPreListener tempPre;
    TempMainListener tempMain;
    TransListener trans;
};

namespace {

// Waited after every bias step: peakVolts only sees what SlotRfIn has stored, so a new reading has
// to arrive within this time.
constexpr std::chrono::milliseconds kDetBiasSettleTime{600};
// The climb is coarse and the descent five times finer, which narrows the final bias to a step of
// 20.
constexpr unsigned long long kDetBiasRiseStep = 100;
constexpr unsigned long long kDetBiasFallStep = 20;
// Not a multiple of the rise step, so the last step of the climb is shortened: after 4000 comes
// 4095, not 4100.
constexpr unsigned long long kDetBiasMax = 4095;
// The peak detector has left its resting level once it reads this much more.
constexpr double kDetRiseVolts = 0.02;
// The power-input threshold of a preamplifier, dBm.
constexpr unsigned long long kThrPwrInDbm = 15;
// SetBiasPercent tests the number of maxima against this and then loops over BiasCurrents, so that
// array must not be longer than this value.
constexpr std::size_t kMainCdeBiasChannels = 8;

std::string volts1(double volts)
{
    return voltStr<double, 1>(volts);
}

std::string volts2(double volts)
{
    return voltStr<double, 2>(volts);
}

/// "true(on)", "false(off)".
std::string onOffText(bool on)
{
    return textAndSupplement(toStringFixed<bool, 3, true>(on), onOffStr(on));
}

/// "{800, 800, ...}".
std::string biasCurrentsText(IAmpOld::BiasCurrents const& currents)
{
    std::string text = "{";
    for (std::size_t n = 0; n < currents.size(); ++n) {
        text += (n == 0 ? "" : ", ") + toStringFixed<unsigned long long, 3, true>(currents[n]);
    }
    return text + "}";
}

} // namespace

AmpOld::AmpOld(hw::BusModule const& address, AmpType type)
    : m_base(UnitBusModule(0, address), type), m_values(std::make_unique<Values>()),
      m_functions(std::make_unique<Functions>())
{
    // Both wrappers capture this and ask for IdStr at each call, so the object must stay at its
    // address for as long as either holder can be used.
    m_opState.wrapper_ = [this](CallbackFunc<OpStateAmpOut>::Function function, OpStateAmpOut const& state) {
        return Output<OpStateAmpOut>(IdStr() + ":opState", function, state, false, &AmpHelper::OpStateStr);
    };
    m_gainInit.wrapper_ = [this](CallbackFunc<double>::Function function, double const& gain) {
        return Output<double>(IdStr() + ":initGain", function, gain, false, &decibelStr<2>);
    };
}

// Defaulted here because Values and Functions are complete types only in this place, and a
// unique_ptr cannot delete a type that is merely declared.
AmpOld::~AmpOld() = default;

// The reader runs with the lock held, so it must not call a method that locks again, such as
// stored(). The plain auto return type makes the result a copy, which stays valid once the lock is
// gone.
template <typename F>
auto AmpOld::readValues(F&& reader) const
{
    std::lock_guard lock(m_mutex);
    return reader(*m_values);
}

// Answers a copy, so the caller runs the function without the lock: a slow function does not hold
// up the slots, and replacing the entry meanwhile does not disturb a call in progress.
template <typename Member>
Member AmpOld::function(Member Functions::*member) const
{
    std::lock_guard lock(m_mutex);
    return (*m_functions).*member;
}

// Works from the next lookup on; a call already running keeps the copy it got from function(). An
// empty function removes the entry.
template <typename Member>
void AmpOld::setFunction(Member Functions::*member, Member function)
{
    std::lock_guard lock(m_mutex);
    (*m_functions).*member = std::move(function);
}

// The member pointer selects the voltage, so all single-voltage checks share this one locked read.
double AmpOld::stored(double Values::*member) const
{
    std::lock_guard lock(m_mutex);
    return (*m_values).*member;
}

void AmpOld::store(double Values::*member, double volts)
{
    std::lock_guard lock(m_mutex);
    (*m_values).*member = volts;
}

// --- IAmpBase -------------------------------------------------------------

UnitBusModule const& AmpOld::Index() const
{
    return m_base.Index();
}

AmpType AmpOld::Type() const
{
    return m_base.Type();
}

// Each setter takes the lock for itself, so a command running at the same time may find some
// functions gone and others still installed. Stored readings, bias maxima and listeners are not
// touched here.
void AmpOld::Reset()
{
    m_base.Reset();
    m_opState.func_ = nullptr;
    m_gainInit.func_ = nullptr;
    SetFuncBiasCurrent({});
    SetFuncEnableSplitter({});
    SetFuncPkReset({});
    SetFuncRfOff({});
    SetFuncVdd0Off({});
    SetFuncVdd1Off({});
    SetFuncOnOffM6V({});
    SetFuncOnOffP6V({});
    SetFuncAttCtrl({});
    SetFuncThrPwrIn({});
    SetFuncThrPwrLim({});
    SetFuncPotiThrCntrl({});
    SetFuncPotiCurrDrain({});
    SetFuncPotiCurrGate({});
    SetFuncPotiVoltPreDrv({});
    SetFuncPotiEepCurrDrain({});
    SetFuncPotiEepThrCntrl({});
    SetFuncPotiEepVoltPreDrv({});
    SetFuncCalDetBias({});
    SetFuncCalStore({});
}

void AmpOld::SlotRfAttFor0dBGain(unsigned int attenuation)
{
    m_base.SlotRfAttFor0dBGain(attenuation);
}

void AmpOld::AddFuncRfAttFor0dBGain(RfAttFunction function)
{
    m_base.AddFuncRfAttFor0dBGain(std::move(function));
}

CallbackFunc<double>& AmpOld::GainSet()
{
    return m_base.GainSet();
}

unsigned int AmpOld::RfAttFor0dBGain() const
{
    return m_base.RfAttFor0dBGain();
}

// --- Initialisation and bias ----------------------------------------------

void AmpOld::Init(IUnit const& unit)
{
    // Comes first and can throw for a type that NumberBiasCurrents does not list; the threshold
    // below is then not sent.
    InitBiasMax(unit);
    if (AmpHelper::IsRolePrePreOrPre(Type())) {
        // Goes through the function installed at this moment, so one set after Init misses the
        // threshold. The number sent is the whole 15; the conversion to double serves only the
        // text.
        Output<unsigned long long>(IdStr() + ":" + "Init" + "ThrPwrIn", function(&Functions::thrPwrIn),
                                   kThrPwrInDbm, false,
                                   [](unsigned long long dBm) { return RfIn_dBmStr(static_cast<double>(dBm)); });
    }
}

// Refuses just one combination, a mainAmpAB in a unit that is not of type AB. Every other pairing
// passes.
bool AmpOld::CheckType(IUnit const& unit) const
{
    if (Type() == AmpType::mainAmpAB && !unit.IsTypeAB()) {
        std::string const unitType = fixedText<tarvel::vop::vtx::enums::TypeUnit, 3>(unit.GetType());
        KX_BL_LOG(error, "CheckType " << IdStr() << " unit" << unitType);
        return false;
    }
    return true;
}

// Decides the length of biasMax. A type without a case throws instead of counting as 0, so a new
// type needs its entry here before Init can run for it.
unsigned int AmpOld::NumberBiasCurrents() const
{
    switch (Type()) {
    case AmpType::undefined:
    case AmpType::preAmpCDE:
    case AmpType::prePreAmpAB: return 0;
    case AmpType::mainAmpCDE: return kMainCdeBiasChannels;
    case AmpType::preAmpAB: return 1;
    case AmpType::mainAmpAB: return 2;
    default: throw std::out_of_range(IdStr() + "NumberBiasCurrents" + " not implemented");
    }
}

// Gives every channel of the type the same maximum: a mainAmpAB in a high power unit gets {5800,
// 5800}, a mainAmpCDE eight times 1600. Types with a count of 0 get an empty list. Values set
// earlier by SetBiasMax are overwritten.
void AmpOld::InitBiasMax(IUnit const& unit)
{
    // On a mismatch the old maxima stay, which on the first Init means an empty list.
    if (!CheckType(unit)) {
        return;
    }
    unsigned int maximum = 0;
    switch (Type()) {
    case AmpType::preAmpAB: maximum = 800; break;
    case AmpType::mainAmpAB: maximum = unit.IsTypeAbHighPower() ? 5800 : 5300; break;
    case AmpType::mainAmpCDE: maximum = 1600; break;
    default: break;
    }
    // Asked before the list is changed, so an exception leaves the old maxima in place.
    unsigned int const count = NumberBiasCurrents();
    std::lock_guard lock(m_mutex);
    m_values->biasMax.assign(count, maximum);
}

std::vector<unsigned int> AmpOld::BiasMax() const
{
    return readValues([](Values const& values) { return values.biasMax; });
}

// Takes the percentage of each channel's own maximum: 1600 mA at 50 percent gives 800. After
// SetBiasMax has set a channel to 1650, 33 percent gives 54450 / 100, which is 544.
bool AmpOld::SetBiasPercent(unsigned int percent)
{
    // Works on a copy, so all currents come from one state of the maxima and the lock is not held
    // during the output.
    std::vector<unsigned int> const maxima = BiasMax();
    // Keeps the loop below from reading past the end of the maxima. It also stops the call when
    // Init has not filled them yet, or when the type has fewer channels.
    if (maxima.size() != kMainCdeBiasChannels) {
        KX_BL_LOG(error, "SetBiasPercent currents sizes (" << kMainCdeBiasChannels << " != " << maxima.size()
                                                           << " does not match! Exit here and check code!");
        return false;
    }
    BiasCurrents currents{};
    for (std::size_t n = 0; n < currents.size(); ++n) {
        // Unsigned, remainder dropped; in 64 bits so that no percentage wraps.
        currents[n] = static_cast<unsigned long long>(maxima[n]) * percent / 100;
    }
    std::string const name = "SetBiasPercent " + IdStr() + " " + std::to_string(kMainCdeBiasChannels) +
                             " currents to " + percentStr(percent) + "  mA:";
    return Output<BiasCurrents>(name, function(&Functions::biasCurrent), currents, false, &biasCurrentsText);
}

// Changes only the stored maximum and sends nothing; the current itself follows with the next
// SetBiasPercent.
bool AmpOld::SetBiasMax(unsigned int index, unsigned int milliAmpere)
{
    std::lock_guard lock(m_mutex);
    std::vector<unsigned int>& maxima = m_values->biasMax;
    // Tested under the same lock as the write, so InitBiasMax cannot resize the list in between.
    if (!checkIndex(IdStr() + "SetBiasMax", index, maxima)) {
        return false;
    }
    // Has to precede the assignment, which destroys the old value shown here.
    KX_BL_LOG(info, "SetBiasMax " << IdStr() << "current" << index << " "
                                  << changedFromTo(std::to_string(maxima[index]) + "mA",
                                                   std::to_string(milliAmpere) + "mA"));
    maxima[index] = milliAmpere;
    return true;
}

// --- Measured values --------------------------------------------------------

void AmpOld::SlotRfIn(PreAmpRfInDet const& value)
{
    std::lock_guard lock(m_mutex);
    m_values->rfIn = value;
}

void AmpOld::SlotGpio(PreAmpGpio const& value)
{
    std::lock_guard lock(m_mutex);
    m_values->gpio = value;
}

// Nothing is stored: without a listener the reading is dropped.
void AmpOld::SlotCurrDrain(amp::Currents channel, int milliAmpere)
{
    if (CurrDrainListener const listener = function(&Functions::currDrain)) {
        listener(Index().busModule(), channel, milliAmpere);
    }
}

void AmpOld::SlotCurrGate(amp::Currents channel, double milliAmpere)
{
    CurrGateListener listener;
    {
        // The reading is stored and the listener fetched in one locked step. The call follows
        // after the lock is released, so the listener may itself call CheckCurrGate, which locks
        // again.
        std::lock_guard lock(m_mutex);
        m_values->currGate[channel] = milliAmpere;
        listener = m_functions->currGate;
    }
    if (listener) {
        listener(Index().busModule(), channel, milliAmpere);
    }
}

// While no listener is installed only the newest value is kept, each one replacing the last. With
// a listener the value goes straight to it and the cache is left alone.
void AmpOld::SlotPreTemp(PreAmpTemperature const& value)
{
    TempPreListener listener;
    {
        // Deciding and caching under one lock: a listener installed at the
        // same time either gets the value here or from the cache.
        std::lock_guard lock(m_mutex);
        listener = m_functions->tempPre;
        if (!listener) {
            m_values->cachedPreTemp = value;
        }
    }
    if (listener) {
        listener(Index().busModule(), value);
    }
}

// Has no cache as SlotPreTemp does: a reading that arrives before the listener is lost.
void AmpOld::SlotMainTemp(MainAmpTemperature const& value)
{
    if (TempMainListener const listener = function(&Functions::tempMain)) {
        listener(Index().busModule(), value);
    }
}

void AmpOld::SlotTrans(MainAmpTransistors const& value)
{
    if (TransListener const listener = function(&Functions::trans)) {
        listener(Index().busModule(), value);
    }
}

// This slot and the voltage slots after it only store. No limit is tested until one of the checks
// is called, and a check sees just the latest value.
void AmpOld::SlotP3V6(double volts)
{
    store(&Values::p3v6, volts);
}

void AmpOld::SlotP5V25(double volts)
{
    store(&Values::p5v25, volts);
}

void AmpOld::SlotP6VInt(double volts)
{
    store(&Values::p6vInt, volts);
}

void AmpOld::SlotP6VIntSwitched(double volts)
{
    store(&Values::p6vIntSwitched, volts);
}

void AmpOld::SlotM5V(double volts)
{
    store(&Values::m5v, volts);
}

void AmpOld::SlotVdDrv(double volts)
{
    store(&Values::vdDrv, volts);
}

void AmpOld::SlotVdPreDrv(double volts)
{
    store(&Values::vdPreDrv, volts);
}

void AmpOld::SlotVdd0(double volts)
{
    store(&Values::vdd0, volts);
}

void AmpOld::SlotVdd1(double volts)
{
    store(&Values::vdd1, volts);
}

void AmpOld::SlotVdd(double volts)
{
    store(&Values::vdd, volts);
}

// --- Holders, functions and listeners --------------------------------------

CallbackFunc<AmpOld::OpStateAmpOut>& AmpOld::OpState()
{
    return m_opState;
}

CallbackFunc<double>& AmpOld::GainInit()
{
    return m_gainInit;
}

// This setter and the following ones down to SetFuncCalStore replace what was installed before; an
// empty function, as Reset passes it, takes the command's function away.
void AmpOld::SetFuncBiasCurrent(BiasCurrentFunction function)
{
    setFunction(&Functions::biasCurrent, std::move(function));
}

void AmpOld::SetFuncEnableSplitter(SwitchFunction function)
{
    setFunction(&Functions::enableSplitter, std::move(function));
}

void AmpOld::SetFuncPkReset(SwitchFunction function)
{
    setFunction(&Functions::pkReset, std::move(function));
}

void AmpOld::SetFuncRfOff(SwitchFunction function)
{
    setFunction(&Functions::rfOff, std::move(function));
}

void AmpOld::SetFuncVdd0Off(SwitchFunction function)
{
    setFunction(&Functions::vdd0Off, std::move(function));
}

void AmpOld::SetFuncVdd1Off(SwitchFunction function)
{
    setFunction(&Functions::vdd1Off, std::move(function));
}

void AmpOld::SetFuncOnOffM6V(SwitchFunction function)
{
    setFunction(&Functions::onOffM6V, std::move(function));
}

void AmpOld::SetFuncOnOffP6V(SwitchFunction function)
{
    setFunction(&Functions::onOffP6V, std::move(function));
}

void AmpOld::SetFuncAttCtrl(NumberFunction function)
{
    setFunction(&Functions::attCtrl, std::move(function));
}

void AmpOld::SetFuncThrPwrIn(NumberFunction function)
{
    setFunction(&Functions::thrPwrIn, std::move(function));
}

void AmpOld::SetFuncThrPwrLim(NumberFunction function)
{
    setFunction(&Functions::thrPwrLim, std::move(function));
}

void AmpOld::SetFuncPotiThrCntrl(NumberFunction function)
{
    setFunction(&Functions::potiThrCntrl, std::move(function));
}

void AmpOld::SetFuncPotiCurrDrain(NumberFunction function)
{
    setFunction(&Functions::potiCurrDrain, std::move(function));
}

void AmpOld::SetFuncPotiCurrGate(NumberFunction function)
{
    setFunction(&Functions::potiCurrGate, std::move(function));
}

void AmpOld::SetFuncPotiVoltPreDrv(NumberFunction function)
{
    setFunction(&Functions::potiVoltPreDrv, std::move(function));
}

void AmpOld::SetFuncPotiEepCurrDrain(NumberFunction function)
{
    setFunction(&Functions::potiEepCurrDrain, std::move(function));
}

void AmpOld::SetFuncPotiEepThrCntrl(NumberFunction function)
{
    setFunction(&Functions::potiEepThrCntrl, std::move(function));
}

void AmpOld::SetFuncPotiEepVoltPreDrv(NumberFunction function)
{
    setFunction(&Functions::potiEepVoltPreDrv, std::move(function));
}

void AmpOld::SetFuncCalDetBias(NumberFunction function)
{
    setFunction(&Functions::calDetBias, std::move(function));
}

void AmpOld::SetFuncCalStore(CalStoreFunction function)
{
    setFunction(&Functions::calStore, std::move(function));
}

void AmpOld::FuncCurrDrain(CurrDrainListener function)
{
    setFunction(&Functions::currDrain, std::move(function));
}

void AmpOld::FuncCurrGate(CurrGateListener function)
{
    setFunction(&Functions::currGate, std::move(function));
}

// Installs the listener and replays the cached reading to it at once, so one that is installed
// late need not wait for the next temperature.
void AmpOld::FuncTempPre(TempPreListener function)
{
    std::optional<PreAmpTemperature> cached;
    {
        std::lock_guard lock(m_mutex);
        m_functions->tempPre = std::move(function);
        cached = m_values->cachedPreTemp;
    }
    // Must come after the lock is released, since SlotPreTemp takes it again. The slot looks the
    // listener up anew, so with an empty function the value simply lands back in the cache.
    if (cached) {
        SlotPreTemp(*cached);
    }
}

// Nothing is replayed here; the listener first hears of the next SlotMainTemp.
void AmpOld::FuncTempMain(TempMainListener function)
{
    setFunction(&Functions::tempMain, std::move(function));
}

void AmpOld::FuncTrans(TransListener function)
{
    setFunction(&Functions::trans, std::move(function));
}

// --- Commands ----------------------------------------------------------------

bool AmpOld::switchCommand(char const* name, SwitchFunction Functions::*member, bool value) const
{
    // The function is looked up at each call, so the one installed last is used. The output is
    // labelled with IdStr, a colon and the name, and the value is shown as true(on) or false(off).
    return Out<bool>(IdStr() + ":" + name, function(member), value, &onOffText);
}

// Takes the same path as switchCommand, but leaves the text of the value to Out's default.
bool AmpOld::supplyCommand(char const* name, SwitchFunction Functions::*member, bool value) const
{
    return Out<bool>(IdStr() + ":" + name, function(member), value);
}

// The number is passed on unchanged and no range is applied, so the caller has to choose a fitting
// value.
bool AmpOld::numberCommand(char const* name, NumberFunction Functions::*member, unsigned long long value) const
{
    return Out<unsigned long long>(IdStr() + ":" + name, function(member), value);
}

bool AmpOld::EnableSplitter(bool on) const
{
    return switchCommand("EnableSplitter", &Functions::enableSplitter, on);
}

// In the commands named Off, true asks for off, yet the text still reads true(on): it describes
// the flag and not the state of the output.
bool AmpOld::RfOff(bool off) const
{
    return switchCommand("RfOff", &Functions::rfOff, off);
}

bool AmpOld::PkReset(bool reset) const
{
    return switchCommand("PkReset", &Functions::pkReset, reset);
}

bool AmpOld::Vdd0Off(bool off)
{
    return switchCommand("Vdd0Off", &Functions::vdd0Off, off);
}

bool AmpOld::Vdd1Off(bool off)
{
    return switchCommand("Vdd1Off", &Functions::vdd1Off, off);
}

bool AmpOld::OnOffM6V(bool on)
{
    return supplyCommand("OnOffM6V", &Functions::onOffM6V, on);
}

bool AmpOld::OnOffP6V(bool on)
{
    return supplyCommand("OnOffP6V", &Functions::onOffP6V, on);
}

bool AmpOld::AttCtrl(unsigned long long value)
{
    return numberCommand("AttCtrl", &Functions::attCtrl, value);
}

bool AmpOld::ThrPwrLim(unsigned long long value)
{
    return numberCommand("ThrPwrLim", &Functions::thrPwrLim, value);
}

bool AmpOld::PotiThrCntrl(unsigned long long value)
{
    return numberCommand("PotiThrCntrl", &Functions::potiThrCntrl, value);
}

bool AmpOld::PotiCurrDrain(unsigned long long value)
{
    return numberCommand("PotiCurrDrain", &Functions::potiCurrDrain, value);
}

bool AmpOld::PotiCurrGate(unsigned long long value)
{
    return numberCommand("PotiCurrGate", &Functions::potiCurrGate, value);
}

bool AmpOld::PotiVoltPreDrv(unsigned long long value)
{
    return numberCommand("PotiVoltPreDrv", &Functions::potiVoltPreDrv, value);
}

bool AmpOld::PotiEepCurrDrain(unsigned long long value)
{
    return numberCommand("PotiEepCurrDrain", &Functions::potiEepCurrDrain, value);
}

bool AmpOld::PotiEepThrCntrl(unsigned long long value)
{
    return numberCommand("PotiEepThrCntrl", &Functions::potiEepThrCntrl, value);
}

bool AmpOld::PotiEepVoltPreDrv(unsigned long long value)
{
    return numberCommand("PotiEepVoltPreDrv", &Functions::potiEepVoltPreDrv, value);
}

bool AmpOld::CalDetBias(unsigned long long bias) const
{
    return numberCommand("CalDetBias", &Functions::calDetBias, bias);
}

// Passes no value along, so what gets stored depends on the CalDetBias sent before it.
bool AmpOld::CalStore() const
{
    return OutV(IdStr() + ":CalStore", function(&Functions::calStore));
}

// --- Identity ------------------------------------------------------------------

bool AmpOld::Is(amp::Role role) const
{
    return GetRole() == role;
}

std::string AmpOld::IdStr() const
{
    return m_base.IdStr();
}

amp::Role AmpOld::GetRole() const
{
    return AmpHelper::GetRole(Type());
}

bool AmpOld::IsTypePrePre() const
{
    return Type() == AmpType::prePreAmpAB;
}

// A prePreAmpAB does not count as a preamplifier here, while Init treats both roles alike.
// IsTypePrePre answers for it.
bool AmpOld::IsTypePre() const
{
    AmpType const type = Type();
    return type == AmpType::preAmpCDE || type == AmpType::preAmpAB || type == AmpType::preAmpFG;
}

bool AmpOld::IsTypeMain() const
{
    AmpType const type = Type();
    return type == AmpType::mainAmpCDE || type == AmpType::mainAmpAB || type == AmpType::mainAmpFG;
}

// --- Checks ----------------------------------------------------------------------

std::string AmpOld::CheckMin(double value, double min, std::string const& name,
                             Formatter<double> const& formatter) const
{
    // A value equal to the minimum passes: with 45.9 as limit, 45.9 is fine and 45.8 gives a text.
    // NaN passes too, because every comparison with it is false.
    if (!(value < min)) {
        return {};
    }
    return IdStr() + " " + name + "=" + formatter(value) + " is < " + textAndSupplement("min", formatter(min));
}

std::string AmpOld::CheckMax(double value, double max, std::string const& name,
                             Formatter<double> const& formatter) const
{
    // For callers whose value and limit read the same way; the RF checks need the longer form.
    return CheckMax(value, max, name, formatter, formatter);
}

std::string AmpOld::CheckMax(double value, double max, std::string const& name,
                             Formatter<double> const& valueFormatter, Formatter<double> const& maxFormatter) const
{
    // The mirror of CheckMin, with the limit itself still allowed: 24 passes a maximum of 24, and
    // 24.1 does not.
    if (!(value > max)) {
        return {};
    }
    // The limit has a formatter of its own because the one for the value may carry data of that
    // reading, such as the volts in the RF checks, which would be wrong beside the limit.
    return IdStr() + " " + name + "=" + valueFormatter(value) + " is > " + textAndSupplement("max", maxFormatter(max));
}

std::string AmpOld::CheckRange(double value, double min, double max, std::string const& name,
                               Formatter<double> const& formatter) const
{
    return checkRangeStr<double>(value, IdStr() + " " + name, {min, max}, formatter);
}

// Reads the voltage once, so the log line and the verdict concern the same reading even if a slot
// stores a new one meanwhile. The value is logged on a pass as well. `check` names the calling
// method in the log, `name` the voltage in the answer.
std::string AmpOld::loggedMin(char const* check, double Values::*member, double min, char const* name) const
{
    double const value = stored(member);
    KX_BL_LOG(debug, "src/unit/hw/old/AmpOld:" << check << " " << IdStr() << " " << value);
    return CheckMin(value, min, name, volts1);
}

std::string AmpOld::loggedMax(char const* check, double Values::*member, double max, char const* name) const
{
    double const value = stored(member);
    KX_BL_LOG(debug, "src/unit/hw/old/AmpOld:" << check << " " << IdStr() << " " << value);
    return CheckMax(value, max, name, volts1);
}

std::string AmpOld::CheckOverDrive() const
{
    // There is no limit to compare: the flag of the last stored GPIO state decides alone.
    if (!readValues([](Values const& values) { return values.gpio.overDrive; })) {
        return {};
    }
    return IdStr() + " CheckOverDrive";
}

std::string AmpOld::CheckM5VOff() const
{
    // The supply is negative, so being on means lying below the limit: -5 gives a text, while -1
    // passes as off.
    return CheckMin(stored(&Values::m5v), -4.2, "CheckM5VOff", volts1);
}

std::string AmpOld::CheckRfInAvg(double maxDbm) const
{
    // dBm and volts come out of one locked read, so the text never pairs values of two different
    // readings.
    auto const average = readValues([](Values const& v) { return v.rfIn.average; });
    // Only the dBm value is compared. The captured volts just appear beside it in the text, and
    // the limit is shown in dBm alone.
    return CheckMax(
        average.dBm, maxDbm, "rfInAvg",
        [volt = average.volt](double dBm) { return textAndSupplement(RfIn_dBmStr(dBm), RfInVoltStr(volt)); },
        &RfIn_dBmStr);
}

std::string AmpOld::CheckRfInPeak(double maxDbm) const
{
    auto const peak = readValues([](Values const& v) { return v.rfIn.peak; });
    return CheckMax(
        peak.dBm, maxDbm, "rfInPeak",
        [volt = peak.volt](double dBm) { return textAndSupplement(RfIn_dBmStr(dBm), RfInVoltStr(volt)); },
        &RfIn_dBmStr);
}

// The error limit lies above the warning limit: an average of 8 dBm gives a warning text and no
// error, 11 dBm gives both. The peak checks use the same pair of limits.
std::string AmpOld::CheckRfInAvgError() const
{
    return CheckRfInAvg(10);
}

std::string AmpOld::CheckRfInAvgWarning() const
{
    return CheckRfInAvg(7);
}

std::string AmpOld::CheckRfInPeakError() const
{
    return CheckRfInPeak(10);
}

std::string AmpOld::CheckRfInPeakWarning() const
{
    return CheckRfInPeak(7);
}

// Judges the same stored voltage as CheckP6VIntSwitched, for the opposite state: 0.3 is fine here
// but outside 5.5 to 6.5, and 6.0 is the reverse. The caller has to pick the one that fits the
// switch.
std::string AmpOld::CheckP6VIntSwitchedOff() const
{
    return CheckMax(stored(&Values::p6vIntSwitched), 0.5, "CheckP6VIntSwitchedOff",
                    volts1);
}

std::string AmpOld::CheckVdDrvMax() const
{
    return CheckMax(stored(&Values::vdDrv), 51.9, "vdDrv", volts1);
}

std::string AmpOld::CheckVdPreDrvMax() const
{
    return CheckMax(stored(&Values::vdPreDrv), 16, "vdPreDrv", volts1);
}

// The upper half of a window whose lower half is CheckVddDrainSwOnMin; only both together hold vdd
// between 20 and 24.
std::string AmpOld::CheckVddDrainSwOnMax() const
{
    return CheckMax(stored(&Values::vdd), 24, "vdd", volts1);
}

std::string AmpOld::CheckP3V6() const
{
    return CheckRange(stored(&Values::p3v6), 3.4, 3.8, "CheckP3V6", volts1);
}

std::string AmpOld::CheckP5V25() const
{
    // The limits have two decimals, so the text uses volts2; volts1 could not show 5.05 exactly.
    return CheckRange(stored(&Values::p5v25), 5.05, 5.45, "CheckP5V25", volts2);
}

std::string AmpOld::CheckP6VInt() const
{
    return CheckRange(stored(&Values::p6vInt), 5.5, 6.5, "CheckP6VInt", volts1);
}

std::string AmpOld::CheckP6VIntSwitched() const
{
    return CheckRange(stored(&Values::p6vIntSwitched), 5.5, 6.5,
                      "CheckP6VIntSwitched", volts1);
}

std::string AmpOld::CheckVdd0Off() const
{
    return CheckRange(stored(&Values::vdd0), 0, 1, "CheckVdd0Off", volts1);
}

std::string AmpOld::CheckVdd1Off() const
{
    return CheckRange(stored(&Values::vdd1), 0, 1, "CheckVdd1Off", volts1);
}

// The window moves with vdd: at 22 V, vdd0 has to lie between 21.5 and 22.5. Two voltages of 0
// also agree, so a pass does not show that the supply is on; CheckVdd0OnMin tests that.
std::string AmpOld::CheckVdd0ForVdd() const
{
    // Both voltages are read under one lock, since two separate reads could let a slot change one
    // of them in between.
    auto const [vdd0, vdd] = readValues([](Values const& v) { return std::pair(v.vdd0, v.vdd); });
    return CheckRange(vdd0, vdd - 0.5, vdd + 0.5, "CheckVdd0ForVdd", volts1);
}

std::string AmpOld::CheckVdd1ForVdd() const
{
    auto const [vdd1, vdd] = readValues([](Values const& v) { return std::pair(v.vdd1, v.vdd); });
    return CheckRange(vdd1, vdd - 0.5, vdd + 0.5, "CheckVdd1ForVdd", volts1);
}

std::string AmpOld::CheckVddOff() const
{
    return CheckRange(stored(&Values::vdd), 0, 1.5, "CheckVddOff", volts1);
}

// One stored vdd is judged by three windows that do not overlap: 0 to 1.5 when off, 12 to 17 with
// the relay on, 20 to 24 with the drain switch on. A reading of 15 fits only this one, so the
// check must match the switching state.
std::string AmpOld::CheckVddRelayOn() const
{
    return CheckRange(stored(&Values::vdd), 12, 17, "CheckVddRelayOn", volts1);
}

std::string AmpOld::CheckM5V() const
{
    // Looked up, never inserted into: the table is shared by every module
    // and thread. A type without limits gets 0 ... 0, so only 0 passes.
    static std::map<AmpType, std::pair<double, double>> const limitsOfType{
        {AmpType::preAmpCDE, {-5.5, -4.5}},
        {AmpType::mainAmpCDE, {-5.8, -4.8}},
    };
    // The same voltage can be judged differently by type: -5.6 lies within the limits of a
    // mainAmpCDE but below the -5.5 of a preAmpCDE.
    auto const found = limitsOfType.find(Type());
    auto const [min, max] = found != limitsOfType.end() ? found->second : std::pair(0.0, 0.0);
    return CheckRange(stored(&Values::m5v), min, max, "CheckM5V", volts1);
}

std::string AmpOld::CheckCurrGate() const
{
    // Copies the whole map, so the lock is not held while texts are built and new gate readings
    // can still be stored.
    auto const currents = readValues([](Values const& v) { return v.currGate; });
    for (auto const& [channel, milliAmpere] : currents) {
        // Goes through the channels in key order and stops at the first one outside -2 to 1 mA, so
        // further bad channels are not named. With no reading stored yet the loop does not run and
        // the answer is a pass.
        std::string text = CheckRange(milliAmpere, -2, 1, createStr("Gate", channel), &milliAmpereStr<double>);
        if (!text.empty()) {
            return text;
        }
    }
    return {};
}

std::string AmpOld::Check(amp::Voltages channel) const
{
    switch (channel) {
    case amp::Voltages::P3V6: return CheckP3V6();
    case amp::Voltages::P5V25: return CheckP5V25();
    case amp::Voltages::P6VINT: return CheckP6VInt();
    case amp::Voltages::M5V: return CheckM5V();
    }
    // Reached by a channel without a case above. It answers a text, so an unknown channel counts
    // as a fault and not as a pass.
    return IdStr() + " " + textAndSupplement(std::to_string(static_cast<unsigned>(channel)), "unknown voltage");
}

std::string AmpOld::CheckVdDrvMin() const
{
    return loggedMin("CheckVdDrvMin", &Values::vdDrv, 45.9, "vdDrv");
}

std::string AmpOld::CheckVdPreDrvMin() const
{
    return loggedMin("CheckVdPreDrvMin", &Values::vdPreDrv, 14, "vdPreDrv");
}

std::string AmpOld::CheckVdd0OnMin() const
{
    return loggedMin("CheckVdd0OnMin", &Values::vdd0, 20, "vdd0");
}

std::string AmpOld::CheckVdd1OnMin() const
{
    return loggedMin("CheckVdd1OnMin", &Values::vdd1, 20, "vdd1");
}

std::string AmpOld::CheckVddDrainSwOnMin() const
{
    return loggedMin("CheckVddDrainSwOnMin", &Values::vdd, 20, "vdd");
}

// Pairs with CheckVdd0OnMin: vdd0 is accepted as on from 20 up to and including 24.
std::string AmpOld::CheckVdd0OnMax() const
{
    return loggedMax("CheckVdd0OnMax", &Values::vdd0, 24, "vdd0");
}

std::string AmpOld::CheckVdd1OnMax() const
{
    return loggedMax("CheckVdd1OnMax", &Values::vdd1, 24, "vdd1");
}

// --- Texts -------------------------------------------------------------------------

std::string AmpOld::RfIn_dBmStr(double dBm)
{
    return toStringFixed<double, 2, true>(dBm) + "dBm";
}

std::string AmpOld::RfInVoltStr(double volts)
{
    return volts2(volts);
}

// Answers the last stored peak and does not trigger a measurement, which is why the calibration
// waits before each call.
double AmpOld::peakVolts() const
{
    return readValues([](Values const& v) { return v.rfIn.peak.volt; });
}

std::string AmpOld::RfInPkVoltStr() const
{
    return RfInVoltStr(peakVolts());
}

// --- Detector bias calibration -------------------------------------------------------

bool AmpOld::PreAmpDetBiasCal(IBusiness const& business)
{
    // The calibration runs only with the peak reset on; if that command fails, no bias is changed.
    if (!PkReset(true)) {
        return false;
    }
    bool const result = DetBiasCalProcedure(business);
    // Sent after a failed procedure as well, so an early exit in there does not leave the reset
    // on. Its own result does not alter the answer.
    PkReset(false);
    return result;
}

bool AmpOld::DetBiasCalProcedure(IBusiness const& business) const
{
    if (!CalDetBias(0)) {
        return false;
    }
    business.Sleep(kDetBiasSettleTime, true);
    // The level at bias 0 is the reference for both loops, so it must be read after the wait and
    // before the first step.
    double const start = peakVolts();
    std::string const prefix = IdStr() + " rfInStart=" + RfInVoltStr(start);
    KX_BL_LOG(info, "DetBiasCalProcedure start " << prefix);

    // Answers false in every case, so a branch that hits a limit can log and leave in one return.
    auto const limitReached = [&](std::string const& limit) {
        KX_BL_LOG(error, "DetBiasCalProcedure " << prefix << " rfInLast=" << RfInPkVoltStr() << " detBias=" << limit
                                                << " reached");
        return false;
    };

    // Rising: up in steps of 100 until the peak detector leaves its rest.
    unsigned long long bias = 0;
    // Tries 100, 200 and so on to 4000, then 4095: at most 41 steps, which at 600 ms each is about
    // 25 seconds of waiting.
    for (;;) {
        bias += kDetBiasRiseStep;
        // Remembered before the clamp and used only after the reading, so the maximum itself still
        // gets its try.
        bool const atMaximum = bias >= kDetBiasMax;
        if (atMaximum) {
            bias = kDetBiasMax;
        }
        if (!CalDetBias(bias)) {
            return false;
        }
        business.Sleep(kDetBiasSettleTime, true);
        // Leaving the rest takes a rise of 0.02 V, whereas the fall below ends only at the
        // starting level or under it. The gap keeps small noise from ending the climb.
        if (peakVolts() >= start + kDetRiseVolts) {
            break;
        }
        if (atMaximum) {
            return limitReached(textAndSupplement(std::to_string(kDetBiasMax), "maximum"));
        }
    }
    KX_BL_LOG(info, "DetBiasCalProcedure " << prefix << " rfInLast=" << RfInPkVoltStr() << " detBias=" << bias);

    // Falling: down in steps of 20 until it is back at rest.
    do {
        // Bias 0 has then already been sent and measured, and the peak was still above the start,
        // so there is no lower step left.
        if (bias == 0) {
            return limitReached(textAndSupplement("0", "minimum"));
        }
        // The bias is unsigned, so a plain subtraction would wrap below 20. Coming down from 4095
        // the last steps are 35, 15 and 0.
        bias = bias > kDetBiasFallStep ? bias - kDetBiasFallStep : 0;
        if (!CalDetBias(bias)) {
            return false;
        }
        business.Sleep(kDetBiasSettleTime, true);
    } while (peakVolts() > start);

    // Reached only with the peak back at its starting level, while the bias sent last is still the
    // one to be stored.
    if (CalStore()) {
        KX_BL_LOG(info, "DetBiasCalProcedure finished " << prefix << " rfInLast=" << RfInPkVoltStr()
                                                        << " detBias=" << bias);
    }
    return true;
}

} // namespace businesslogic::vtx
