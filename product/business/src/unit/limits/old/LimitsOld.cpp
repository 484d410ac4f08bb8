/*
 * Keeps the named current and temperature limits of the CDE amplifiers as atomic numbers in two
 * fixed maps, and owns the checker that compares measured values with them. Callers first turn an
 * amplifier type into limit names through MinMaxTrans, MinMaxDrv, MinMaxPreDrv or TempMax, then
 * read the numbers by name. Init creates or replaces the checker; RF, interlock and check requests
 * are then forwarded to it. Before the first Init the limits can already be read and changed, but
 * notifications are dropped and MeasuredTemps throws.
 */
#include "unit/limits/old/LimitsOld.h"

#include <stdexcept>

#include "BusinessLog.h"
#include "IBusiness.h"
#include "helper/Texts.h"
#include "unit/limits/old/LimitsCheckerOld.h"

namespace businesslogic::vtx {

namespace {

using tarvel::vop::vtx::enums::AmpType;

template <typename E>
std::string numberAndName(E type)
{
    return textAndSupplement(std::to_string(static_cast<unsigned>(type)), str(type));
}

/// Stores `value` and logs the change, or that it stayed, as one atomic
/// step: two writers never log the same old value.
template <typename E, typename Format>
void setLimit(LimitsOld::Limit& limit, char const* operation, E type, unsigned value, Format format)
{
    // The exchange hands each writer exactly the value it replaced. If two threads set 2000 and
    // 2100 on a limit of 2500, the changes may read 2500 to 2000 and 2000 to 2100, never both from
    // 2500.
    unsigned const previous = limit.value.exchange(value);
    if (previous != value) {
        KX_BL_LOG(info, operation << " " << str(type) << " " << changedFromTo(format(previous), format(value)));
    } else {
        KX_BL_LOG(info, operation << " " << str(type) << " " << format(value));
    }
}

// The operation text only names the calling method in the error line. The None pair must not be
// passed on to GetCurrent: None has no map entry, so the lookup would throw.
LimitsOld::MinMax cdeMainOnly(char const* operation, AmpType type, LimitsOld::MinMax limits)
{
    if (type == AmpType::mainAmpCDE) {
        return limits;
    }
    KX_BL_LOG(error, operation << " no limits for amp type " << valueAndNameE(type));
    return {LimitCurrents::None, LimitCurrents::None};
}

} // namespace

LimitsOld::LimitsOld()
{
    // The first element spells out std::pair so that the list's type can be deduced; the braced
    // ones after it are converted to that type.
    for (auto const& [type, value] : {std::pair{LimitCurrents::TransMinMainAmpCDE, 100u},
                                      {LimitCurrents::TransMaxMainAmpCDE, 2500u},
                                      {LimitCurrents::DrvMinMainAmpCDE, 100u},
                                      {LimitCurrents::DrvMaxMainAmpCDE, 2200u},
                                      {LimitCurrents::PreDrvMinMainAmpCDE, 360u},
                                      {LimitCurrents::PreDrvMaxMainAmpCDE, 500u}}) {
        // A Limit holds an atomic and can be neither copied nor moved, so it is built in place
        // from the number, which becomes both default and current value.
        m_currents.emplace(type, value);
    }
    m_temperatures.emplace(LimitTemperatures::MaxPreAmpCDE, 80u);
    m_temperatures.emplace(LimitTemperatures::MaxMainAmpCDE, 80u);
}

LimitsOld::~LimitsOld() = default;

bool LimitsOld::Is(LimitCurrents type) const
{
    if (m_currents.contains(type)) {
        return true;
    }
    KX_BL_LOG(error, "Is no current type " << numberAndName(type));
    return false;
}

bool LimitsOld::Is(LimitTemperatures type) const
{
    if (m_temperatures.contains(type)) {
        return true;
    }
    KX_BL_LOG(error, "Is no temperature type " << numberAndName(type));
    return false;
}

LimitsOld::Limit const& LimitsOld::LimitCurrent(LimitCurrents type) const
{
    // The result is ignored because this call only adds the error line; at() then throws for the
    // same missing type.
    Is(type);
    return m_currents.at(type);
}

LimitsOld::Limit const& LimitsOld::LimitTemperature(LimitTemperatures type) const
{
    Is(type);
    return m_temperatures.at(type);
}

unsigned LimitsOld::DefaultCurrent(LimitCurrents type) const
{
    return LimitCurrent(type).defaultValue;
}

unsigned LimitsOld::DefaultTemperature(LimitTemperatures type) const
{
    return LimitTemperature(type).defaultValue;
}

unsigned LimitsOld::GetCurrent(LimitCurrents type) const
{
    // Each call is one atomic load. A minimum and a maximum read one after the other may therefore
    // straddle a change made in between.
    return LimitCurrent(type).value;
}

unsigned LimitsOld::GetTemperature(LimitTemperatures type) const
{
    return LimitTemperature(type).value;
}

void LimitsOld::Current(LimitCurrents type, unsigned value)
{
    // Unlike the getters, an unknown type is logged and ignored here without an exception. The
    // value is stored as given: neither a range nor the order of minimum and maximum is checked.
    if (Is(type)) {
        setLimit(m_currents.at(type), "Current", type, value, [](unsigned v) { return milliAmpereStr(v); });
    }
}

void LimitsOld::Temperature(LimitTemperatures type, unsigned value)
{
    if (Is(type)) {
        setLimit(m_temperatures.at(type), "Temperature", type, value, [](unsigned v) { return celsiusStr(v); });
    }
}

std::string LimitsOld::NameCurrent(LimitCurrents type)
{
    return str(type);
}

std::string LimitsOld::NameTemperature(LimitTemperatures type)
{
    return str(type);
}

LimitsOld::MinMax LimitsOld::MinMaxTrans(AmpType type)
{
    return cdeMainOnly("MinMaxTrans", type, {LimitCurrents::TransMinMainAmpCDE, LimitCurrents::TransMaxMainAmpCDE});
}

LimitsOld::MinMax LimitsOld::MinMaxDrv(AmpType type)
{
    return cdeMainOnly("MinMaxDrv", type, {LimitCurrents::DrvMinMainAmpCDE, LimitCurrents::DrvMaxMainAmpCDE});
}

LimitsOld::MinMax LimitsOld::MinMaxPreDrv(AmpType type)
{
    return cdeMainOnly("MinMaxPreDrv", type,
                       {LimitCurrents::PreDrvMinMainAmpCDE, LimitCurrents::PreDrvMaxMainAmpCDE});
}

LimitTemperatures LimitsOld::TempMax(AmpType type)
{
    switch (type) {
    case AmpType::preAmpCDE:
        return LimitTemperatures::MaxPreAmpCDE;
    case AmpType::mainAmpCDE:
        return LimitTemperatures::MaxMainAmpCDE;
    default:
        KX_BL_LOG(error, "TempMax no maximum for amp type " << valueAndNameE(type));
        return LimitTemperatures::None;
    }
}

void LimitsOld::Init(IBusiness const& business)
{
    // Held for the whole replacement, while m_checkerMutex is taken only briefly at both ends.
    // Forwarders therefore never wait for Unregister, which can block on a running listener, or
    // for the new checker's construction.
    std::lock_guard init(m_initMutex);
    std::shared_ptr<LimitsCheckerOld> previous;
    {
        std::lock_guard lock(m_checkerMutex);
        previous = std::exchange(m_checker, nullptr);
    }
    if (previous) {
        // Its listeners go before the new checker installs its own in the
        // same amplifiers. The object itself goes here, or with the last
        // forwarder that still uses it.
        previous->Unregister();
        previous.reset();
    }
    // If construction throws, m_checker stays null and the object behaves as before its first
    // Init. The pointer is published only once the checker is complete.
    auto checker = std::make_shared<LimitsCheckerOld>(business.GetUnit(), business.GetSystemUnitSettings());
    std::lock_guard lock(m_checkerMutex);
    m_checker = std::move(checker);
}

std::shared_ptr<LimitsCheckerOld> LimitsOld::_checker() const
{
    // The returned copy keeps the checker alive, so a call begun just before Init can still finish
    // on the replaced one.
    std::lock_guard lock(m_checkerMutex);
    return m_checker;
}

void LimitsOld::checkMeasuredValues()
{
    if (auto const checker = _checker()) {
        checker->Trigger();
    }
}

void LimitsOld::ChangedToRfOn() const
{
    if (auto const checker = _checker()) {
        checker->ChangedToRfOn();
    }
}

void LimitsOld::ChangedToCheckActive() const
{
    if (auto const checker = _checker()) {
        checker->ChangedToCheckActive();
    }
}

void LimitsOld::ResetInterlock() const
{
    if (auto const checker = _checker()) {
        checker->ResetInterlock();
    }
}

void LimitsOld::SetInterlockOpen() const
{
    // The interlock state lives in the checker. An opening reported while there is none is lost,
    // and a checker made by Init starts with the interlock closed.
    if (auto const checker = _checker()) {
        checker->SetInterlockOpen();
    }
}

ILimitsOld::ModuleTemperatures LimitsOld::MeasuredTemps() const
{
    auto const checker = _checker();
    // There are no temperatures to return without a checker, so this throws where the other
    // forwarders do nothing. Callers can meet it before the first Init and also briefly during a
    // replacement.
    if (!checker) {
        throw std::logic_error("MeasuredTemps checker nullptr");
    }
    return checker->MeasuredTemps();
}

} // namespace businesslogic::vtx
