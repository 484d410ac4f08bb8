#pragma once

#include <functional>
#include <mutex>

#include "board/Input.h"
#include "businesslogic/vtx/hw/acb/IAcbIn.h"
#include "businesslogic/vtx/hw/board/Mutable.h"

namespace businesslogic::vtx::hw {

/// The ACB's input part: the ADC record becomes the ADC, voltage and
/// temperature values, the GPIO and register records one value each. A
/// single invalid channel of a record empties that value. VDD voltages
/// follow the mute state: while muted they move only by 0.8 V or more.
class AcbIn : public IAcbIn, Input, public Mutable
{
public:
    using IAcbIn::PvValue;

    /// `serviceLogger` must outlive this part.
    explicit AcbIn(IServiceLogger& serviceLogger);

    const PvValue<tarvel::vop::vtx::structs::AcbxAdc>& adc() const override { return m_adc; }
    const PvValue<tarvel::vop::vtx::structs::AcbxGpio>& gpio() const override { return m_gpio; }
    const PvValue<tarvel::vop::vtx::structs::AcbxTemperature>& temperature() const override { return m_temperature; }
    const PvValue<tarvel::vop::vtx::structs::AcbxVoltage>& voltage() const override { return m_voltage; }
    const PvValue<tarvel::vop::vtx::structs::AcbxRegister>& reg() const override { return m_register; }

    void pvAdc(const kxsharedmemory::adcpv::Acbx& record) override;
    void pvGpio(const kxsharedmemory::gpiopv::Acbx& record) override;
    void pvRegister(const kxsharedmemory::registerpv::Acbx& record) override;
    void registerAdcsUpdatedCb(const std::function<void()>& callback) override;

    // The three steps of pvAdc.
    void adcPv(const kxsharedmemory::adcpv::Acbx& record);
    void voltagePv(const kxsharedmemory::adcpv::Acbx& record);
    void temperaturePv(const kxsharedmemory::adcpv::Acbx& record);

private:
    PvValue<tarvel::vop::vtx::structs::AcbxAdc> m_adc;
    PvValue<tarvel::vop::vtx::structs::AcbxGpio> m_gpio;
    PvValue<tarvel::vop::vtx::structs::AcbxTemperature> m_temperature;
    PvValue<tarvel::vop::vtx::structs::AcbxVoltage> m_voltage;
    PvValue<tarvel::vop::vtx::structs::AcbxRegister> m_register;
    // Guards the callback and is held while it runs, so that a replaced
    // callback is never called once registerAdcsUpdatedCb has returned.
    std::mutex m_callbackMutex;
    std::function<void()> m_adcsUpdated;
};

} // namespace businesslogic::vtx::hw
