/*
 * Stands in for the inputs and outputs of three kinds of boards. An input getter first lets m_core
 * apply what is due and then returns its member, while the feeding methods for records and
 * calibration do nothing. An output method passes its name and argument text to m_core.command,
 * and where it keeps a value, it does so only if the command was accepted. The board constructors
 * fix the board type and hand the address and the shared call log to FakeBoard.
 */
#include "kit/FakePabPdBoards.h"

#include <utility>

namespace businesslogic::vtx::test {

using namespace tarvel::vop::vtx;
using detail::channelText;
using detail::flagText;

// ---- inputs

FakePabLambdaIn::GpioValue const& FakePabLambdaIn::gpio() const
{
    // Must run before the return, or a reading that has just become due would be missed by this
    // call.
    m_core.applyDue();
    return m_gpio;
}

// Defines one getter with the same steps as gpio(): apply what is due, then return a reference to
// the member. The getter is const, so the work on m_core happens inside a const method.
#define KX_FAKE_INPUT(Class, Type, name, member) \
    Class::PvValue<Type> const& Class::name() const \
    {                                               \
        m_core.applyDue();                          \
        return member;                              \
    }

KX_FAKE_INPUT(FakePdCdeIn, structs::cde::PdVoltage, voltages, m_voltages)
KX_FAKE_INPUT(FakePdCdeIn, structs::PdProbes, probes, m_probes)
KX_FAKE_INPUT(FakePdCdeIn, double, temp, m_temp)
KX_FAKE_INPUT(FakePdFgIn, structs::fg::PdVoltage, voltages, m_voltages)
KX_FAKE_INPUT(FakePdFgIn, structs::PdProbes, probes, m_probes)
KX_FAKE_INPUT(FakePdFgIn, structs::fg::PdTemperature, temp, m_temp)

#undef KX_FAKE_INPUT

// Readings come from the test, never from records or calibration lines.
void FakePabLambdaIn::pvGpio(kxsharedmemory::gpiopv::Pab const& /*record*/) {}
void FakePdCdeIn::pvAdc(kxsharedmemory::adcpv::PdCde const& /*record*/) {}
void FakePdCdeIn::pvGpio(kxsharedmemory::gpiopv::PdCde const& /*record*/) {}
void FakePdCdeIn::cal(structs::Cal const& /*forward*/, structs::Cal const& /*reflected*/) {}
void FakePdFgIn::pvAdc(kxsharedmemory::adcpv::PdFg const& /*record*/) {}
void FakePdFgIn::pvGpio(kxsharedmemory::gpiopv::PdFg const& /*record*/) {}
void FakePdFgIn::cal(structs::Cal const& /*forward*/, structs::Cal const& /*reflected*/) {}

// ---- outputs

bool FakePabLambdaOut::relayOn(bool on)
{
    // On a refused command the method leaves before the assignment, so m_relay still shows the
    // last accepted state.
    if (!m_core.command("relayOn", flagText(on))) {
        return false;
    }
    m_relay = on;
    return true;
}

bool FakePabLambdaOut::drainSwOn(bool on)
{
    if (!m_core.command("drainSwOn", flagText(on))) {
        return false;
    }
    m_drainSwitch = on;
    return true;
}

namespace {

/// Stores `value` in the field of `poti` of the potentiometer value.
template <class PotiValue, class Poti>
void storePoti(PotiValue& potis, Poti poti, unsigned int value, auto fieldOf)
{
    // Changes a copy of the settings and assigns it back as a whole, so the other potentiometer
    // keeps its value and the assignment operator of the value type runs, which writing to a field
    // in place would bypass.
    auto settings = potis.value();
    fieldOf(settings, poti) = value;
    potis = settings;
}

auto& cdeField(structs::cde::PdPoti& settings, enums::cde::PotiPd poti)
{
    // Anything other than fwdOffset selects rflOffset, so a further enumerator would need its own
    // case here. The result is a reference because storePoti assigns through it.
    return poti == enums::cde::PotiPd::fwdOffset ? settings.fwdOffset : settings.rflOffset;
}

auto& fgField(structs::fg::PdPoti& settings, enums::fg::PotiPd poti)
{
    // Same pattern as cdeField: whatever is not vlPwrC ends up in reflPwrC.
    return poti == enums::fg::PotiPd::vlPwrC ? settings.vlPwrC : settings.reflPwrC;
}

} // namespace

bool FakePdCdeOut::potiSet(enums::cde::PotiPd poti, unsigned int value)
{
    if (!m_core.command("potiSet", channelText(poti, value))) {
        return false;
    }
    storePoti(m_potis, poti, value, cdeField);
    return true;
}

bool FakePdCdeOut::potiEepSet(enums::cde::PotiPd poti, unsigned int value)
{
    if (!m_core.command("potiEepSet", channelText(poti, value))) {
        return false;
    }
    // Goes to m_potisEep alone; the value set by potiSet stays as it is.
    storePoti(m_potisEep, poti, value, cdeField);
    return true;
}

void FakePdCdeOut::init()
{
    // The result is dropped because init() returns nothing; a refusal does not reach the caller.
    m_core.command("init", "");
}

bool FakePdFgOut::potiSet(enums::fg::PotiPd poti, unsigned int value)
{
    if (!m_core.command("potiSet", channelText(poti, value))) {
        return false;
    }
    storePoti(m_potis, poti, value, fgField);
    return true;
}

bool FakePdFgOut::gpioSet(enums::fg::GpioPd gpio, bool on)
{
    // Keeps no pin state: the call is visible only through what m_core does with the command.
    return m_core.command("gpioSet", channelText(gpio, on));
}

void FakePdFgOut::init()
{
    m_core.command("init", "");
}

// ---- boards

FakePabLambda::FakePabLambda(hw::BusModule address, std::shared_ptr<BoardCallLog> log)
    : FakeBoard(enums::PabType::lambda, address, std::move(log))
{
}

// This board reports itself as cdeInternal, the one PdType that this class can have.
FakePdCde::FakePdCde(hw::BusModule address, std::shared_ptr<BoardCallLog> log)
    : FakeBoard(enums::PdType::cdeInternal, address, std::move(log))
{
}

FakePdFg::FakePdFg(hw::BusModule address, std::shared_ptr<BoardCallLog> log)
    : FakeBoard(enums::PdType::fg, address, std::move(log))
{
}

} // namespace businesslogic::vtx::test
