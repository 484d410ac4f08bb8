/*
 * Takes ADC and GPIO records of the CDE main amplifier over into the values that the rest of the
 * program reads. Each group of fields is copied from its current value, updated channel by channel
 * and assigned back once, with a validity that is the AND of its channels. One unusable channel
 * therefore marks its whole group, but not the other groups. The hysteresis of VDD voltages and
 * transistor drain currents comes from the mute state, which is asked for anew with each ADC
 * record.
 */
#include "amps/cde/main/MainAmpCdeIn.h"

#include <array>

#include "businesslogic/vtx/hw/Names.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::structs::cde::MainAmpCurrent;
using tarvel::vop::vtx::structs::cde::MainAmpGpio;
using tarvel::vop::vtx::structs::cde::MainAmpTemperature;
using tarvel::vop::vtx::structs::cde::MainAmpTransistors;
using tarvel::vop::vtx::structs::cde::MainAmpVoltage;
using tarvel::vop::vtx::structs::cde::TransistorDrv;
using tarvel::vop::vtx::structs::cde::TransistorPa;
using Record = kxsharedmemory::adcpv::MainAmpCde;

namespace {

// Channels of the ADC record (NameAmpMainCdeAdc).
constexpr unsigned int kPaDrain = 0;
// The index of the transistor is added to this base, so two drivers take channels 10 and 11. A
// third would read channel 12, which belongs to m5vAdcMess.
constexpr unsigned int kDrvTemperature = 10;
constexpr unsigned int kPaGateCurrent = 16;
constexpr unsigned int kPaGateVoltage = 24;
constexpr unsigned int kDrvDrain = 32;
constexpr unsigned int kDrvGateVoltage = 40;
constexpr unsigned int kCurrCntrl = 38;
constexpr unsigned int kGateOver = 44;
constexpr unsigned int kTempOver = 45;
constexpr unsigned int kPreDrvVoltage = 46;
constexpr unsigned int kPreDrvCurrent = 39;

constexpr AdcValueConfig kCommon{0.2, 1, 1};
constexpr AdcValueConfig kTemperature{0.5, 1, 1};
constexpr AdcValueConfig kCurrCntrlConfig{1.0, 0, 1};
// The hysteresis is fixed here: unlike the drain currents of the PAs and drivers, this current
// does not follow the mute state.
constexpr AdcValueConfig kPreDrvCurrentConfig{5.0, 1, 1000};
constexpr AdcValueConfig kFlag{0.2, 1, 1};

struct Field
{
    double MainAmpVoltage::*field;
    unsigned int channel;
    /// The hysteresis follows the mute state (VDD supplies).
    bool vdd;
};

// The array size must match the rows. A missing row would leave a null member pointer, which the
// loop in _voltages would dereference.
const std::array<Field, 9> kVoltageFields = {{
    {&MainAmpVoltage::vdDrv, 43, false},
    {&MainAmpVoltage::voltCntrl, 37, false},
    {&MainAmpVoltage::p3v6, 14, false},
    {&MainAmpVoltage::p6vInt, 13, false},
    {&MainAmpVoltage::p6vIntSwitched, 47, false},
    {&MainAmpVoltage::m5vAdcMess, 12, false},
    {&MainAmpVoltage::vdd, 15, true},
    {&MainAmpVoltage::vdd1, 34, true},
    {&MainAmpVoltage::vdd2, 35, true},
}};

const std::array<AdcFieldChannel<MainAmpTemperature>, 4> kTemperatureFields = {{
    {&MainAmpTemperature::bl0, 9},
    {&MainAmpTemperature::bl1, 8},
    {&MainAmpTemperature::bl01, 36},
    {&MainAmpTemperature::lbr, 42},
}};

/// A flag read as a number: a fresh zero each record, true when the reading
/// moved it.
bool updateFlag(bool& flag, const Record& record, unsigned int channel)
{
    double scratch = 0.0;
    const bool ok = updateAdc(scratch, record, channel, NameAmpMainCdeAdc, kFlag);
    // An unusable channel leaves the flag at its last state; the caller learns of it through the
    // result.
    if (ok) {
        flag = scratch != 0.0;
    }
    return ok;
}

} // namespace

TransistorValueConfig transistorValueConfig(double drainHysteresis)
{
    // The order is that of the struct: gate current, gate voltage, drain current, temperature.
    return {kCommon, kCommon, {drainHysteresis, 1, 1000}, kCommon};
}

