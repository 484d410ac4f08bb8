#pragma once

#include "amps/cde/main/MainAmpCdeIn.h"
#include "board/Input.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/amps/fg/IMainAmpFgIn.h"
#include "businesslogic/vtx/hw/board/Mutable.h"

namespace businesslogic::vtx::hw {

/// The four channels of one FG transistor.
struct FgTransistorChannels
{
    unsigned int gateCurrent;
    unsigned int gateVoltage;
    unsigned int drainCurrent;
    unsigned int temperature;
};

/// Takes over one FG transistor: gate current, gate voltage, drain current,
/// temperature. False when a channel was not usable.
bool updateTransistor(tarvel::vop::vtx::structs::amp::Transistor& transistor, const FgTransistorChannels& channels,
                      const kxsharedmemory::adcpv::MainAmpFg& record, const TransistorValueConfig& config);

/// The FG main amplifier's input part, named "MainAmpF.<bus>.<module>".
/// Its thresholds are fixed: the mute state changes nothing here.
class MainAmpFgIn : public IMainAmpFgIn, Input, public Mutable
{
public:
    using IMainAmpFgIn::PvValue;

    /// `serviceLogger` must outlive this part.
    MainAmpFgIn(const BusModule& address, IServiceLogger& serviceLogger);

    const PvValue<tarvel::vop::vtx::structs::fg::MainAmpCurrent>& curr() const override { return m_curr; }
    const PvValue<tarvel::vop::vtx::structs::fg::MainAmpVoltage>& volt() const override { return m_volt; }
    const PvValue<tarvel::vop::vtx::structs::fg::MainAmpTemperature>& temp() const override { return m_temp; }
    const PvValue<tarvel::vop::vtx::structs::fg::MainAmpGpio>& gpio() const override { return m_gpio; }
    const PvValue<tarvel::vop::vtx::structs::fg::MainAmpTransistors>& transistor() const override
    {
        return m_transistor;
    }

    void pvAdc(const kxsharedmemory::adcpv::MainAmpFg& record) override;
    void pvGpio(const kxsharedmemory::gpiopv::MainAmpFg& record) override;

private:
    void _currents(const kxsharedmemory::adcpv::MainAmpFg& record);
    void _voltages(const kxsharedmemory::adcpv::MainAmpFg& record);
    void _temperatures(const kxsharedmemory::adcpv::MainAmpFg& record);
    void _transistors(const kxsharedmemory::adcpv::MainAmpFg& record);

    PvValue<tarvel::vop::vtx::structs::fg::MainAmpCurrent> m_curr;
    PvValue<tarvel::vop::vtx::structs::fg::MainAmpVoltage> m_volt;
    PvValue<tarvel::vop::vtx::structs::fg::MainAmpTemperature> m_temp;
    PvValue<tarvel::vop::vtx::structs::fg::MainAmpGpio> m_gpio;
    PvValue<tarvel::vop::vtx::structs::fg::MainAmpTransistors> m_transistor;
};

} // namespace businesslogic::vtx::hw
