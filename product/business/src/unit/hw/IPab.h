#pragma once

#include <string>

#include "unit/hw/amps/IModule.h"

namespace businesslogic::vtx {

/// A power-supply board (PAB) of the unit in the business logic: its relay
/// and drain switch, switched by the unit's RF sequences one supply after
/// another. Each operation is one driver call: no wait, no retry; a refusal
/// answers false and has been logged and entered in the logbook.
///
/// Threads: the caller's (RF sequences, initialisation); no lock of its
/// own. Exceptions of the driver and the logbook pass to the caller.
class IPab : public IModule
{
public:
    /// Closes the relay (RF-on step 1).
    virtual bool onStep1SetRelayOn() = 0;
    /// Switches the drain switch on (RF-on step 2).
    virtual bool onStep2SetDrainSwOn() = 0;
    /// Switches the drain switch off (RF-off step 2).
    virtual bool offStep2SetDrainSwOff() = 0;
    /// Opens the relay (RF-off step 3, when the sequence asks for it).
    virtual bool offStep3SetRelayOff() = 0;
    /// "pab_" + type name + dotted slot: "pab_lambda.0.2".
    virtual std::string idStr() const = 0;
};

} // namespace businesslogic::vtx
