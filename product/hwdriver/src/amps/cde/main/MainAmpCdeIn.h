#pragma once

#include "board/Input.h"
#include "board/Update.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/amps/cde/IMainAmpCdeIn.h"
#include "businesslogic/vtx/hw/board/Mutable.h"

namespace businesslogic::vtx::hw {

/// How a transistor's four channels are taken over.
struct TransistorValueConfig
{
    AdcValueConfig gateCurrent;
    AdcValueConfig gateVoltage;
    AdcValueConfig drainCurrent;
    AdcValueConfig temperature;
};

/// The CDE configuration: 0.2 / 1 / 1 everywhere but the drain current,
/// `drainHysteresis` / 1 / 1000.
TransistorValueConfig transistorValueConfig(double drainHysteresis);

/// PA transistor i (0-7): gate voltage (24 + i), gate current (16 + i),
/// drain current (i). False when a channel was not usable.
bool updateTransistorPa(tarvel::vop::vtx::structs::cde::TransistorPa& pa, unsigned int i,
                        const kxsharedmemory::adcpv::MainAmpCde& record, const TransistorValueConfig& config);
/// Driver j (0-1): gate voltage (40 + j), drain current (32 + j),
/// temperature (10 + j).
bool updateTransistorDrv(tarvel::vop::vtx::structs::cde::TransistorDrv& drv, unsigned int j,
                         const kxsharedmemory::adcpv::MainAmpCde& record, const TransistorValueConfig& config);

/// The CDE main amplifier's input part, named "MainAmpCde.<bus>.<module>".
/// While muted, VDD voltages move only by 0.8 and drain currents by 100.
class MainAmpCdeIn : public IMainAmpCdeIn, Input, public Mutable
{
public:
    using IMainAmpCdeIn::PvValue;

    /// `serviceLogger` must outlive this part.
    MainAmpCdeIn(const BusModule& address, IServiceLogger& serviceLogger);

    const PvValue<tarvel::vop::vtx::structs::cde::MainAmpCurrent>& curr() const override { return m_curr; }
    const PvValue<tarvel::vop::vtx::structs::cde::MainAmpVoltage>& volt() const override { return m_volt; }
    const PvValue<tarvel::vop::vtx::structs::cde::MainAmpTemperature>& temp() const override { return m_temp; }
    const PvValue<tarvel::vop::vtx::structs::cde::MainAmpGpio>& gpio() const override { return m_gpio; }
    const PvValue<tarvel::vop::vtx::structs::cde::MainAmpTransistors>& transistor() const override
    {
        return m_transistor;
    }

    void pvAdc(const kxsharedmemory::adcpv::MainAmpCde& record) override;
    void pvGpio(const kxsharedmemory::gpiopv::MainAmpCde& record) override;

private:
    void _currents(const kxsharedmemory::adcpv::MainAmpCde& record);
    void _voltages(const kxsharedmemory::adcpv::MainAmpCde& record);
    void _transistors(const kxsharedmemory::adcpv::MainAmpCde& record);
    void _temperatures(const kxsharedmemory::adcpv::MainAmpCde& record);

    PvValue<tarvel::vop::vtx::structs::cde::MainAmpCurrent> m_curr;
    PvValue<tarvel::vop::vtx::structs::cde::MainAmpVoltage> m_volt;
    PvValue<tarvel::vop::vtx::structs::cde::MainAmpTemperature> m_temp;
    PvValue<tarvel::vop::vtx::structs::cde::MainAmpGpio> m_gpio;
    PvValue<tarvel::vop::vtx::structs::cde::MainAmpTransistors> m_transistor;
};

} // namespace businesslogic::vtx::hw
