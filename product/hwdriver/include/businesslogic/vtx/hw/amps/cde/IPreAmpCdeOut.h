#pragma once

#include "TarvelVop/converter/vtx/enums/cde/DacAmpPre.h"
#include "TarvelVop/converter/vtx/enums/cde/PotiAmpPre.h"
#include "TarvelVop/converter/vtx/structs/CalRfIn.h"
#include "TarvelVop/converter/vtx/structs/cde/PreAmpPoti.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// The commands of a CDE preamplifier: the RF attenuator (0 to 127, 0.25 dB
/// a step, ramped by the MicroBlaze), oscillator, splitter, peak-reset and
/// RF-off lines, four 12-bit DACs (among them the input-power threshold) and
/// one potentiometer (working value and EEPROM).
///
/// Threads: the business logic's threads; each command blocks for the
/// MicroBlaze's acknowledgement. A DAC outside the channel map throws
/// std::out_of_range; every other failure answers false (and is logged).
class IPreAmpCdeOut
{
public:
    using PotiValue = tarvel::system::signals::Value<tarvel::vop::vtx::structs::cde::PreAmpPoti,
                                                     tarvel::system::signals::AssignOnlyOnChange<2>>;

    virtual ~IPreAmpCdeOut() = default;

    virtual bool potiSet(tarvel::vop::vtx::enums::cde::PotiAmpPre poti, unsigned int value) = 0;
    /// The working setting last written.
    virtual const PotiValue& potis() const = 0;
    virtual bool potiEepSet(tarvel::vop::vtx::enums::cde::PotiAmpPre poti, unsigned int value) = 0;
    /// The EEPROM setting last written.
    virtual const PotiValue& potisEep() const = 0;
    /// Lets the MicroBlaze ramp the attenuator from `start` to `end`
    /// (settings above 127 are sent as 127) in steps of `step` settings.
    virtual bool gainRamped(unsigned int start, unsigned int end, unsigned int step) = 0;
    virtual bool EnableSplitter(bool on) = 0;
    virtual bool EnableSpiForDigAtt(bool on) = 0;
    virtual bool EnableOsc(bool on) = 0;
    virtual bool PkReset(bool on) = 0;
    virtual bool RfOff(bool on) = 0;
    /// Sets the attenuator at once, unlimited.
    virtual bool RfAtt(unsigned int setting) = 0;
    /// The input-power threshold in dBm, through the RF-input calibration
    /// point. False, nothing sent, when its DAC voltage would lie outside
    /// 0 to 2.5 V.
    virtual bool ThrPwrIn(unsigned int dBm) = 0;
    /// The point ThrPwrIn converts with (0 V at 0 dBm until set). Any thread.
    virtual void setRfInCalInterpolationPoint(const tarvel::vop::vtx::structs::CalRfIn& point) = 0;
    virtual bool dacSet(tarvel::vop::vtx::enums::cde::DacAmpPre dac, unsigned int value) = 0;
};

} // namespace businesslogic::vtx::hw
