#pragma once

#include <optional>
#include <set>

#include "amps/BaseMainAmpOut.h"
#include "amps/fg/main/MainAmpFgActors.h"
#include "businesslogic/vtx/hw/amps/fg/IMainAmpFgOut.h"

namespace businesslogic::vtx::hw {

/// The channel of each enumeration value; std::out_of_range for a value
/// outside the map.
eMAINAMP_FG_00_DAC_CH fgMainDacChannel(tarvel::vop::vtx::enums::fg::DacAmpMain dac);
eMAINAMP_FG_00_GPIO_OUT_CH fgMainGpioChannel(tarvel::vop::vtx::enums::fg::GpioAmpMain gpio);

/// The 8 transistor entries for `state`: the PA transistors on DAC
/// channels 8, 6, 4, 2, 14, 12, then the driver (10) and the pre-driver
/// (0); low 32 bits of the set points, 0 for off, 100 for biasCurrentCal;
/// each with the state's mode code.
MainAmpFgTransistorValues createChannelValues(tarvel::vop::vtx::enums::OpStateAmpOut state,
                                              const IMainAmpFgOut::BiasCurrents& pas,
                                              const tarvel::vop::vtx::structs::fg::MainAmpDrivers& drivers);

/// The FG main amplifier's output part (see IMainAmpFgOut). Sends on
/// construction: VDD 1 off, gates to zero, pre voltage on; 4095 on the
/// test-temperature and maximum-drain-offset DACs; the transistors off.
/// Eight transistor entries go out, seven reports come back.
class MainAmpFgOut : public IMainAmpFgOut, public BaseMainAmpOut<7, IMainAmpFgActors>
{
public:
    using Base = BaseMainAmpOut<7, IMainAmpFgActors>;

    /// `ublaze` must outlive the part.
    MainAmpFgOut(IUBlaze& ublaze, const BusModule& address, const ActorsFactory<IMainAmpFgActors>& factory,
                 tarvel::vop::vtx::enums::AmpType type);
    MainAmpFgOut(IUBlaze& ublaze, const BusModule& address, tarvel::vop::vtx::enums::AmpType type);

    std::set<unsigned int> biasCurrentCalibration() override;
    const BiasCurrentsValue& biasCurrents() const override { return m_biasCurrents; }
    const DriversValue& biasCurrentDrvs() const override { return m_biasCurrentDrvs; }
    bool setBiasCurrents(const BiasCurrents& currents) override;
    bool setBiasCurrentsDrvs(const tarvel::vop::vtx::structs::fg::MainAmpDrivers& drivers) override;
    bool setTransistorsOpState(tarvel::vop::vtx::enums::OpStateAmpOut state) override;
    void pvMainTranStates(const kxsharedmemory::statuspv::TransistorStates& report) override;
    bool gpioSet(tarvel::vop::vtx::enums::fg::GpioAmpMain gpio, bool on) override;
    bool dacSet(tarvel::vop::vtx::enums::fg::DacAmpMain dac, unsigned int value) override;

    /// The construction commands; their results are not looked at.
    void init();
    std::optional<std::set<unsigned int>> doSetTransistors(tarvel::vop::vtx::enums::OpStateAmpOut state);
    /// While the transistors operate: standby, then operate with the stored
    /// set points. True otherwise.
    bool updateBiasCurrents();

private:
    BiasCurrentsValue m_biasCurrents;
    DriversValue m_biasCurrentDrvs;
};

} // namespace businesslogic::vtx::hw
