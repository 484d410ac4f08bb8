/*
 * Offers the old generation's RF on and off sequences as lists of named closures, once for the
 * sequence object and once for the unit's own interface, together with settings for the CDE unit.
 * The sequence works on its own lists of PABs and amplifiers, which assignLists fills as part of
 * the first on step, so that step has to run before the others. Sequence, hardware, unit and
 * settings are captured by reference and must outlive the lists.
 */
#include "rig/RfOldOwner.h"

#include "unit/hw/AmpsOld.h"
#include "unit/UnitRfOperateBase.h"
#include "unit/hw/HwOld.h"

namespace businesslogic::vtx::test {

using tarvel::vop::vtx::structs::BusPotiValue;

RfOldSettings cdeUnitSettings()
{
    RfOldSettings settings;
    // Drain current, gate current, pre-driver voltage, threshold, then the
    // three DAC values the old generation does not use.
    settings.amps = {
        {0, 0, {600, 500, 700, 800, 0, 0, 0}},
        {1, 0, {610, 510, 710, 810, 0, 0, 0}},
        {0, 1, {0, 0, 0, 300, 0, 0, 0}},
    };
    settings.preAmps.hasActivePreAmp = true;
    settings.preAmps.activePreAmp = {0, 1};
    settings.preAmps.gainMin = -20.0;
    settings.preAmps.gain = 3.0;
    return settings;
}

void assignLists(RfOperateOld& sequence, HwOld& hwOld, std::vector<BusPotiValue> const& values)
{
    // Both lists are emptied first, so running step 1 again does not enter the amplifiers twice.
    sequence.pabs_.clear();
    for (auto const& value : values) {
        auto const bus = static_cast<unsigned>(value.bus);
        // A bus named in the values but without a PAB is skipped. PABs are taken only from the
        // values, whereas all amplifiers of the unit are entered below.
        if (hwOld.pabs_.PabExists(bus)) {
            sequence.pabs_[bus] = hwOld.pabs_.GetPab(bus);
        }
    }
    sequence.amps_.clear();
    for (auto const& [address, amp] : hwOld.GetAmps().Get()) {
        sequence.amps_.push_back(amp);
    }
}

std::vector<RfOldStep> rfOnSteps(RfOperateOld& sequence, HwOld& hwOld, RfOldSettings const& settings)
{
    // The later steps go through a const reference; only the first one changes the sequence.
    RfOperateOld const& steps = sequence;
    return {
        {"OnStep1RfVoltagesOnAndRelayOn",
         [&sequence, &hwOld, &settings] {
             assignLists(sequence, hwOld, settings.pabPotis);
             return sequence.OnStep1RfVoltagesOnAndRelayOn(settings.pabPotis);
         }},
        {"OnStep2CheckVoltagesAndDrainOn", [&steps] { return steps.OnStep2CheckVoltagesAndDrainOn(); }},
        {"SetAmpsBiasAndStandby", [&steps, &settings] { return steps.SetAmpsBiasAndStandby(settings.opClass); }},
        {"ProtectionThresholds",
         [&steps, &settings] { return steps.ProtectionThresholds(settings.mode, settings.amps, settings.pds); }},
        {"SetAmpsOperate", [&steps] { return steps.SetAmpsOperate(); }},
        {"PreAmpsOn", [&steps, &settings] { return steps.PreAmpsOn(settings.preAmps); }},
    };
}

std::vector<RfOldStep> rfOffSteps(RfOperateOld const& sequence)
{
    return {
        {"PreAmpsOff",
         [&sequence] {
             // No outcome is taken from PreAmpsOff, so this step reports true whenever the call
             // returns.
             sequence.PreAmpsOff();
             return true;
         }},
        {"MainAmpsOff", [&sequence] { return sequence.MainAmpsOff(); }},
        {"OffStep3RelayOffAndRfVoltagesOff", [&sequence] { return sequence.OffStep3RelayOffAndRfVoltagesOff(); }},
    };
}

std::vector<RfStep> unitRfOnSteps(UnitRfOperateBase& unit, RfOldSettings const& settings)
{
    return {
        {"RfOnPowerSupplies", [&unit, &settings] { return unit.RfOnPowerSupplies(settings.pabPotis); }},
        {"RfOnMainAmps",
         [&unit, &settings] { return unit.RfOnMainAmps(settings.opClass, settings.mode, settings.amps, settings.pds); }},
        {"RfOnPreAmps", [&unit, &settings] { return unit.RfOnPreAmps(settings.preAmps); }},
    };
}

// The exact reverse of the three on steps, preamplifiers first and supplies last, so the last k
// entries undo the first k on steps, as runDeviceOn expects.
std::vector<RfStep> unitRfOffSteps(UnitRfOperateBase& unit)
{
    return {
        {"RfOffPreAmps", [&unit] { return unit.RfOffPreAmps(); }},
        {"RfOffMainAmps", [&unit] { return unit.RfOffMainAmps(); }},
        {"RfOffPowerSupplies", [&unit] { return unit.RfOffPowerSupplies(); }},
    };
}

} // namespace businesslogic::vtx::test
