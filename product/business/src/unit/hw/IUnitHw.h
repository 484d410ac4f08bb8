#pragma once

namespace businesslogic::vtx {

namespace hw {
class IHardware;
}

class HwOld;
class IAcb;
class IAcbIn;
class IAcbOut;
class IAmps;
class IPabs;
class IPds;
class SwitchPorts;

/// The hardware root of one unit in the business logic: the hardware model
/// of the driver and the business views of the unit's boards. The unit
/// builds one; the business process calls init once at start-up; the
/// unit's parts reach the boards through the accessors, whose references
/// live as long as the unit hardware. No lock of its own.
class IUnitHw
{
public:
    virtual ~IUnitHw() = default;

    /// Discovers the boards, creates and initialises their modules and
    /// starts the hardware model (the MicroBlaze watchdog on as
    /// `enableWatchdog` says); false when the hardware model did not
    /// initialise. Once, on the start-up thread, after the unit exists.
    virtual bool init(bool enableWatchdog) = 0;
    /// The power detectors.
    virtual IPds& pds() = 0;
    /// The power-supply boards.
    virtual IPabs& pabs() = 0;
    /// The ACB's input and output parts.
    virtual IAcbIn& acbIn() = 0;
    virtual IAcbOut& acbOut() = 0;
    virtual IAcb& acb() = 0;
    /// The amplifier modules of the new generation.
    virtual IAmps const& amps() const = 0;
    virtual IAmps& amps() = 0;
    virtual SwitchPorts& switchPorts() = 0;
    /// The old-generation hardware.
    virtual HwOld& hwOld() = 0;
    /// The driver's hardware model.
    virtual hw::IHardware& hwDriver() = 0;
};

} // namespace businesslogic::vtx
