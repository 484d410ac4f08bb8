#pragma once

#include "board/Input.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/amps/fg/IPreAmpFgIn.h"

namespace businesslogic::vtx::hw {

/// The RF-input power in dBm for a detector voltage of the FG
/// preamplifier: 29 mV per dB, 1.15 V at 22.4 dBm (20 − (1.15 − v) / 0.029,
/// kept to 2 decimals, plus 2.4).
double rfInVoltToDbm(double volt);

/// The FG preamplifier's input part, named "PreAmpF.<bus>.<module>".
class PreAmpFgIn : public IPreAmpFgIn, Input
{
public:
    using IPreAmpFgIn::PvValue;

    /// `serviceLogger` must outlive this part.
    PreAmpFgIn(const BusModule& address, IServiceLogger& serviceLogger);

    const PvValue<tarvel::vop::vtx::structs::PreAmpRfInDet>& rfInDet() const override { return m_rfInDet; }
    const PvValue<tarvel::vop::vtx::structs::fg::PreAmpVoltage>& volt() const override { return m_volt; }
    const PvValue<tarvel::vop::vtx::structs::fg::PreAmpTemperature>& temp() const override { return m_temp; }
    const PvValue<tarvel::vop::vtx::structs::fg::PreAmpGpio>& gpio() const override { return m_gpio; }
    const PvValue<tarvel::vop::vtx::structs::fg::PreAmpCurrent>& curr() const override { return m_curr; }

    void pvAdc(const kxsharedmemory::adcpv::PreAmpFg& record) override;
    void pvGpio(const kxsharedmemory::gpiopv::PreAmpFg& record) override;

private:
    void _temperatures(const kxsharedmemory::adcpv::PreAmpFg& record);
    void _voltages(const kxsharedmemory::adcpv::PreAmpFg& record);
    void _currents(const kxsharedmemory::adcpv::PreAmpFg& record);
    void _rfInDet(const kxsharedmemory::adcpv::PreAmpFg& record);

    PvValue<tarvel::vop::vtx::structs::PreAmpRfInDet> m_rfInDet;
    PvValue<tarvel::vop::vtx::structs::fg::PreAmpVoltage> m_volt;
    PvValue<tarvel::vop::vtx::structs::fg::PreAmpTemperature> m_temp;
    PvValue<tarvel::vop::vtx::structs::fg::PreAmpGpio> m_gpio;
    PvValue<tarvel::vop::vtx::structs::fg::PreAmpCurrent> m_curr;
};

} // namespace businesslogic::vtx::hw
