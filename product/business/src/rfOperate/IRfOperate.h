#pragma once

#include <set>
#include <vector>

#include "TarvelVop/converter/vtx/structs/BusPotiValue.h"
#include "TarvelVop/converter/vtx/structs/RfOnPreAmps.h"
#include "businesslogic/vtx/hw/BusModule.h"
#include "rfOperate/IRfOperateAmps.h"
#include "rfOperate/IRfOperatePds.h"

namespace businesslogic::vtx {

/// The RF on/off sequence of a unit of the new hardware generation, over
/// the unit's ACB and its amplifier, PAB and detector steps. The owner
/// switches on with onStep1, onStep2, onStep2ProtectionAndCurrents and
/// onStep3, stopping at the first false, and off with offStep1, offStep2
/// and offStep3, running all three. Each step answers true on success; the
/// on steps stop at their first failing part, the off steps run every part.
///
/// Threads: the caller's, one step at a time; a step blocks while its parts
/// wait for the hardware (up to 10 s in offStep2). Exceptions of the parts
/// pass to the caller.
class IRfOperate
{
public:
    using BusPotiValue = tarvel::vop::vtx::structs::BusPotiValue;
    using RfOnPreAmps = tarvel::vop::vtx::structs::RfOnPreAmps;

    virtual ~IRfOperate() = default;

    /// Power supplies: the ACB's module ports and supply potentiometers
    /// (`values`), the main amplifiers' gate voltage, the PAB relays.
    virtual bool onStep1(std::vector<BusPotiValue> const& values) = 0;
    /// Main-amplifier voltages: the supplies' drain voltage (2.1 s), the
    /// amplifiers' voltages, the drain switches, Vdd on and its checks.
    virtual bool onStep2() = 0;
    /// Thresholds, bias, detectors and power; the module ports muted
    /// afterwards only when `mute` (the unit is mute ready).
    virtual bool onStep2ProtectionAndCurrents(IRfOperateAmps::OnStep2Par const& amps,
                                              IRfOperatePds::OnStep2Par const& pds, bool mute) = 0;
    /// Preamplifiers: gains, the ports at `preAmps`, operate, then Aux5.
    virtual bool onStep3(std::set<hw::BusModule> const& preAmps, RfOnPreAmps const& configuration) = 0;
    /// Preamplifiers' power off, then the ACB's ports off.
    virtual bool offStep1() = 0;
    /// Module ports unmuted, the main amplifiers off, the drain switches
    /// off with their pause, the voltage checks.
    virtual bool offStep2() = 0;
    /// The PAB relays off (only when `psOff`), the gate voltage off, Aux5.
    virtual bool offStep3(bool psOff) = 0;
};

} // namespace businesslogic::vtx