bool updateTransistorPa(TransistorPa& pa, unsigned int i, const Record& record, const TransistorValueConfig& config)
{
    bool ok = updateAdc(pa.gate.voltage, record, kPaGateVoltage + i, NameAmpMainCdeAdc, config.gateVoltage);
    // The update stands to the left of && so that it runs even after an earlier channel failed.
    // The other way round, the first failure would keep the remaining fields from being refreshed.
    ok = updateAdc(pa.gate.current, record, kPaGateCurrent + i, NameAmpMainCdeAdc, config.gateCurrent) && ok;
    ok = updateAdc(pa.drainCurr, record, kPaDrain + i, NameAmpMainCdeAdc, config.drainCurrent) && ok;
    return ok;
}

bool updateTransistorDrv(TransistorDrv& drv, unsigned int j, const Record& record, const TransistorValueConfig& config)
{
    bool ok = updateAdc(drv.gateVolt, record, kDrvGateVoltage + j, NameAmpMainCdeAdc, config.gateVoltage);
    ok = updateAdc(drv.drainCurr, record, kDrvDrain + j, NameAmpMainCdeAdc, config.drainCurrent) && ok;
    ok = updateAdc(drv.temperature, record, kDrvTemperature + j, NameAmpMainCdeAdc, config.temperature) && ok;
    return ok;
}

MainAmpCdeIn::MainAmpCdeIn(const BusModule& address, IServiceLogger& serviceLogger)
    : Input("MainAmpCde" + address.dotted(), serviceLogger)
{
}

void MainAmpCdeIn::pvAdc(const Record& record)
{
    // Each group is assigned on its own: after this step m_volt still holds the previous record
    // until _voltages has run.
    _currents(record);
    _voltages(record);
    _transistors(record);
    _temperatures(record);
}

void MainAmpCdeIn::_currents(const Record& record)
{
    // Starts from the current content because the hysteresis is measured against the value held so
    // far.
    MainAmpCurrent content = getValue(m_curr);
    bool valid = updateAdc(content.currCntrl, record, kCurrCntrl, NameAmpMainCdeAdc, kCurrCntrlConfig);
    valid = updateFlag(content.gateOver, record, kGateOver) && valid;
    assignToVal(m_curr, content, valid);
}

void MainAmpCdeIn::_voltages(const Record& record)
{
    MainAmpVoltage content = getValue(m_volt);
    // Read once, so all supplies of one record see the same mute state.
    const AdcValueConfig vdd{getVoltVDDCompareVal(), 1, 1};
    bool valid = true;
    for (const auto& f : kVoltageFields) {
        valid = updateAdc(content.*f.field, record, f.channel, NameAmpMainCdeAdc, f.vdd ? vdd : kCommon) && valid;
    }
    assignToVal(m_volt, content, valid);
}

void MainAmpCdeIn::_transistors(const Record& record)
{
    MainAmpTransistors content = getValue(m_transistor);
    // The casts drop the fraction of the comparison value, so 100.7 would act as 100. One
    // configuration serves all PAs and drivers of the record.
    const auto config = transistorValueConfig(static_cast<double>(static_cast<long>(getDrainCurrCompareVal())));
    bool valid = true;
    for (unsigned int i = 0; i < content.pas.size(); ++i) {
        valid = updateTransistorPa(content.pas[i], i, record, config) && valid;
    }
    for (unsigned int j = 0; j < content.drvs.size(); ++j) {
        valid = updateTransistorDrv(content.drvs[j], j, record, config) && valid;
    }
    valid = updateAdc(content.preDrv.drain.voltage, record, kPreDrvVoltage, NameAmpMainCdeAdc, kCommon) && valid;
    valid = updateAdc(content.preDrv.drain.current, record, kPreDrvCurrent, NameAmpMainCdeAdc, kPreDrvCurrentConfig) &&
            valid;
    assignToVal(m_transistor, content, valid);
}

void MainAmpCdeIn::_temperatures(const Record& record)
{
    MainAmpTemperature content = getValue(m_temp);
    bool valid = updateAdcFields(content, kTemperatureFields, record, NameAmpMainCdeAdc, kTemperature);
    // The flag belongs to the same value as the four temperatures, so an unusable channel 45 marks
    // those as invalid too.
    valid = updateFlag(content.over, record, kTempOver) && valid;
    assignToVal(m_temp, content, valid);
}

void MainAmpCdeIn::pvGpio(const kxsharedmemory::gpiopv::MainAmpCde& record)
{
    MainAmpGpio content = getValue(m_gpio);
    bool valid = updateGpio(content.present, record, 0, NameAmpMainCdeGpioIn);
    valid = updateGpio(content.ctrlActive, record, 1, NameAmpMainCdeGpioIn) && valid;
    assignToVal(m_gpio, content, valid);
}

} // namespace businesslogic::vtx::hw
