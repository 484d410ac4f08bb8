#pragma once

#include <memory>

#include "amps/BaseAmpOut.h"
#include "amps/fg/pre/PreAmpFgActors.h"
#include "businesslogic/vtx/hw/amps/fg/IPreAmpFgOut.h"

namespace businesslogic::vtx::hw {

/// The channels of the FG maps; std::out_of_range outside them.
ePREAMP_FG_00_GPIO_OUT_CH fgPreGpioChannel(tarvel::vop::vtx::enums::fg::GpioAmpPre gpio);
ePREAMP_FG_00_DAC_CH fgPreDacChannel(tarvel::vop::vtx::enums::fg::DacAmpPre dac);
ePREAMP_FG_00_POTI_CH fgPrePotiChannel(tarvel::vop::vtx::enums::fg::PotiAmpPre poti);

/// Stores `value` as the setting of `poti` and tells observers when it
/// changed; true. A value outside the four: error "Invalid poti value! ",
/// false, nothing changed.
bool updatePotis(IPreAmpFgOut::PotiValue& potis, tarvel::vop::vtx::enums::fg::PotiAmpPre poti, unsigned int value);

/// The FG preamplifier's output part over a module client named after the
/// amplifier type. Construction switches vddOffReq, preTempSw,
/// preVgFailTest and the attenuator latch off (result not looked at).
class PreAmpFgOut : public IPreAmpFgOut, public BaseAmpOut
{
public:
    /// `ublaze` must outlive this part.
    PreAmpFgOut(IUBlaze& ublaze, const BusModule& address, const ActorsFactory<IPreAmpFgActors>& factory,
                tarvel::vop::vtx::enums::AmpType type);
    PreAmpFgOut(IUBlaze& ublaze, const BusModule& address, tarvel::vop::vtx::enums::AmpType type);

    bool gpioSet(tarvel::vop::vtx::enums::fg::GpioAmpPre gpio, bool on) override;
    bool dacSet(tarvel::vop::vtx::enums::fg::DacAmpPre dac, unsigned int value) override;
    bool potiSet(tarvel::vop::vtx::enums::fg::PotiAmpPre poti, unsigned int value) override;
    const PotiValue& potis() const override { return m_potis; }
    bool assemblyInit(const tarvel::vop::vtx::structs::fg::PreAmpAssemblyCal& cal) override;
    bool gainRamped(unsigned int start, unsigned int end, unsigned int step) override;
    void digitalGainSet(const std::bitset<6>& bits) override;

    /// The construction's GPIO settings.
    bool init();

private:
    std::unique_ptr<IPreAmpFgActors> m_actors;
    PotiValue m_potis;
};

} // namespace businesslogic::vtx::hw
