#pragma once

#include <array>
#include <cstdint>
#include <set>

#include "TarvelVop/converter/vtx/enums/OpStateAmpOut.h"
#include "TarvelVop/converter/vtx/enums/fg/DacAmpMain.h"
#include "TarvelVop/converter/vtx/enums/fg/GpioAmpMain.h"
#include "TarvelVop/converter/vtx/structs/fg/MainAmpDrivers.h"
#include "kxsharedmemory/PvRecords.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// The commands of an FG main amplifier; threads and failures as
/// IMainAmpCdeOut. A state change other than off waits for 7 reports.
class IMainAmpFgOut
{
public:
    using BiasCurrents = std::array<unsigned long long, 6>;
    using BiasCurrentsValue =
        tarvel::system::signals::Value<BiasCurrents, tarvel::system::signals::AssignOnlyOnChange<2>>;
    using DriversValue = tarvel::system::signals::Value<tarvel::vop::vtx::structs::fg::MainAmpDrivers,
                                                        tarvel::system::signals::AssignOnlyOnChange<2>>;

    virtual ~IMainAmpFgOut() = default;

    /// Calibrates with 100 on all eight transistors, then switches off; the
    /// transistors in error during the calibration step ({0} also when the
    /// calibration command failed).
    virtual std::set<unsigned int> biasCurrentCalibration() = 0;
    virtual const BiasCurrentsValue& biasCurrents() const = 0;
    virtual const DriversValue& biasCurrentDrvs() const = 0;
    /// Store the set points; while the transistors operate, switch to
    /// standby and back to operate with them. False when a command failed.
    virtual bool setBiasCurrents(const BiasCurrents& currents) = 0;
    virtual bool setBiasCurrentsDrvs(const tarvel::vop::vtx::structs::fg::MainAmpDrivers& drivers) = 0;
    /// As IMainAmpCdeOut::setTransistorsOpState.
    virtual bool setTransistorsOpState(tarvel::vop::vtx::enums::OpStateAmpOut state) = 0;
    virtual void pvMainTranStates(const kxsharedmemory::statuspv::TransistorStates& report) = 0;
    virtual bool gpioSet(tarvel::vop::vtx::enums::fg::GpioAmpMain gpio, bool on) = 0;
    virtual bool dacSet(tarvel::vop::vtx::enums::fg::DacAmpMain dac, unsigned int value) = 0;
};

} // namespace businesslogic::vtx::hw
