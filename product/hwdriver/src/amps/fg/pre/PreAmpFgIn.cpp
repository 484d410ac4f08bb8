/*
 * Turns the preamplifier's raw ADC and GPIO records into the measured values the rest of the
 * driver reads. One ADC record is split into temperatures, voltages, currents and RF detector
 * levels, and a GPIO record fills the status flags. Each group starts from its present content,
 * updates the fields through channel tables, and is stored once with one validity flag for the
 * whole group.
 */
#include "amps/fg/pre/PreAmpFgIn.h"

#include <array>

#include "board/Update.h"
#include "businesslogic/vtx/hw/Names.h"
#include "tarvel/system/Round.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::structs::PreAmpRfInDet;
using tarvel::vop::vtx::structs::fg::PreAmpCurrent;
using tarvel::vop::vtx::structs::fg::PreAmpGpio;
using tarvel::vop::vtx::structs::fg::PreAmpTemperature;
using tarvel::vop::vtx::structs::fg::PreAmpVoltage;
using Record = kxsharedmemory::adcpv::PreAmpFg;

namespace {

// Channels of the ADC record (NameAmpPreFAdc).
constexpr unsigned int kRfInPeak = 0;
constexpr unsigned int kRfInAverage = 1;

constexpr AdcValueConfig kCommon{0.2, 1, 1};
constexpr AdcValueConfig kDetector{0.01, 3, 1};
// The channels deliver amperes; whole milliamperes are kept.
constexpr AdcValueConfig kDrainCurrent{2.0, 0, 1000};

// Together with the two tables below and the two detector channels, this uses each ADC channel
// from 0 to 23 exactly once. The channel is written out per field, so entries can be reordered
// without changing the assignment.
const std::array<AdcFieldChannel<PreAmpTemperature>, 3> kTemperatureFields = {{
    {&PreAmpTemperature::preRef, 21},
    {&PreAmpTemperature::preSense, 22},
    {&PreAmpTemperature::preOven, 13},
}};

// In the order of the structure's members.
const std::array<AdcFieldChannel<PreAmpVoltage>, 17> kVoltageFields = {{
    {&PreAmpVoltage::g1Hmc998Mon, 4},
    {&PreAmpVoltage::g1Hmc994Mon, 5},
    {&PreAmpVoltage::g1ChaMon, 6},
    {&PreAmpVoltage::p6vAcbMon, 7},
    {&PreAmpVoltage::m6vAcbMon, 8},
    {&PreAmpVoltage::p5vFiltMon, 9},
    {&PreAmpVoltage::p3v5FiltMon, 10},
    {&PreAmpVoltage::vddPre10vMon, 14},
    {&PreAmpVoltage::vddPre15vMon, 15},
    {&PreAmpVoltage::regFMon, 16},
    {&PreAmpVoltage::refMon, 17},
    {&PreAmpVoltage::vddPreMon, 18},
    {&PreAmpVoltage::preDacVref, 19},
    {&PreAmpVoltage::preOdrVref, 23},
    {&PreAmpVoltage::preAcgAdjust, 20},
    {&PreAmpVoltage::heater, 12},
    {&PreAmpVoltage::pwrInC, 11},
}};

const std::array<AdcFieldChannel<PreAmpCurrent>, 2> kCurrentFields = {{
    {&PreAmpCurrent::d1Hmc998Mon, 2},
    {&PreAmpCurrent::d1Hmc994Mon, 3},
}};

// Channel n feeds member n.
const std::array<bool PreAmpGpio::*, 7> kGpioFields = {
    &PreAmpGpio::present,  &PreAmpGpio::preTempFail, &PreAmpGpio::preVgFail, &PreAmpGpio::preRfOverdrive,
    &PreAmpGpio::fastMute, &PreAmpGpio::amplOn,      &PreAmpGpio::potRdy,
};

} // namespace

// For example, 0.86 V lies 0.29 V below the reference, which is 10 dB, so the result is 10 + 2.4 =
// 12.4 dBm. Rounding comes before the offset is added.
double rfInVoltToDbm(double volt)
{
    constexpr double kVoltAtRef = 1.15;
    constexpr double kVoltPerDb = 0.029;
    constexpr double kRefDbm = 20.0;
    constexpr double kOffsetDbm = 2.4;
    return tarvel::system::Round::ToDouble<double, double>(kRefDbm - (kVoltAtRef - volt) / kVoltPerDb, 2) +
           kOffsetDbm;
}

PreAmpFgIn::PreAmpFgIn(const BusModule& address, IServiceLogger& serviceLogger)
    : Input("PreAmpF" + address.dotted(), serviceLogger)
{
}

// The groups are judged separately: a failed channel among the voltages leaves the validity of the
// temperatures, currents and detector levels untouched.
void PreAmpFgIn::pvAdc(const Record& record)
{
    _temperatures(record);
    _voltages(record);
    _currents(record);
    _rfInDet(record);
}

void PreAmpFgIn::_temperatures(const Record& record)
{
    PreAmpTemperature content = getValue(m_temp);
    const bool valid = updateAdcFields(content, kTemperatureFields, record, NameAmpPreFAdc, kCommon);
    assignToVal(m_temp, content, valid);
}

void PreAmpFgIn::_voltages(const Record& record)
{
    PreAmpVoltage content = getValue(m_volt);
    const bool valid = updateAdcFields(content, kVoltageFields, record, NameAmpPreFAdc, kCommon);
    assignToVal(m_volt, content, valid);
}

void PreAmpFgIn::_currents(const Record& record)
{
    PreAmpCurrent content = getValue(m_curr);
    const bool valid = updateAdcFields(content, kCurrentFields, record, NameAmpPreFAdc, kDrainCurrent);
    assignToVal(m_curr, content, valid);
}

// Both dBm figures are recomputed even when a voltage update reports failure, so power and voltage
// in the stored content belong together.
void PreAmpFgIn::_rfInDet(const Record& record)
{
    PreAmpRfInDet content = getValue(m_rfInDet);
    bool valid = updateAdc(content.peak.volt, record, kRfInPeak, NameAmpPreFAdc, kDetector);
    content.peak.dBm = rfInVoltToDbm(content.peak.volt);
    // The update stands left of && so that it runs even when the peak channel has failed; the
    // other way round it would be skipped.
    valid = updateAdc(content.average.volt, record, kRfInAverage, NameAmpPreFAdc, kDetector) && valid;
    content.average.dBm = rfInVoltToDbm(content.average.volt);
    assignToVal(m_rfInDet, content, valid);
}

void PreAmpFgIn::pvGpio(const kxsharedmemory::gpiopv::PreAmpFg& record)
{
    PreAmpGpio content = getValue(m_gpio);
    bool valid = true;
    // The table index is the channel number, so the order of kGpioFields matters, unlike that of
    // the ADC tables.
    for (unsigned int channel = 0; channel < kGpioFields.size(); ++channel) {
        valid = updateGpio(content.*kGpioFields[channel], record, channel, NameAmpPreFGpioIn) && valid;
    }
    assignToVal(m_gpio, content, valid);
}

} // namespace businesslogic::vtx::hw
