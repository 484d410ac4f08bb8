#pragma once

// The owner's part of the old generation's RF on/off sequence: the PAB and
// amplifier lists assigned as the unit's RF operate object assigns them,
// and the sequence's steps in its order, for the sequence's own tests and
// the bench; and the RF operate object's steps as the device calls them.

#include <vector>

#include "RfOperateOld.h"
#include "rig/RfSteps.h"

namespace businesslogic::vtx {
class HwOld;
class UnitRfOperateBase;
} // namespace businesslogic::vtx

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

using RfOldStep = RfStep;
using RfOldStepResult = RfStepResult;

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

/// The steps of the unit's RF operate object as the device layer calls
/// them with `settings`: on RfOnPowerSupplies, RfOnMainAmps, RfOnPreAmps;
/// off RfOffPreAmps, RfOffMainAmps, RfOffPowerSupplies. `unit` and
/// `settings` must outlive the steps.
std::vector<RfStep> unitRfOnSteps(UnitRfOperateBase& unit, RfOldSettings const& settings);
std::vector<RfStep> unitRfOffSteps(UnitRfOperateBase& unit);

} // namespace businesslogic::vtx::test
