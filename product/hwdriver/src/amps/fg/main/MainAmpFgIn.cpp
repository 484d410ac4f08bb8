/*
 * Turns the ADC and GPIO records of the FG main amplifier into published values. One ADC record
 * feeds four groups in turn: currents, voltages, temperatures and transistors. Each group starts
 * from its stored content, is updated channel by channel from fixed channel tables, and is
 * assigned once with a common validity. A failed channel makes its own group invalid without
 * keeping the other channels or groups from being read.
 */
#include "amps/fg/main/MainAmpFgIn.h"

#include <array>

#include "businesslogic/vtx/hw/Names.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::structs::amp::Transistor;
using tarvel::vop::vtx::structs::fg::MainAmpCurrent;
using tarvel::vop::vtx::structs::fg::MainAmpGpio;
using tarvel::vop::vtx::structs::fg::MainAmpTemperature;
using tarvel::vop::vtx::structs::fg::MainAmpTransistors;
using tarvel::vop::vtx::structs::fg::MainAmpVoltage;
using Record = kxsharedmemory::adcpv::MainAmpFg;

namespace {

constexpr AdcValueConfig kCommon{0.2, 1, 1};
constexpr AdcValueConfig kTemperature{0.5, 1, 1};
constexpr AdcValueConfig kSmall{0.1, 1, 1};
constexpr AdcValueConfig kDrainMilli{5.0, 0, 1000};

// Shared by the six PA transistors and the driver; the pre stage has only two channels, which are
// read on their own in _transistors.
const TransistorValueConfig kTransistorConfig{kCommon, kCommon, kDrainMilli, kTemperature};

// Has a configuration for each entry because the currents differ in it, whereas the voltages all
// use kCommon.
struct CurrentField
{
    double MainAmpCurrent::*field;
    unsigned int channel;
    AdcValueConfig config;
};

const std::array<CurrentField, 3> kCurrentFields = {{
    {&MainAmpCurrent::maxMonGate, 54, kSmall},
    {&MainAmpCurrent::maxMonDrain, 55, kDrainMilli},
    {&MainAmpCurrent::maxOffsetDrain, 3, kSmall},
}};

const std::array<AdcFieldChannel<MainAmpVoltage>, 12> kVoltageFields = {{
    {&MainAmpVoltage::vddMon, 24},
    {&MainAmpVoltage::vddSwMon, 23},
    {&MainAmpVoltage::preMon, 25},
    {&MainAmpVoltage::regMon, 56},
    {&MainAmpVoltage::m3v5FiltMon, 26},
    {&MainAmpVoltage::m5FiltMon, 27},
    {&MainAmpVoltage::m6vAcbMon, 29},
    {&MainAmpVoltage::m6vModMon, 28},
    {&MainAmpVoltage::p3v5Mon, 33},
    {&MainAmpVoltage::p5FiltMon, 32},
    {&MainAmpVoltage::p6vAcbMon, 30},
    {&MainAmpVoltage::p7vModMon, 31},
}};

// The position is the sensor's index: pixi[0] comes from channel 20, pixi[1] from channel 43.
constexpr std::array<unsigned int, 2> kPixi = {20, 43};
constexpr unsigned int kTempTest = 4;
constexpr unsigned int kPreGateVoltage = 0;
constexpr unsigned int kPreDrain = 1;

// pas[0] ... pas[5]; two transistors share each PA temperature sensor.
const std::array<FgTransistorChannels, 6> kPaChannels = {{
    {46, 16, 14, 22},
    {47, 13, 11, 22},
    {48, 10, 8, 44},
    {49, 7, 5, 44},
    {50, 39, 37, 45},
    {51, 36, 34, 45},
}};
// In the member order of FgTransistorChannels: gate current 52, gate voltage 19, drain current 17,
// temperature 21.
constexpr FgTransistorChannels kDrvChannels{52, 19, 17, 21};

} // namespace

