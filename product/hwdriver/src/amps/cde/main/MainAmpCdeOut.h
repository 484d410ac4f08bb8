#pragma once

#include <optional>
#include <set>

#include "amps/BaseMainAmpOut.h"
#include "amps/cde/main/MainAmpCdeActors.h"
#include "businesslogic/vtx/hw/amps/cde/IMainAmpCdeOut.h"

namespace businesslogic::vtx::hw {

/// The channel of each enumeration value; std::out_of_range for a value
/// outside the map.
eMAINAMP_CDE_00_DAC_CH cdeMainDacChannel(tarvel::vop::vtx::enums::cde::DacAmpMain dac);
eMAINAMP_CDE_00_POTI_CH cdeMainPotiChannel(tarvel::vop::vtx::enums::cde::PotiAmpMain poti);
eMAINAMP_CDE_00_GPIO_OUT_CH cdeMainGpioChannel(tarvel::vop::vtx::enums::cde::GpioAmpMain gpio);

/// The 10 transistor entries for `state`: DAC channels 0-7 with the PA set
/// points, 8-9 with the driver set points (low 32 bits; 0 for off; 100 and
/// 500 for biasCurrentCal), each with the state's mode code.
MainAmpCdeTransistorValues createChannelValues(tarvel::vop::vtx::enums::OpStateAmpOut state,
                                               const IMainAmpCdeOut::BiasCurrents& pas,
                                               const IMainAmpCdeOut::BiasCurrentDrvs& drivers);

/// Replaces the field of `poti` in `value` (observers told on change);
/// false, logged and nothing changed for a value outside the enumeration.
bool updatePotis(IMainAmpCdeOut::PotiValue& value, tarvel::vop::vtx::enums::cde::PotiAmpMain poti,
                 unsigned int setting);

/// The CDE main amplifier's output part (see IMainAmpCdeOut). Sends on
/// construction: all potentiometers 0, +6 V and −6 V off ("init"); the
/// board then switches the transistors off.
class MainAmpCdeOut : public IMainAmpCdeOut, public BaseMainAmpOut<10, IMainAmpCdeActors>
{
public:
    using Base = BaseMainAmpOut<10, IMainAmpCdeActors>;

    /// `ublaze` must outlive the part.
    MainAmpCdeOut(IUBlaze& ublaze, const BusModule& address, const ActorsFactory<IMainAmpCdeActors>& factory,
                  tarvel::vop::vtx::enums::AmpType type);
    MainAmpCdeOut(IUBlaze& ublaze, const BusModule& address, tarvel::vop::vtx::enums::AmpType type);

    std::set<unsigned int> biasCurrentCalibration() override;
    const BiasCurrentsValue& biasCurrents() const override { return m_biasCurrents; }
    const BiasCurrentDrvsValue& biasCurrentDrvs() const override { return m_biasCurrentDrvs; }
    bool setBiasCurrents(const BiasCurrents& currents) override;
    bool setBiasCurrentsDrvs(const BiasCurrentDrvs& currents) override;
    bool setTransistorsOpState(tarvel::vop::vtx::enums::OpStateAmpOut state) override;
    void pvMainTranStates(const kxsharedmemory::statuspv::TransistorStates& report) override;
    bool gpioSet(tarvel::vop::vtx::enums::cde::GpioAmpMain gpio, bool on) override;
    bool potiSet(tarvel::vop::vtx::enums::cde::PotiAmpMain poti, unsigned int value) override;
    const PotiValue& potis() const override { return m_potis; }
    bool potiEepSet(tarvel::vop::vtx::enums::cde::PotiAmpMain poti, unsigned int value) override;
    const PotiValue& potisEep() const override { return m_potisEep; }
    bool dacSet(tarvel::vop::vtx::enums::cde::DacAmpMain dac, unsigned int value) override;

    /// Potentiometers 0, ±6 V off; the results are not looked at.
    void init();
    /// One switch-over with the stored set points; nothing when the command
    /// failed (see BaseMainAmpOut::setTransistors).
    std::optional<std::set<unsigned int>> doSetTransistors(tarvel::vop::vtx::enums::OpStateAmpOut state);

private:
    PotiValue m_potis;
    PotiValue m_potisEep;
    BiasCurrentsValue m_biasCurrents;
    BiasCurrentDrvsValue m_biasCurrentDrvs;
};

} // namespace businesslogic::vtx::hw
