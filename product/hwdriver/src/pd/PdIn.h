#pragma once

// The input parts of both detector generations, named "Pd" + the dotted
// address ("Pd.0.1") in service-logbook entries. Each ADC record is handed
// over in three groups, probes, voltages, temperature; a single channel
// that is not OK empties its group, and the input's invalid flag follows
// the last group (the temperature).

#include <mutex>

#include "board/Input.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/pd/IPdCdeIn.h"
#include "businesslogic/vtx/hw/pd/IPdFgIn.h"

namespace businesslogic::vtx::hw {

/// The calibration pair of both inputs: written by `cal` on a caller's
/// thread, read by the receive thread. One mutex guards the pair, so a
/// record is never converted with half of a new pair.
class PdCalPair
{
public:
    void set(const tarvel::vop::vtx::structs::Cal& forward, const tarvel::vop::vtx::structs::Cal& reflected);
    /// Fills the four powers of `probes` with the pair (precision 1).
    void fill(tarvel::vop::vtx::structs::PdProbes& probes) const;

private:
    mutable std::mutex m_mutex;
    tarvel::vop::vtx::structs::Cal m_forward{};
    tarvel::vop::vtx::structs::Cal m_reflected{};
};

class PdCdeIn : public IPdCdeIn, Input
{
public:
    using IPdCdeIn::PvValue;

    /// `serviceLogger` must outlive this part.
    PdCdeIn(const BusModule& address, IServiceLogger& serviceLogger);

    void pvAdc(const kxsharedmemory::adcpv::PdCde& record) override;
    void pvGpio(const kxsharedmemory::gpiopv::PdCde& record) override;
    const PvValue<tarvel::vop::vtx::structs::cde::PdVoltage>& voltages() const override { return m_voltages; }
    const PvValue<tarvel::vop::vtx::structs::PdProbes>& probes() const override { return m_probes; }
    const PvValue<double>& temp() const override { return m_temp; }
    void cal(const tarvel::vop::vtx::structs::Cal& forward, const tarvel::vop::vtx::structs::Cal& reflected) override;

    using Input::invalid;
    using Input::name;

private:
    PvValue<tarvel::vop::vtx::structs::cde::PdVoltage> m_voltages;
    PvValue<tarvel::vop::vtx::structs::PdProbes> m_probes;
    PvValue<double> m_temp;
    PdCalPair m_cal;
};

class PdFgIn : public IPdFgIn, Input
{
public:
    using IPdFgIn::PvValue;

    PdFgIn(const BusModule& address, IServiceLogger& serviceLogger);

    void pvAdc(const kxsharedmemory::adcpv::PdFg& record) override;
    void pvGpio(const kxsharedmemory::gpiopv::PdFg& record) override;
    const PvValue<tarvel::vop::vtx::structs::fg::PdVoltage>& voltages() const override { return m_voltages; }
    const PvValue<tarvel::vop::vtx::structs::PdProbes>& probes() const override { return m_probes; }
    const PvValue<tarvel::vop::vtx::structs::fg::PdTemperature>& temp() const override { return m_temp; }
    void cal(const tarvel::vop::vtx::structs::Cal& forward, const tarvel::vop::vtx::structs::Cal& reflected) override;

    using Input::invalid;
    using Input::name;

private:
    PvValue<tarvel::vop::vtx::structs::fg::PdVoltage> m_voltages;
    PvValue<tarvel::vop::vtx::structs::PdProbes> m_probes;
    PvValue<tarvel::vop::vtx::structs::fg::PdTemperature> m_temp;
    PdCalPair m_cal;
};

} // namespace businesslogic::vtx::hw
