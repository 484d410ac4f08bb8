#pragma once

#include <functional>
#include <string>

#include "TarvelVop/converter/vtx/enums/SwitchType.h"
#include "TarvelVop/converter/vtx/enums/SwitchUse.h"
#include "switchControl/SwitchPositions.h"

namespace businesslogic::vtx {

/// One RF switch of an external switch unit: queues the drive patterns of
/// requested positions for the unit driver's update cycle.
class ISwitchControlSwitchDriver
{
public:
    /// Receives the next drive pattern to command.
    using NextPositionFunction = std::function<void(unsigned)>;

    virtual ~ISwitchControlSwitchDriver() = default;

    /// The switch number within its unit, 0 to 3.
    virtual unsigned Index() const = 0;
    /// "sw" and the switch number.
    virtual std::string const& Name() const = 0;
    /// The unit's name, ":" and Name() (swCtl0:sw1); `withDetails` adds
    /// " (<type>,<use>)".
    virtual std::string FullName(bool withDetails) = 0;
    /// The position read from the switch's contacts; PosUnknown when none is
    /// recognised or the unit does not answer. Blocks for the unit's
    /// exchanges.
    virtual SwitchPositions Get() = 0;
    /// Nothing is waiting to be commanded.
    virtual bool IsNextPositionsEmpty() = 0;
    /// The switch type has position contacts that the unit reads back.
    virtual bool IsReadable() = 0;
    virtual tarvel::vop::vtx::enums::SwitchType SwitchType() const = 0;
    virtual tarvel::vop::vtx::enums::SwitchUse SwitchUse() const = 0;
    /// Queues the position's drive pattern (an impulse-driven type's Pos0
    /// pattern after it); a position the type does not have is refused with
    /// an error line. Any thread.
    virtual void Set(SwitchPositions position) = 0;
    /// For the unit driver's update cycle: false when nothing is queued;
    /// otherwise true, and `onNextPosition` receives the next pattern unless
    /// the previous one must stay on the outputs a while longer.
    virtual bool TryGetNextPosition(NextPositionFunction onNextPosition) = 0;
};

} // namespace businesslogic::vtx
