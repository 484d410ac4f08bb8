/*
 * Turns the ADC and GPIO records of the CDE preamplifier into published values. An ADC record is
 * split over three groups (RF input detectors, temperature, voltages), while a GPIO record fills
 * the group of flags. A group is put together in a local structure and handed over once, with a
 * single validity flag that holds only if every channel of the group was read. The detector path
 * also converts volts to dBm with a calibration point that may be replaced while records arrive,
 * hence the mutex around it.
 */
#include "amps/cde/pre/PreAmpCdeIn.h"

#include <array>

#include "board/Update.h"
#include "businesslogic/vtx/hw/Names.h"
#include "businesslogic/vtx/hw/amps/Amp.h"
#include "tarvel/system/Round.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::structs::CalRfIn;
using tarvel::vop::vtx::structs::PreAmpRfInDet;
using tarvel::vop::vtx::structs::cde::PreAmpGpio;
using tarvel::vop::vtx::structs::cde::PreAmpTemperature;
using tarvel::vop::vtx::structs::cde::PreAmpVoltage;
using Record = kxsharedmemory::adcpv::PreAmpCde;

namespace {

// Channels of the ADC record (NameAmpPreCdeAdc).
constexpr unsigned int kTempPre = 0;
constexpr unsigned int kRfInAverage = 1;
constexpr unsigned int kRfInPeak = 2;

constexpr AdcValueConfig kDetector{0.2, 2, 1};
constexpr AdcValueConfig kTemperature{0.5, 1, 1};
constexpr unsigned int kDbmDecimals = 2;

// Holds a function instead of a member pointer because a member pointer cannot name a single
// element of the `amp` array.
struct VoltageField
{
    double* (*field)(PreAmpVoltage&);
    unsigned int channel;
    AdcValueConfig config;
};

constexpr AdcValueConfig kVolt{0.5, 1, 1};

// In the order of the structure's members.
const std::array<VoltageField, 12> kVoltageFields = {{
    {[](PreAmpVoltage& v) { return &v.reg; }, 3, kVolt},
    {[](PreAmpVoltage& v) { return &v.extAtt; }, 4, kVolt},
    {[](PreAmpVoltage& v) { return &v.vddInt; }, 9, kVolt},
    {[](PreAmpVoltage& v) { return &v.amp[0]; }, 10, kVolt},
    {[](PreAmpVoltage& v) { return &v.amp[1]; }, 6, kVolt},
    {[](PreAmpVoltage& v) { return &v.amp[2]; }, 5, kVolt},
    {[](PreAmpVoltage& v) { return &v.p6vInt; }, 11, kVolt},
    {[](PreAmpVoltage& v) { return &v.p5v25; }, 12, {0.5, 2, 1}},
    {[](PreAmpVoltage& v) { return &v.p3v6; }, 13, kVolt},
    {[](PreAmpVoltage& v) { return &v.m5v; }, 14, kVolt},
    {[](PreAmpVoltage& v) { return &v.p5vOsc; }, 8, kVolt},
    {[](PreAmpVoltage& v) { return &v.p3v3Osc; }, 7, kVolt},
}};

// Channel n feeds member n.
const std::array<bool PreAmpGpio::*, 8> kGpioFields = {
    &PreAmpGpio::present, &PreAmpGpio::ctrlActive, &PreAmpGpio::pwrLim, &PreAmpGpio::overDrive,
    &PreAmpGpio::fastMute, &PreAmpGpio::amplOn,    &PreAmpGpio::rfOff,  &PreAmpGpio::ldOsc,
};

// Rounds to two decimals after the conversion, so the published dBm value carries no finer digits
// than that.
double toDbm(double volt, const CalRfIn& point)
{
    return tarvel::system::Round::ToDouble<double, double>(RfInVoltDbmConvert::toDbm(volt, point), kDbmDecimals);
}

} // namespace

PreAmpCdeIn::PreAmpCdeIn(const BusModule& address, IServiceLogger& serviceLogger)
    : Input("PreAmpCde" + address.dotted(), serviceLogger)
{
}

void PreAmpCdeIn::pvAdc(const Record& record)
{
    // The three groups are independent: a channel that fails in one does not make the others
    // invalid or skip them.
    _rfInDet(record);
    _temperature(record);
    _voltages(record);
}

void PreAmpCdeIn::_rfInDet(const Record& record)
{
    // From zero, not from the stored value: readings within the hysteresis
    // of 0 V read as 0 V.
    PreAmpRfInDet content{};
    bool valid = updateAdc(content.average.volt, record, kRfInAverage, NameAmpPreCdeAdc, kDetector);
    // The call stands left of `&&` so that the peak is read even when the average failed; swapped,
    // a failed average would leave the peak at 0 V.
    valid = updateAdc(content.peak.volt, record, kRfInPeak, NameAmpPreCdeAdc, kDetector) && valid;
    // One copy of the point serves both conversions, so average and peak rest on the same
    // calibration even if a new point is set in between.
    const CalRfIn point = _point();
    content.average.dBm = toDbm(content.average.volt, point);
    content.peak.dBm = toDbm(content.peak.volt, point);
    assignToVal(m_rfInDet, content, valid);
}

void PreAmpCdeIn::_temperature(const Record& record)
{
    // Starts from the stored content, unlike the detectors, so that updateAdc is given the
    // previous reading.
    PreAmpTemperature content = getValue(m_temp);
    const bool valid = updateAdc(content.tempPre, record, kTempPre, NameAmpPreCdeAdc, kTemperature);
    assignToVal(m_temp, content, valid);
}

void PreAmpCdeIn::_voltages(const Record& record)
{
    PreAmpVoltage content = getValue(m_volt);
    bool valid = true;
    for (const auto& field : kVoltageFields) {
        // Channels come from the table and not from the position: the third entry, vddInt, is read
        // from channel 9. One failed channel makes the whole group invalid, but the remaining ones
        // are still read.
        valid = updateAdc(*field.field(content), record, field.channel, NameAmpPreCdeAdc, field.config) && valid;
    }
    assignToVal(m_volt, content, valid);
}

void PreAmpCdeIn::pvGpio(const kxsharedmemory::gpiopv::PreAmpCde& record)
{
    PreAmpGpio content = getValue(m_gpio);
    bool valid = true;
    // The table's size bounds the loop, so the position of an entry is its channel: channel 3 sets
    // overDrive. Inserting a member in the middle would shift all later ones.
    for (unsigned int channel = 0; channel < kGpioFields.size(); ++channel) {
        valid = updateGpio(content.*kGpioFields[channel], record, channel, NameAmpPreCdeGpioIn) && valid;
    }
    assignToVal(m_gpio, content, valid);
}

void PreAmpCdeIn::setRfInCalInterpolationPoint(const CalRfIn& point)
{
    std::lock_guard lock(m_pointMutex);
    m_point = point;
}

CalRfIn PreAmpCdeIn::_point() const
{
    // The copy is made while the lock is held; a returned reference would be read after the lock
    // is gone.
    std::lock_guard lock(m_pointMutex);
    return m_point;
}

} // namespace businesslogic::vtx::hw
