/*
 * Turns the ACB's raw records into structured values, led by tables that pair a structure member
 * with its channel. Each handler copies the current value, runs the fields of its tables through
 * the update helpers and hands the copy to assignToVal together with one validity flag. An ADC
 * record passes through three such steps and then triggers the registered callback. To add a
 * channel, extend a table; the loops need no change.
 */
#include "acb/AcbIn.h"

#include <array>
#include <cstdint>
#include <exception>
#include <vector>

#include "HwLog.h"
#include "board/Update.h"
#include "businesslogic/vtx/hw/Names.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::structs::AcbxAdc;
using tarvel::vop::vtx::structs::AcbxGpio;
using tarvel::vop::vtx::structs::AcbxRegister;
using tarvel::vop::vtx::structs::AcbxTemperature;
using tarvel::vop::vtx::structs::AcbxVoltage;

namespace {

// Which channel feeds which field, and how. Channel numbers are those of
// the ACB's name tables (NameAcbAdc, NameAcbGpio, NameAcbRegx).

template <class T>
struct AdcField
{
    // Pointer to the member to fill, which lets one loop serve all fields of a structure.
    double T::*field;
    unsigned int channel;
    // Handed to updateAdc for this channel, unless muteDependent is set.
    double hysteresis;
    /// The hysteresis follows the mute state instead (VDD supplies).
    bool muteDependent = false;
};

// Shared by all ADC fields of the three tables below.
constexpr unsigned int kDecimals = 1;
constexpr unsigned int kFactor = 1;

// The three ADC tables together use channels 0 to 22, each exactly once. An invalid channel
// therefore spoils only the value of the table it stands in: channel 19 affects the ADC value but
// not voltage or temperature.
const std::array<AdcField<AcbxAdc>, 10> kAdcFields = {{
    {&AcbxAdc::vccint, 1, 0.2},
    {&AcbxAdc::vbram, 2, 0.2},
    {&AcbxAdc::vccaux, 3, 0.2},
    {&AcbxAdc::vccpint, 4, 0.2},
    {&AcbxAdc::vccpaux, 5, 0.2},
    {&AcbxAdc::vccpdr0, 6, 0.2},
    {&AcbxAdc::cdeRegMess0, 19, 0.2},
    {&AcbxAdc::abFRegMess0, 20, 0.2},
    {&AcbxAdc::cdeRegMess1, 8, 0.2},
    {&AcbxAdc::abFRegMess1, 9, 0.2},
}};

// The 0.0 of the two VDD entries is never used, because their flag selects the hysteresis that
// voltagePv passes in.
const std::array<AdcField<AcbxVoltage>, 10> kVoltageFields = {{
    {&AcbxVoltage::vddNt0, 10, 0.0, true},
    {&AcbxVoltage::vddNt1, 11, 0.0, true},
    {&AcbxVoltage::p5vFpga, 12, 0.2},
    {&AcbxVoltage::p3v5, 13, 0.2},
    {&AcbxVoltage::p12vSwitched, 15, 0.2},
    {&AcbxVoltage::p6v, 16, 0.2},
    {&AcbxVoltage::p1v8Pl, 17, 0.2},
    {&AcbxVoltage::m6v, 18, 0.2},
    {&AcbxVoltage::p5v, 21, 0.2},
    {&AcbxVoltage::p12vGInOut, 22, 0.2},
}};

const std::array<AdcField<AcbxTemperature>, 3> kTemperatureFields = {{
    {&AcbxTemperature::xadc, 0, 0.5},
    {&AcbxTemperature::board, 7, 0.5},
    {&AcbxTemperature::device, 14, 0.5},
}};

struct RegisterField
{
    std::uint64_t AcbxRegister::*field;
    unsigned int channel;
    // Handed to updateReg with the channel; the two fan speeds use 2, all other registers 0.
    unsigned int threshold;
};

const std::array<RegisterField, 8> kRegisterFields = {{
    {&AcbxRegister::projectType, 0, 0},
    {&AcbxRegister::version, 1, 0},
    {&AcbxRegister::variant, 2, 0},
    {&AcbxRegister::patch, 3, 0},
    {&AcbxRegister::fanSpeed0, 4, 2},
    {&AcbxRegister::fanSpeed1, 5, 2},
    {&AcbxRegister::excStat, 6, 0},
    {&AcbxRegister::watchdog, 7, 0},
}};

struct GpioField
{
    bool AcbxGpio::*field;
    unsigned int channel;
};

// In the order of the structure's members. Channels 24-28 and 46-68 are
// read by nobody, so their validity does not count; the watchdog and
// heartbeat flags keep their values.
const std::array<GpioField, 13> kGpioFields = {{
    {&AcbxGpio::pwrOk1, 12},
    {&AcbxGpio::operateStandbyCont, 11},
    {&AcbxGpio::muteEnableCont, 10},
    {&AcbxGpio::rfInhibitMod, 13},
    {&AcbxGpio::rfInhibitExtSystemError, 14},
    {&AcbxGpio::cntrActivSystem, 15},
    {&AcbxGpio::swSystemError, 16},
    {&AcbxGpio::errorStateActive, 17},
    {&AcbxGpio::exceptionOccured, 18},
    {&AcbxGpio::muteReadyActive, 23},
    {&AcbxGpio::rfInhibit01, 33},
    {&AcbxGpio::rfInhibit23, 34},
    {&AcbxGpio::pwr1Fail, 45},
}};

// A vector member that is filled from several channels at once.
struct GpioGroup
{
    std::vector<bool> AcbxGpio::*field;
    // Handed to updateGpios in this order, so the order of the numbers matters as well as the
    // numbers.
    std::vector<unsigned int> channels;
};

// No channel appears twice, neither within the groups nor in kGpioFields. Together the two tables
// read channels 0 to 23 and 29 to 45.
const std::array<GpioGroup, 9> kGpioGroups = {{
    {&AcbxGpio::aux, {0, 1, 2, 3}},
    {&AcbxGpio::tachoFan, {4, 5}},
    {&AcbxGpio::interlockGrCntr, {6, 7}},
    {&AcbxGpio::cntrMuteGr, {8, 9}},
    {&AcbxGpio::errorLevel, {19, 20, 21, 22}},
    {&AcbxGpio::excStatCntrActive, {29, 30, 31, 32}},
    {&AcbxGpio::a1Mod, {35, 36, 37, 38}},
    {&AcbxGpio::b11Mod, {39, 40, 41, 42}},
    {&AcbxGpio::psFail, {43, 44}},
}};

/// Every field of `fields` from its channel; false when one was not OK.
template <class T, std::size_t N>
bool updateAdcFields(T& content, const std::array<AdcField<T>, N>& fields, const kxsharedmemory::adcpv::Acbx& record,
                     double muteDependentHysteresis)
{
    bool valid = true;
    for (const auto& f : fields) {
        // For vddNt0 this takes the argument, for p5vFpga the table's 0.2.
        const AdcValueConfig config{f.muteDependent ? muteDependentHysteresis : f.hysteresis, kDecimals, kFactor};
        // The update stands left of &&, so it runs even when an earlier field has failed. With the
        // operands swapped, the first invalid channel would keep all later fields from being
        // updated.
        valid = updateAdc(content.*f.field, record, f.channel, NameAcbAdc, config) && valid;
    }
    return valid;
}

} // namespace

