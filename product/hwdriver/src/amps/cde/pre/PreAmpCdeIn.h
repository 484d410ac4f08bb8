#pragma once

#include <mutex>

#include "board/Input.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "businesslogic/vtx/hw/amps/cde/IPreAmpCdeIn.h"

namespace businesslogic::vtx::hw {

/// The CDE preamplifier's input part, named "PreAmpCde.<bus>.<module>".
class PreAmpCdeIn : public IPreAmpCdeIn, Input
{
public:
    using IPreAmpCdeIn::PvValue;

    /// `serviceLogger` must outlive this part.
    PreAmpCdeIn(const BusModule& address, IServiceLogger& serviceLogger);

    const PvValue<tarvel::vop::vtx::structs::PreAmpRfInDet>& rfInDet() const override { return m_rfInDet; }
    const PvValue<tarvel::vop::vtx::structs::cde::PreAmpVoltage>& volt() const override { return m_volt; }
    const PvValue<tarvel::vop::vtx::structs::cde::PreAmpTemperature>& temp() const override { return m_temp; }
    const PvValue<tarvel::vop::vtx::structs::cde::PreAmpGpio>& gpio() const override { return m_gpio; }

    void pvAdc(const kxsharedmemory::adcpv::PreAmpCde& record) override;
    void pvGpio(const kxsharedmemory::gpiopv::PreAmpCde& record) override;
    void setRfInCalInterpolationPoint(const tarvel::vop::vtx::structs::CalRfIn& point) override;

private:
    void _rfInDet(const kxsharedmemory::adcpv::PreAmpCde& record);
    void _temperature(const kxsharedmemory::adcpv::PreAmpCde& record);
    void _voltages(const kxsharedmemory::adcpv::PreAmpCde& record);
    tarvel::vop::vtx::structs::CalRfIn _point() const;

    PvValue<tarvel::vop::vtx::structs::PreAmpRfInDet> m_rfInDet;
    PvValue<tarvel::vop::vtx::structs::cde::PreAmpTemperature> m_temp;
    PvValue<tarvel::vop::vtx::structs::cde::PreAmpVoltage> m_volt;
    PvValue<tarvel::vop::vtx::structs::cde::PreAmpGpio> m_gpio;
    // Guards the point: set on a caller's thread, read on the receive
    // thread, so a record never sees half of a new point.
    mutable std::mutex m_pointMutex;
    tarvel::vop::vtx::structs::CalRfIn m_point{};
};

} // namespace businesslogic::vtx::hw
