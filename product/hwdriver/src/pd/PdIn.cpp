/*
 * Turns the ADC records of both detector generations into probe, voltage and temperature values.
 * Tables tie each field to its channel, so the two pvAdc methods follow the same steps and differ
 * in tables and structures. Each group is copied from its stored value, updated from the record
 * and assigned back as a whole. The probes also pass through the calibration pair, which cal
 * replaces and which takes effect with the next record.
 */
#include "pd/PdIn.h"

#include <array>

#include "board/Update.h"
#include "businesslogic/vtx/hw/Names.h"
#include "businesslogic/vtx/hw/pd/Pd.h"

namespace businesslogic::vtx::hw {

using tarvel::vop::vtx::structs::Cal;
using tarvel::vop::vtx::structs::PdProbes;

namespace {

// Probe channels deliver volts; they are kept in millivolts.
constexpr AdcValueConfig kProbe{3.0, 1, 1000};
// Voltages and temperatures keep the unit they are delivered in: the last factor is 1, where the
// probes have 1000.
constexpr AdcValueConfig kVoltage{0.2, 1, 1};
constexpr AdcValueConfig kTemperature{0.5, 1, 1};
// Decimals of the calculated powers.
constexpr unsigned int kPrecision = 1;

// Addresses a value in two steps: `probe` picks vl or rl within PdProbes, `field` picks val or
// peak within that probe. The row with rl, peak and channel 9 thus fills probes.rl.peak from
// channel 9.
struct ProbeField
{
    tarvel::vop::vtx::structs::PdProbe PdProbes::*probe;
    double tarvel::vop::vtx::structs::PdProbe::*field;
    unsigned int channel;
};

using tarvel::vop::vtx::structs::PdProbe;

// Which channel feeds which field: the channel numbers of NamePdCdeAdc and
// NamePdFgAdc.
const std::array<ProbeField, 4> kCdeProbes{{
    {&PdProbes::vl, &PdProbe::val, 0},
    {&PdProbes::rl, &PdProbe::val, 2},
    {&PdProbes::vl, &PdProbe::peak, 8},
    {&PdProbes::rl, &PdProbe::peak, 9},
}};

using CdeVoltage = tarvel::vop::vtx::structs::cde::PdVoltage;
// Rows follow the fields, not the channel numbers; a wrong number here would put a valid reading
// into the wrong field unnoticed.
const std::array<AdcFieldChannel<CdeVoltage>, 6> kCdeVoltages{{
    {&CdeVoltage::p2v5Ref, 10},
    {&CdeVoltage::p3v3Ref, 3},
    {&CdeVoltage::p3v6Int, 1},
    {&CdeVoltage::p5vRef, 6},
    {&CdeVoltage::p6v, 7},
    {&CdeVoltage::voltCntr, 5},
}};
constexpr unsigned int kCdeTemperature = 4;

// The FG numbering differs from the CDE one: vl.val comes from channel 9 here, which is rl.peak on
// a CDE board.
const std::array<ProbeField, 4> kFgProbes{{
    {&PdProbes::vl, &PdProbe::val, 9},
    {&PdProbes::rl, &PdProbe::val, 7},
    {&PdProbes::vl, &PdProbe::peak, 10},
    {&PdProbes::rl, &PdProbe::peak, 8},
}};

using FgVoltage = tarvel::vop::vtx::structs::fg::PdVoltage;
const std::array<AdcFieldChannel<FgVoltage>, 7> kFgVoltages{{
    {&FgVoltage::detHeater, 0},
    {&FgVoltage::detVddMon, 2},
    {&FgVoltage::p6VPermMon, 3},
    {&FgVoltage::m6VPermMon, 4},
    {&FgVoltage::p3v5FiltMon, 5},
    {&FgVoltage::p5VFiltMon, 6},
    {&FgVoltage::detVRegFMon, 11},
}};
constexpr unsigned int kFgTemperature = 1;

/// Every probe field from its channel; false when one was not OK (all are
/// read, so each bad channel is reported).
template <class Record, class NameFn>
bool updateProbes(PdProbes& probes, const std::array<ProbeField, 4>& fields, const Record& record, NameFn name)
{
    bool valid = true;
    for (const auto& f : fields) {
        // updateAdc stands left of the && on purpose: the other way round, the first bad channel
        // would stop the remaining ones from being read.
        valid = updateAdc((probes.*f.probe).*f.field, record, f.channel, name, kProbe) && valid;
    }
    return valid;
}

} // namespace

// Only stores the pair; powers already handed over are not recalculated.
void PdCalPair::set(const Cal& forward, const Cal& reflected)
{
    std::lock_guard lock(m_mutex);
    m_forward = forward;
    m_reflected = reflected;
}

// The lock is held over all four conversions, so forward and reflected powers in one record come
// from the same pair.
void PdCalPair::fill(PdProbes& probes) const
{
    std::lock_guard lock(m_mutex);
    PdValueConvert::fillProbeValues(probes, m_forward, m_reflected, kPrecision);
}

PdCdeIn::PdCdeIn(const BusModule& address, IServiceLogger& serviceLogger)
    : Input("Pd" + address.dotted(), serviceLogger)
{
}

// Handles the three groups independently: a bad voltage channel does not empty the probes. The
// temperature has to stay last, because the input's invalid flag follows the group assigned last.
void PdCdeIn::pvAdc(const kxsharedmemory::adcpv::PdCde& record)
{
    PdProbes probes = getValue(m_probes);
    const bool probesValid = updateProbes(probes, kCdeProbes, record, NamePdCdeAdc);
    // Has to come after the millivolts are updated and before the assignment; otherwise the powers
    // would belong to the previous record or be missing from the published value.
    m_cal.fill(probes);
    assignToVal(m_probes, probes, probesValid);

    CdeVoltage voltages = getValue(m_voltages);
    const bool voltagesValid = updateAdcFields(voltages, kCdeVoltages, record, NamePdCdeAdc, kVoltage);
    assignToVal(m_voltages, voltages, voltagesValid);

    double temp = getValue(m_temp);
    const bool tempValid = updateAdc(temp, record, kCdeTemperature, NamePdCdeAdc, kTemperature);
    assignToVal(m_temp, temp, tempValid);
}

// GPIO records of a CDE detector change nothing here.
void PdCdeIn::pvGpio(const kxsharedmemory::gpiopv::PdCde&)
{
}

void PdCdeIn::cal(const Cal& forward, const Cal& reflected)
{
    m_cal.set(forward, reflected);
}

PdFgIn::PdFgIn(const BusModule& address, IServiceLogger& serviceLogger) : Input("Pd" + address.dotted(), serviceLogger)
{
}

// Same steps and order as PdCdeIn::pvAdc, with the FG tables. The temperature is a structure here,
// of which detOven is the field filled.
void PdFgIn::pvAdc(const kxsharedmemory::adcpv::PdFg& record)
{
    PdProbes probes = getValue(m_probes);
    const bool probesValid = updateProbes(probes, kFgProbes, record, NamePdFgAdc);
    m_cal.fill(probes);
    assignToVal(m_probes, probes, probesValid);

    FgVoltage voltages = getValue(m_voltages);
    const bool voltagesValid = updateAdcFields(voltages, kFgVoltages, record, NamePdFgAdc, kVoltage);
    assignToVal(m_voltages, voltages, voltagesValid);

    tarvel::vop::vtx::structs::fg::PdTemperature temp = getValue(m_temp);
    const bool tempValid = updateAdc(temp.detOven, record, kFgTemperature, NamePdFgAdc, kTemperature);
    assignToVal(m_temp, temp, tempValid);
}

// GPIO records of an FG detector change nothing here.
void PdFgIn::pvGpio(const kxsharedmemory::gpiopv::PdFg&)
{
}

void PdFgIn::cal(const Cal& forward, const Cal& reflected)
{
    m_cal.set(forward, reflected);
}

} // namespace businesslogic::vtx::hw
