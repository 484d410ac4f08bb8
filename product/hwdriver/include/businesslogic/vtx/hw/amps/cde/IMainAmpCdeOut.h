#pragma once

#include <array>
#include <cstdint>
#include <set>

#include "TarvelVop/converter/vtx/enums/OpStateAmpOut.h"
#include "TarvelVop/converter/vtx/enums/cde/DacAmpMain.h"
#include "TarvelVop/converter/vtx/enums/cde/GpioAmpMain.h"
#include "TarvelVop/converter/vtx/enums/cde/PotiAmpMain.h"
#include "TarvelVop/converter/vtx/structs/cde/MainAmpPoti.h"
#include "kxsharedmemory/PvRecords.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// The commands of a CDE main amplifier: transistor states with the
/// report handshake, bias-current set points, DACs, GPIO outputs and the
/// four potentiometers (working value and EEPROM).
///
/// Threads: commands from the business logic's threads, one switch-over at
/// a time; each blocks for the MicroBlaze's acknowledgement and a state
/// change other than off also for the transistor reports (up to 1 s, 60 s
/// for bias-current calibration). pvMainTranStates runs on the receive
/// thread. An enumeration value outside its channel map throws
/// std::out_of_range; every other failure answers false (and is logged).
class IMainAmpCdeOut
{
public:
    using PotiValue = tarvel::system::signals::Value<tarvel::vop::vtx::structs::cde::MainAmpPoti,
                                                     tarvel::system::signals::AssignOnlyOnChange<2>>;
    using BiasCurrents = std::array<unsigned long long, 8>;
    using BiasCurrentDrvs = std::array<unsigned long long, 2>;
    using BiasCurrentsValue =
        tarvel::system::signals::Value<BiasCurrents, tarvel::system::signals::AssignOnlyOnChange<2>>;
    using BiasCurrentDrvsValue =
        tarvel::system::signals::Value<BiasCurrentDrvs, tarvel::system::signals::AssignOnlyOnChange<2>>;

    virtual ~IMainAmpCdeOut() = default;

    /// Calibrates with 100 on the PA transistors and 500 on the drivers,
    /// then switches off; the transistors that reported an error during the
    /// calibration step ({0} also when the calibration command failed).
    virtual std::set<unsigned int> biasCurrentCalibration() = 0;
    virtual const BiasCurrentsValue& biasCurrents() const = 0;
    /// Starts at 1600, 1600.
    virtual const BiasCurrentDrvsValue& biasCurrentDrvs() const = 0;
    /// Stores the PA set points; while the transistors operate, switches
    /// to standby and back to operate with them. False when a command failed.
    virtual bool setBiasCurrents(const BiasCurrents& currents) = 0;
    /// Stores the driver set points only; they reach the module with the
    /// next state change. Always true.
    virtual bool setBiasCurrentsDrvs(const BiasCurrentDrvs& currents) = 0;
    /// Switches the transistors. False when the command failed; transistor
    /// errors and missing reports are logged and answer true.
    virtual bool setTransistorsOpState(tarvel::vop::vtx::enums::OpStateAmpOut state) = 0;
    virtual void pvMainTranStates(const kxsharedmemory::statuspv::TransistorStates& report) = 0;
    virtual bool gpioSet(tarvel::vop::vtx::enums::cde::GpioAmpMain gpio, bool on) = 0;
    virtual bool potiSet(tarvel::vop::vtx::enums::cde::PotiAmpMain poti, unsigned int value) = 0;
    /// The working settings last written.
    virtual const PotiValue& potis() const = 0;
    virtual bool potiEepSet(tarvel::vop::vtx::enums::cde::PotiAmpMain poti, unsigned int value) = 0;
    /// The EEPROM settings last written.
    virtual const PotiValue& potisEep() const = 0;
    virtual bool dacSet(tarvel::vop::vtx::enums::cde::DacAmpMain dac, unsigned int value) = 0;
};

} // namespace businesslogic::vtx::hw