AcbIn::AcbIn(IServiceLogger& serviceLogger) : Input("acb", serviceLogger)
{
}

// The callback comes last, so it finds all three values already processed from this record. It
// runs under m_callbackMutex, which is not recursive: a callback must not call
// registerAdcsUpdatedCb.
void AcbIn::pvAdc(const kxsharedmemory::adcpv::Acbx& record)
{
    adcPv(record);
    voltagePv(record);
    temperaturePv(record);
    std::lock_guard lock(m_callbackMutex);
    // Calling an empty std::function would throw std::bad_function_call, so a part without a
    // callback leaves here.
    if (!m_adcsUpdated) {
        return;
    }
    try {
        m_adcsUpdated();
    } catch (const std::exception& e) {
        // Runs for every record on the receive thread: one failing
        // measurement must not end the stream.
        KX_HW_LOG_1MIN(error, "pvAdc callback failed: " << e.what());
    }
}

void AcbIn::adcPv(const kxsharedmemory::adcpv::Acbx& record)
{
    // Work on a copy: m_adc is not touched until all ten channels have been read. The copy also
    // gives updateAdc the earlier readings.
    AcbxAdc content = getValue(m_adc);
    // The 0.0 has no effect, since no entry of kAdcFields depends on the mute state.
    const bool valid = updateAdcFields(content, kAdcFields, record, 0.0);
    assignToVal(m_adc, content, valid);
}

void AcbIn::voltagePv(const kxsharedmemory::adcpv::Acbx& record)
{
    AcbxVoltage content = getValue(m_voltage);
    // Read once, so both supplies of one record see the same mute state.
    const double vddHysteresis = getVoltVDDCompareVal();
    const bool valid = updateAdcFields(content, kVoltageFields, record, vddHysteresis);
    assignToVal(m_voltage, content, valid);
}

void AcbIn::temperaturePv(const kxsharedmemory::adcpv::Acbx& record)
{
    AcbxTemperature content = getValue(m_temperature);
    const bool valid = updateAdcFields(content, kTemperatureFields, record, 0.0);
    assignToVal(m_temperature, content, valid);
}

void AcbIn::pvGpio(const kxsharedmemory::gpiopv::Acbx& record)
{
    // Groups and single flags share one copy and one validity flag, so an invalid channel in
    // either table makes the whole GPIO value invalid.
    AcbxGpio content = getValue(m_gpio);
    bool valid = true;
    for (const auto& group : kGpioGroups) {
        // As in updateAdcFields, the call stands before && so that no group is skipped.
        valid = updateGpios(content.*group.field, record, group.channels, NameAcbGpio) && valid;
    }
    for (const auto& f : kGpioFields) {
        valid = updateGpio(content.*f.field, record, f.channel, NameAcbGpio) && valid;
    }
    assignToVal(m_gpio, content, valid);
}

void AcbIn::pvRegister(const kxsharedmemory::registerpv::Acbx& record)
{
    AcbxRegister content = getValue(m_register);
    bool valid = true;
    for (const auto& f : kRegisterFields) {
        valid = updateReg(content.*f.field, record, f.channel, NameAcbRegx, f.threshold) && valid;
    }
    assignToVal(m_register, content, valid);
}

// Replaces the previous callback; there is only one. Waits while the old one is running. An empty
// function switches the notification off.
void AcbIn::registerAdcsUpdatedCb(const std::function<void()>& callback)
{
    std::lock_guard lock(m_callbackMutex);
    m_adcsUpdated = callback;
}

} // namespace businesslogic::vtx::hw
