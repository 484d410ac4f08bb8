#pragma once

// The hardware model of one amplifier unit, as the business logic sees it.

#include <functional>
#include <string>

#include "businesslogic/vtx/hw/IShmUBlaze.h"
#include "businesslogic/vtx/hw/PresentBoards.h"

namespace businesslogic::vtx::hw {

class IAcb;
class IAmps;
class IPabs;
class IPds;
class ServiceLogger;
class SwitchPorts;

/// The driver's root: owns the link to the MicroBlaze and every board.
///
/// Call `init` once and, only when it returned true, `start` once. Before
/// `start` commands work but no process value reaches a board.
class IHardware
{
public:
    virtual ~IHardware() = default;

    /// Reads the ACB typeplate; when that fails returns false and
    /// initialises nothing else. Otherwise initialises the ACB output, the
    /// detectors, the amplifiers and the supplies, in this order.
    virtual bool init() = 0;
    /// Routes the process values to the boards, then switches the
    /// MicroBlaze watchdog on or off. Runs once: a second call would route
    /// every value twice.
    virtual void start(bool enableWatchdog) = 0;

    virtual IAcb& acb() const = 0;
    /// The boards that were fitted when the driver was built.
    virtual const PresentBoards& present() const = 0;
    virtual IPds& pds() = 0;
    virtual IAmps& amps() = 0;
    virtual IPabs& pabs() = 0;
    virtual SwitchPorts& switchPorts() = 0;

    /// Sends free text on the MicroBlaze's debug channel without waiting;
    /// true when the connection took it. Any thread.
    virtual bool sendDirectUblazeCmd(const std::string& text) = 0;
    /// The debug transcript of the last direct command.
    virtual const IShmUBlaze::DebugAnswer& directUblazeCmdAnswers() const = 0;
    /// Called after each ACB ADC record was taken over, on the receive
    /// thread. Register before `start`.
    virtual void registerMeasurmentsUpdatedCb(const std::function<void()>& callback) = 0;
    /// Tells every main amplifier's input and the ACB input whether the unit
    /// is muted (they widen their thresholds); nothing is sent.
    virtual void enableMuteMode(bool enabled) = 0;
    /// The writer the boards log service entries through; its owner sets
    /// the sink.
    virtual ServiceLogger& serviceLogger() = 0;
};

} // namespace businesslogic::vtx::hw
