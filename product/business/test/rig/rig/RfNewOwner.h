#pragma once

// The owner's part of the new generation's RF on/off sequence on the unit
// rig: the sequence over the rig's unit hardware (its ACB and its
// amplifier, PAB and detector modules), the FG unit's settings and the
// steps in the owner's order, for the sequence's own tests and the bench;
// the unit's RF operate object's steps as the device calls them; and the
// engine's commands as text.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rfOperate/IRfOperate.h"
#include "rig/RfOldOwner.h"

namespace kxmbsim {
struct BoardSlot;
}

namespace businesslogic::vtx {
class IAmps;
class IPabs;
class IPds;
class IUnitRfOperate;
} // namespace businesslogic::vtx

namespace businesslogic::vtx::test {

class UnitRig;

/// What the unit's RF operate object hands the steps.
struct RfNewSettings
{
    std::vector<tarvel::vop::vtx::structs::BusPotiValue> pabPotis{{0, 895}};
    IRfOperateAmps::OnStep2Par amps;
    IRfOperatePds::OnStep2Par pds;
    std::set<hw::BusModule> preAmpPorts;
    IRfOperate::RfOnPreAmps preAmps{};
    bool psOff = true;
};

/// The FG unit's settings: PAB 0's potentiometer, the values of the main
/// amplifier at 3.0 and of the preamplifier at 3.1 (its bias and
/// thresholds), the detector at 1.0 in VSWR mode, the preamplifier active
/// with `gainMin` -10 dB and `gain` 5 dB.
RfNewSettings fgUnitSettings();

/// The sequence over the rig's unit hardware, with the unit's mute-ready
/// state as the mute of the protection and currents step (the unit's
/// ActivateMuteReady sets it; the amplifiers' RF-inhibit requests follow it
/// through the unit hardware). Made after the rig started (the modules
/// exist then); lives no longer than the rig.
class RfNewUnit
{
public:
    /// `settings` is read at every step; it must outlive the object.
    RfNewUnit(UnitRig& rig, RfNewSettings const& settings);
    ~RfNewUnit();
    RfNewUnit(RfNewUnit const&) = delete;
    RfNewUnit& operator=(RfNewUnit const&) = delete;

    IRfOperate& sequence();
    IAmps& amps();
    IPabs& pabs();
    IPds& pds();

    /// RF on: onStep1, onStep2, onStep2ProtectionAndCurrents, onStep3.
    std::vector<RfOldStep> onSteps();
    /// RF off: offStep1, offStep2, offStep3.
    std::vector<RfOldStep> offSteps();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// The steps of the unit's RF operate object as the device layer calls
/// them with `settings`: on onStep1, onStep2 (class, mode and the values),
/// onStep3; off offStep1, offStep2, offStep3 (the object takes the mute,
/// the preamplifiers' ports and the supplies' standby from the unit).
/// `unit` and `settings` must outlive the steps.
std::vector<RfStep> unitRfOnSteps(IUnitRfOperate& unit, RfNewSettings const& settings);
std::vector<RfStep> unitRfOffSteps(IUnitRfOperate& unit);

/// The next hardware access to the board at `slot` is refused: its result
/// bit cleared for the driver's three tries of one command.
void refuseNextAccess(UnitRig& rig, kxmbsim::BoardSlot const& slot);

/// The engine's commands from log index `from` on, in the readable form of
/// the FG boards, the ACB and the PABs (kxmbsim::models::commandText).
std::vector<std::string> engineCommands(UnitRig& rig, std::size_t from = 0);
/// The index the engine's next command will have, for engineCommands.
std::size_t engineMark(UnitRig& rig);

} // namespace businesslogic::vtx::test
