#pragma once

// The owner's part of the old generation's RF on/off sequence, until the
// unit's RF operate object exists: the PAB and amplifier lists assigned as
// it will assign them, and the steps in its order. Tests, the unit demo and
// the bench drive the sequence through it one step at a time.

#include <functional>
#include <string>
#include <vector>

#include "RfOperateOld.h"

namespace businesslogic::vtx {
class HwOld;
}

namespace businesslogic::vtx::test {

/// What the device layer hands the steps.
struct RfOldSettings
{
    std::vector<tarvel::vop::vtx::structs::BusPotiValue> pabPotis{{0, 895}};
    tarvel::vop::vtx::enums::OperatingClass opClass = tarvel::vop::vtx::enums::OperatingClass::AB;
    tarvel::vop::vtx::enums::OutputMode mode = tarvel::vop::vtx::enums::OutputMode::Power;
    std::vector<RfOperateOld::AmpConfig> amps;
    std::vector<RfOperateOld::PdConfig> pds;
    RfOperateOld::RfOnPreAmps preAmps{};
};

/// The settings of the CDE unit: PAB 0's potentiometer, configurations of
/// both main amplifiers and of the preamplifier, no detector, the
/// preamplifier at 0.1 active with `gainMin` -20 dB and `gain` 3 dB.
RfOldSettings cdeUnitSettings();

/// One step of the sequence, named as the sequence names it.
struct RfOldStep
{
    std::string name;
    std::function<bool()> run;
};

struct RfOldStepResult
{
    std::string name;
    bool result = false;

    bool operator==(RfOldStepResult const&) const = default;
};

/// The lists as the unit's RF operate object assigns them before step 1:
/// the PABs named by the values' buses that exist, every module of the
/// amplifier collection in address order.
void assignLists(RfOperateOld& sequence, HwOld& hwOld,
                 std::vector<tarvel::vop::vtx::structs::BusPotiValue> const& values);

/// On: step 1 (after assignLists), OnStep2CheckVoltagesAndDrainOn,
/// SetAmpsBiasAndStandby, ProtectionThresholds, SetAmpsOperate, PreAmpsOn.
/// `sequence`, `hwOld` and `settings` must outlive the steps.
std::vector<RfOldStep> rfOnSteps(RfOperateOld& sequence, HwOld& hwOld, RfOldSettings const& settings);
/// Off: PreAmpsOff (true), MainAmpsOff, OffStep3RelayOffAndRfVoltagesOff.
std::vector<RfOldStep> rfOffSteps(RfOperateOld const& sequence);

/// Runs `steps` in order, `after` after each; on stops at the first false
/// (`stopAtFalse`), off runs them all. The results in order.
std::vector<RfOldStepResult> runSteps(std::vector<RfOldStep> const& steps, bool stopAtFalse,
                                      std::function<void(RfOldStepResult const&)> const& after = {});

} // namespace businesslogic::vtx::test
