#pragma once

#include <memory>
#include <mutex>

#include "amps/BaseAmpOut.h"
#include "amps/cde/pre/PreAmpCdeActors.h"
#include "businesslogic/vtx/hw/amps/cde/IPreAmpCdeOut.h"

namespace businesslogic::vtx::hw {

/// The channel of a DAC; std::out_of_range outside the map.
ePREAMP_CDE_00_DAC_CH cdePreDacChannel(tarvel::vop::vtx::enums::cde::DacAmpPre dac);

/// Stores `value` as the setting of `poti` (only thrCntrl exists) and tells
/// observers when it changed; true. Any other potentiometer: error "Invalid
/// poti value! ", false, nothing changed.
bool updatePotis(IPreAmpCdeOut::PotiValue& potis, tarvel::vop::vtx::enums::cde::PotiAmpPre poti, unsigned int value);

/// The CDE preamplifier's output part over a module client named after the
/// amplifier type. Construction sets the potentiometer to 0 (result not
/// looked at).
class PreAmpCdeOut : public IPreAmpCdeOut, public BaseAmpOut
{
public:
    /// The most DAC voltage of the input-power threshold, V.
    static constexpr double kThrPwrInMaxVolt = 2.5;

    /// `ublaze` must outlive this part.
    PreAmpCdeOut(IUBlaze& ublaze, const BusModule& address, const ActorsFactory<IPreAmpCdeActors>& factory,
                 tarvel::vop::vtx::enums::AmpType type);
    PreAmpCdeOut(IUBlaze& ublaze, const BusModule& address, tarvel::vop::vtx::enums::AmpType type);

    bool potiSet(tarvel::vop::vtx::enums::cde::PotiAmpPre poti, unsigned int value) override;
    const PotiValue& potis() const override { return m_potis; }
    bool potiEepSet(tarvel::vop::vtx::enums::cde::PotiAmpPre poti, unsigned int value) override;
    const PotiValue& potisEep() const override { return m_potisEep; }
    bool gainRamped(unsigned int start, unsigned int end, unsigned int step) override;
    bool EnableSplitter(bool on) override;
    bool EnableSpiForDigAtt(bool on) override;
    bool EnableOsc(bool on) override;
    bool PkReset(bool on) override;
    bool RfOff(bool on) override;
    bool RfAtt(unsigned int setting) override;
    bool ThrPwrIn(unsigned int dBm) override;
    void setRfInCalInterpolationPoint(const tarvel::vop::vtx::structs::CalRfIn& point) override;
    bool dacSet(tarvel::vop::vtx::enums::cde::DacAmpPre dac, unsigned int value) override;

    /// Sets the potentiometer to 0.
    bool init();

private:
    bool _gpio(const char* name, unsigned int channel, bool on);
    tarvel::vop::vtx::structs::CalRfIn _point() const;

    std::unique_ptr<IPreAmpCdeActors> m_actors;
    // Guards the point: set on one thread, used by ThrPwrIn on another.
    mutable std::mutex m_pointMutex;
    tarvel::vop::vtx::structs::CalRfIn m_point{};
    PotiValue m_potis;
    PotiValue m_potisEep;
};

} // namespace businesslogic::vtx::hw