bool updateTransistor(Transistor& transistor, const FgTransistorChannels& channels, const Record& record,
                      const TransistorValueConfig& config)
{
    bool ok = updateAdc(transistor.gate.current, record, channels.gateCurrent, NameAmpMainFAdc, config.gateCurrent);
    // The call comes before `&& ok`, here and below, so a failed channel does not stop the later
    // ones from being read; the result is still false.
    ok = updateAdc(transistor.gate.voltage, record, channels.gateVoltage, NameAmpMainFAdc, config.gateVoltage) && ok;
    ok = updateAdc(transistor.drainCurr, record, channels.drainCurrent, NameAmpMainFAdc, config.drainCurrent) && ok;
    ok = updateAdc(transistor.temperature, record, channels.temperature, NameAmpMainFAdc, config.temperature) && ok;
    return ok;
}

MainAmpFgIn::MainAmpFgIn(const BusModule& address, IServiceLogger& serviceLogger)
    : Input("MainAmpF" + address.dotted(), serviceLogger)
{
}

void MainAmpFgIn::pvAdc(const Record& record)
{
    _currents(record);
    _voltages(record);
    _temperatures(record);
    _transistors(record);
}

void MainAmpFgIn::_currents(const Record& record)
{
    MainAmpCurrent content = getValue(m_curr);
    bool valid = true;
    for (const auto& f : kCurrentFields) {
        // The member pointer picks the target in the local copy, so nothing is published before
        // all the currents have been handled.
        valid = updateAdc(content.*f.field, record, f.channel, NameAmpMainFAdc, f.config) && valid;
    }
    assignToVal(m_curr, content, valid);
}

void MainAmpFgIn::_voltages(const Record& record)
{
    MainAmpVoltage content = getValue(m_volt);
    const bool valid = updateAdcFields(content, kVoltageFields, record, NameAmpMainFAdc, kCommon);
    assignToVal(m_volt, content, valid);
}

void MainAmpFgIn::_temperatures(const Record& record)
{
    MainAmpTemperature content = getValue(m_temp);
    bool pixiOk = true;
    for (std::size_t i = 0; i < kPixi.size(); ++i) {
        // Works on a copy, so that a reading can be dropped. If the first sensor fails, the second
        // keeps its stored value too, even when its own channel was read; if only the second
        // fails, the first still takes its new value.
        double reading = content.pixi[i];
        pixiOk = updateAdc(reading, record, kPixi[i], NameAmpMainFAdc, kTemperature) && pixiOk;
        // Written back only while every sensor so far was read.
        if (pixiOk) {
            content.pixi[i] = reading;
        }
    }
    // Does not depend on the loop's outcome: the test temperature is updated even when a pixi
    // sensor failed, though the group is then invalid as a whole.
    const bool testOk = updateAdc(content.test, record, kTempTest, NameAmpMainFAdc, kTemperature);
    assignToVal(m_temp, content, pixiOk && testOk);
}

void MainAmpFgIn::_transistors(const Record& record)
{
    MainAmpTransistors content = getValue(m_transistor);
    bool valid = true;
    for (std::size_t i = 0; i < kPaChannels.size(); ++i) {
        // Shared temperature channels are read once for each transistor: channel 22 goes into both
        // pas[0] and pas[1], so a failure there affects both.
        valid = updateTransistor(content.pas[i], kPaChannels[i], record, kTransistorConfig) && valid;
    }
    valid = updateTransistor(content.drv, kDrvChannels, record, kTransistorConfig) && valid;
    valid = updateAdc(content.pre.gateVolt, record, kPreGateVoltage, NameAmpMainFAdc, kCommon) && valid;
    valid = updateAdc(content.pre.drainCurr, record, kPreDrain, NameAmpMainFAdc, kDrainMilli) && valid;
    // PA, driver and pre-stage readings share this one flag, so a single bad channel out of the 30
    // reads marks the whole group invalid.
    assignToVal(m_transistor, content, valid);
}

void MainAmpFgIn::pvGpio(const kxsharedmemory::gpiopv::MainAmpFg& record)
{
    MainAmpGpio content = getValue(m_gpio);
    // The first result starts the chain and the others are combined with it; all four inputs are
    // read whatever the earlier results are.
    bool valid = updateGpio(content.present, record, 0, NameAmpMainFGpioIn);
    valid = updateGpio(content.muteIg, record, 1, NameAmpMainFGpioIn) && valid;
    valid = updateGpio(content.tempFail, record, 2, NameAmpMainFGpioIn) && valid;
    valid = updateGpio(content.vgFail, record, 3, NameAmpMainFGpioIn) && valid;
    assignToVal(m_gpio, content, valid);
}

} // namespace businesslogic::vtx::hw
