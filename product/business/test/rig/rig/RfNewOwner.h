#pragma once

// The owner's part of the new generation's RF on/off sequence on the unit
// rig, until the unit's RF operate object exists: the unit's modules made
// from the driver's boards as the unit hardware makes them, the sequence
// over them and the ACB, the FG unit's settings and the steps in the
// owner's order. Tests, the unit demo and the bench drive the sequence
// through it one step at a time, and read the engine's commands as text.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rfOperate/IRfOperate.h"
#include "rig/RfOldOwner.h"

namespace businesslogic::vtx {
class IAmps;
class IPabs;
class IPds;
} // namespace businesslogic::vtx

namespace businesslogic::vtx::test {

class UnitRig;

/// What the unit's RF operate object hands the steps.
struct RfNewSettings
{
    std::vector<tarvel::vop::vtx::structs::BusPotiValue> pabPotis{{0, 895}};
    IRfOperateAmps::OnStep2Par amps;
    IRfOperatePds::OnStep2Par pds;
    /// Whether the unit is mute ready: the module ports are muted after
    /// the currents, and the amplifiers' RF-inhibit requests are absorbed.
    bool muteReady = false;
    std::set<hw::BusModule> preAmpPorts;
    IRfOperate::RfOnPreAmps preAmps{};
    bool psOff = true;
};

/// The FG unit's settings: PAB 0's potentiometer, the values of the main
/// amplifier at 3.0 and of the preamplifier at 3.1 (its bias and
/// thresholds), the detector at 1.0 in VSWR mode, the preamplifier active
/// with `gainMin` -10 dB and `gain` 5 dB.
RfNewSettings fgUnitSettings();

/// The unit's new-generation modules on the rig and the sequence over
/// them. Made after the rig started (the driver's boards exist then): one
/// business module per board, as the unit hardware's creators make them,
/// each initialised (PABs, detectors, preamplifiers, main amplifiers).
/// Lives no longer than the rig.
class RfNewUnit
{
public:
    /// `settings` is read at every step (its mute-ready flag also by the
    /// amplifiers' RF-inhibit requests); it must outlive the object.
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

/// The engine's commands from log index `from` on, in the readable form of
/// the FG boards, the ACB and the PABs (kxmbsim::models::commandText).
std::vector<std::string> engineCommands(UnitRig& rig, std::size_t from = 0);
/// The index the engine's next command will have, for engineCommands.
std::size_t engineMark(UnitRig& rig);

} // namespace businesslogic::vtx::test
