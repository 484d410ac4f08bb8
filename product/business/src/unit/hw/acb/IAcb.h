#pragma once

#include <chrono>
#include <set>
#include <vector>

#include "TarvelVop/converter/vtx/structs/BusPotiValue.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "unit/hw/amps/IModule.h"

namespace businesslogic::vtx {

class IAcbIn;
class IAcbOut;

/// The unit's ACB as one of its modules: its input and output views, and
/// its share of the new generation's RF on/off steps (module-port mute,
/// supply potentiometers and drain-voltage check, pre-amplifier ports, the
/// RF-off indication on Aux5).
///
/// Threads: the steps run on the RF sequence's thread, one sequence at a
/// time; they keep what one sequence needs between its steps.
class IAcb : public IModule
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using BusPotiValue = tarvel::vop::vtx::structs::BusPotiValue;

    /// Both live as long as the ACB.
    virtual IAcbIn& in() = 0;
    virtual IAcbOut& out() = 0;

    /// The module ports unmuted.
    virtual void onStep1MuteModulePorts() = 0;
    /// Writes the potentiometers of supplies 0 and 1 that the list names
    /// (other buses are ignored) and remembers which for the next check.
    virtual void onStep1SetPotis(std::vector<BusPotiValue> const& values) = 0;
    /// The drain voltage of each supply written in step 1 lies within 20 to
    /// 24 V, waiting for it until `deadline` plus 200 ms; both supplies
    /// are checked.
    virtual bool onStep2CheckVddNt(TimePoint const& deadline) = 0;
    /// The module ports muted.
    virtual void onStep2MuteModulePorts() = 0;
    /// Switches on the ports of the pre-amplifiers at `addresses` (their
    /// bus numbers) and remembers them for offStep1.
    virtual bool onStep3SetPreAmpPorts(std::set<hw::BusModule> const& addresses) = 0;
    /// Aux5: RF on.
    virtual void onStep3SetAux5() = 0;
    /// The ports switched on last, switched off.
    virtual bool offStep1() = 0;
    /// The module ports unmuted.
    virtual void offStep2() = 0;
    /// Aux5: RF off.
    virtual void offStep3() = 0;
};

} // namespace businesslogic::vtx
