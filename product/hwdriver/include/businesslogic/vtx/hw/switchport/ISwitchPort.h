#pragma once

#include "tarvel/system/Signals.h"

namespace businesslogic::vtx::hw {

/// One RF switch port of the ACB: two control outputs that move the switch
/// (positions 1 and 2) and the two position signals it reports.
///
/// Threads: commands from the business logic's threads (blocking up to the
/// link's time-outs), never from an observer on the receive thread;
/// updatePositions runs on the receive thread. Observers of the position
/// values must not assign them.
class ISwitchPort
{
public:
    using PositionValue = tarvel::system::signals::Value<bool, tarvel::system::signals::AssignOnlyOnChange<2>>;

    virtual ~ISwitchPort() = default;

    /// Commands position 1 (2) to `state`; true when the MicroBlaze accepted
    /// it, and only then posSet changes.
    virtual bool setPosE1(bool state) = 0;
    virtual bool setPosE2(bool state) = 0;
    /// The commanded position 1 (index 0) or 2 (index 1), false at start.
    /// Throws std::out_of_range for an index above 1.
    virtual const PositionValue& posSet(unsigned int index) const = 0;
    /// The reported position signal 1 (index 0) or 2 (index 1), false at
    /// start. Throws std::out_of_range for an index above 1.
    virtual const PositionValue& posSigIn(unsigned int index) const = 0;
    /// Takes over the reported states of position signals 1 and 2.
    virtual void updatePositions(bool signal1, bool signal2) = 0;
};

} // namespace businesslogic::vtx::hw
