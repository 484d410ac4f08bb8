// The new generation's RF sequence over step-recording parts: the PAB and
// detector steps over their collections (the 2 s pause on the product's
// clock, relays only with psOff, a detector address without detector) and
// the conductor's order of the ACB's and the parts' steps, stopping on the
// way on and running everything on the way off.

#include <gtest/gtest.h>

#include "RfOperateFakes.h"
#include "kit/LogLines.h"
#include "kit/RecordingLogbook.h"
#include "rfOperate/RfOperate.h"
#include "rfOperate/RfOperateAmps.h"
#include "rfOperate/RfOperatePabs.h"
#include "rfOperate/RfOperatePds.h"
#include "unit/hw/amps/AmpHelper.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using OutputMode = tarvel::vop::vtx::enums::OutputMode;

// Fake time as well. The tests that use it hold a ManualTime, so a step that does not sleep takes
// exactly 0 ms and the results can be compared for equality.
std::chrono::milliseconds elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(testClock().now() - since);
}

// The PABs are added as 1.0 and then 0.0 but are called the other way round, so the slot decides
// and not the order of adding. The failing 0.0 does not keep 1.0 from being called.
TEST(RfOperatePabsTest, EachStepRunsEveryPabInSlotOrderAndAnswersWhetherAllSucceeded)
{
    ManualTime time;
    StepLog log;
    StepPabs pabs(log);
    pabs.add({1, 0});
    pabs.add({0, 0});
    RfOperatePabs steps(pabs);
    // An answer is tied to the text of a recorded line, so only this call on PAB 0.0 fails and
    // onStep2 still succeeds.
    log.answer("pab 0.0 onStep1SetRelayOn", false);
    EXPECT_FALSE(steps.onStep1());
    EXPECT_TRUE(steps.onStep2());
    EXPECT_EQ(log.lines(), (Lines{"pab 0.0 onStep1SetRelayOn", "pab 1.0 onStep1SetRelayOn",
                                  "pab 0.0 onStep2SetDrainSwOn", "pab 1.0 onStep2SetDrainSwOn"}));
}

TEST(RfOperatePabsTest, DrainsOffPauseTwoSecondsOfTheProductsClockUnlessADrainSwitchFailed)
{
    ManualTime time;
    StepLog log;
    StepPabs pabs(log);
    pabs.add({0, 0});
    RfOperatePabs steps(pabs);
    LogLines logs;
    auto start = testClock().now();
    EXPECT_TRUE(steps.offStep2());
    EXPECT_EQ(elapsedMs(start), 2000ms);
    EXPECT_EQ(logs.count("offStep2 sleep 2 seconds"), 1u);

    // The same steps object now meets a failed switch: it answers false and the clock stands
    // still, against 2000 ms before.
    log.answer("pab 0.0 offStep2SetDrainSwOff", false);
    start = testClock().now();
    EXPECT_FALSE(steps.offStep2());
    EXPECT_EQ(elapsedMs(start), 0ms) << "no pause after a failed drain switch";
}

TEST(RfOperatePabsTest, WithoutPabsEveryStepAnswersTrueAndDrainsOffStillPauses)
{
    ManualTime time;
    StepLog log;
    StepPabs pabs(log);
    RfOperatePabs steps(pabs);
    EXPECT_TRUE(steps.onStep1());
    EXPECT_TRUE(steps.onStep2());
    auto const start = testClock().now();
    // With no PAB there is none that could fail, so the result is true, and the pause depends on
    // that result and not on a switch having been moved.
    EXPECT_TRUE(steps.offStep2());
    EXPECT_EQ(elapsedMs(start), 2000ms);
    EXPECT_TRUE(steps.offStep3(true));
}

TEST(RfOperatePabsTest, RelaysGoOffOnlyWithPsOff)
{
    ManualTime time;
    StepLog log;
    StepPabs pabs(log);
    pabs.add({0, 0});
    RfOperatePabs steps(pabs);
    // The relay is set to fail from the start. A true answer without `psOff` therefore shows that
    // the PAB was not asked, which the empty log confirms.
    log.answer("pab 0.0 offStep3SetRelayOff", false);
    EXPECT_TRUE(steps.offStep3(false));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(steps.offStep3(true));
    EXPECT_EQ(log.lines(), (Lines{"pab 0.0 offStep3SetRelayOff"}));
}

TEST(RfOperatePdsTest, AnAddressWithoutDetectorFailsTheStepAndTheOtherDetectorsAreStillSet)
{
    StepLog log;
    StepPds pds(log);
    pds.add({0, 0});
    pds.add({1, 0});
    RfOperatePds steps(pds);
    IRfOperatePds::OnStep2Par parameters;
    parameters.outputMode = OutputMode::Power;
    // The entries are added as 1.0, 0.1, 0.0 to show that the calls do not follow that order. The
    // last number in each recorded line is the entry's first value, 10 for 0.0 and 30 for 1.0, so
    // each detector got its own entry.
    parameters.pdConfigurations[{1, 0}] = {30, 0, 0, 0, 0, 0};
    parameters.pdConfigurations[{0, 1}] = {20, 0, 0, 0, 0, 0};
    parameters.pdConfigurations[{0, 0}] = {10, 0, 0, 0, 0, 0};
    LogLines logs;
    EXPECT_FALSE(steps.onStep2(parameters));
    EXPECT_EQ(log.lines(), (Lines{"pd 0.0 onStep2 10 10", "pd 1.0 onStep2 10 30"}));
    EXPECT_EQ(logs.count("onStep2 no pd .0.1"), 1u);

    // With the stray address gone the same call succeeds, so that address alone caused the
    // failure.
    parameters.pdConfigurations.erase({0, 1});
    EXPECT_TRUE(steps.onStep2(parameters));
}

/// The conductor over real amplifier, PAB and detector steps on recording
/// modules, one of each kind.
class RfOperateTest : public ::testing::Test
{
protected:
    // The parameters use the addresses of the modules added here: thresholds for the main
    // amplifier 3.0, an entry for detector 1.0, and the preamplifier 3.1 as the active one. The
    // values 1 to 7 differ from each other, so a swapped one would show in the recorded line.
    RfOperateTest()
    {
        m_amps.addMain({3, 0});
        m_amps.addPre({3, 1});
        m_pabs.add({0, 0});
        m_pds.add({1, 0});
        m_ampParameters.ampConfigurations[{3, 0}] = {1, 2, 3, 4, 5, 6, 7};
        m_pdParameters.outputMode = OutputMode::VSWR;
        m_pdParameters.pdConfigurations[{1, 0}] = {9, 0, 0, 0, 0, 0};
        m_preAmps.hasActivePreAmp = true;
        m_preAmps.activePreAmp.bus = 3;
        m_preAmps.activePreAmp.module = 1;
        m_preAmps.gainMin = -12.0;
        m_preAmps.gain = 10.0;
    }

    ManualTime m_time;
    // One log for all the recording parts, which is what makes the order across ACB, amplifiers,
    // PABs and detectors visible. It is declared before them because they are constructed with it.
    StepLog m_log;
    StepAcb m_acb{m_log};
    StepAmps m_amps{m_log};
    StepPabs m_pabs{m_log};
    StepPds m_pds{m_log};
    RecordingLogbook m_logbook;
    // The step objects are real and only the modules below them record. Each member is built from
    // ones declared above it, so the order of declaration matters.
    RfOperateAmps m_ampSteps{m_amps, m_logbook.functions()};
    RfOperatePabs m_pabSteps{m_pabs};
    RfOperatePds m_pdSteps{m_pds};
    RfOperate m_sequence{m_acb, m_pdSteps, m_pabSteps, m_ampSteps};
    IRfOperateAmps::OnStep2Par m_ampParameters;
    IRfOperatePds::OnStep2Par m_pdParameters;
    IRfOperate::RfOnPreAmps m_preAmps;
};

TEST_F(RfOperateTest, TheOnStepsCallTheAcbAndThePartsInOrder)
{
    // One element, matching the 1 recorded behind onStep1SetPotis.
    std::vector<IRfOperate::BusPotiValue> const potis(1);
    EXPECT_TRUE(m_sequence.onStep1(potis));
    EXPECT_TRUE(m_sequence.onStep2());
    EXPECT_TRUE(m_sequence.onStep2ProtectionAndCurrents(m_ampParameters, m_pdParameters, true));
    EXPECT_TRUE(m_sequence.onStep3({{3, 1}}, m_preAmps));
    // The order is the point here. The supplies are checked before the PAB switches the drains,
    // the amplifier is checked again before its own voltage is set, and thresholds and detectors
    // are set before bias currents and power. In onStep3 the gain is at its minimum of -12 before
    // the preamplifier gets power, and rises to 10 only afterwards.
    EXPECT_EQ(m_log.lines(), (Lines{
                                 "acb 0.0 onStep1MuteModulePorts",
                                 "main 3.0 onStep1SetRfControlGateVoltage",
                                 "acb 0.0 onStep1SetPotis 1",
                                 "pab 0.0 onStep1SetRelayOn",
                                 "acb 0.0 onStep2CheckVddNt",
                                 "pre 3.1 onStep2CheckVoltages",
                                 "main 3.0 onStep2CheckVoltages",
                                 "pab 0.0 onStep2SetDrainSwOn",
                                 "pre 3.1 onStep2CheckBeforeVoltage",
                                 "main 3.0 onStep2CheckBeforeVoltage",
                                 "main 3.0 onStep2SetVoltage",
                                 "main 3.0 onStep2CheckAfterVoltageMin",
                                 "main 3.0 onStep2CheckAfterVoltageMax",
                                 "main 3.0 onStep2CheckGateCurrents",
                                 "main 3.0 onStep2SetBiasPercent " + std::to_string(AmpHelper::Percent(m_ampParameters.operatingClass)),
                                 "main 3.0 onStep2SetProtectionThresholds 1,2,3,4,5,6,7",
                                 "pd 1.0 onStep2 0 9",
                                 "main 3.0 onStep2SetConstBiasCurrents 1,2,3,4,5,6,7",
                                 "main 3.0 onStep2SetPower",
                                 "acb 0.0 onStep2MuteModulePorts",
                                 "pre 3.1 onStep3CheckInputLevel",
                                 "pre 3.1 onStep3SetInitialGain -12",
                                 "acb 0.0 onStep3SetPreAmpPorts 1",
                                 "pre 3.1 onStep3SetPower",
                                 "pre 3.1 onStep3SetTargetGain 10",
                                 "pre 3.1 onStep3SetOperate",
                                 "acb 0.0 onStep3SetAux5",
                             }));
    EXPECT_EQ(m_log.deadlines().front(), "acb 0.0 onStep2CheckVddNt +2100");
}

TEST_F(RfOperateTest, WithoutMuteTheModulePortsAreNotMutedAfterTheCurrents)
{
    // The flag governs only the last action of the step, so without it the recording ends at
    // onStep2SetPower.
    EXPECT_TRUE(m_sequence.onStep2ProtectionAndCurrents(m_ampParameters, m_pdParameters, false));
    EXPECT_EQ(std::count(m_log.lines().begin(), m_log.lines().end(), "acb 0.0 onStep2MuteModulePorts"), 0);
    EXPECT_EQ(m_log.lines().back(), "main 3.0 onStep2SetPower");
}

// Each row lets one call fail and checks which call was the last. The step must answer false and
// no later part may be called.
TEST_F(RfOperateTest, AnOnStepStopsAtItsFirstFailingPart)
{
    std::vector<IRfOperate::BusPotiValue> const potis(2);
    struct Row
    {
        // The exact recorded text including its values, since answers are looked up by that text.
        char const* failing;
        std::function<bool()> step;
        // Mostly the failing call itself. In the row with the preamplifier's onStep2CheckVoltages
        // the main amplifier is still checked, because one check goes through the amplifiers
        // before the step stops ahead of the PAB.
        char const* last;
    };
    std::vector<Row> const rows = {
        {"main 3.0 onStep1SetRfControlGateVoltage", [&, this] { return m_sequence.onStep1(potis); },
         "main 3.0 onStep1SetRfControlGateVoltage"},
        {"pab 0.0 onStep1SetRelayOn", [&, this] { return m_sequence.onStep1(potis); },
         "pab 0.0 onStep1SetRelayOn"},
        {"acb 0.0 onStep2CheckVddNt", [this] { return m_sequence.onStep2(); },
         "acb 0.0 onStep2CheckVddNt"},
        {"pre 3.1 onStep2CheckVoltages", [this] { return m_sequence.onStep2(); },
         "main 3.0 onStep2CheckVoltages"},
        {"pab 0.0 onStep2SetDrainSwOn", [this] { return m_sequence.onStep2(); },
         "pab 0.0 onStep2SetDrainSwOn"},
        {"main 3.0 onStep2SetProtectionThresholds 1,2,3,4,5,6,7",
         [this] { return m_sequence.onStep2ProtectionAndCurrents(m_ampParameters, m_pdParameters, true); },
         "main 3.0 onStep2SetProtectionThresholds 1,2,3,4,5,6,7"},
        {"pd 1.0 onStep2 0 9",
         [this] { return m_sequence.onStep2ProtectionAndCurrents(m_ampParameters, m_pdParameters, true); },
         "pd 1.0 onStep2 0 9"},
        {"main 3.0 onStep2SetPower",
         [this] { return m_sequence.onStep2ProtectionAndCurrents(m_ampParameters, m_pdParameters, true); },
         "main 3.0 onStep2SetPower"},
        {"pre 3.1 onStep3SetInitialGain -12", [this] { return m_sequence.onStep3({{3, 1}}, m_preAmps); },
         "pre 3.1 onStep3SetInitialGain -12"},
        {"acb 0.0 onStep3SetPreAmpPorts 1", [this] { return m_sequence.onStep3({{3, 1}}, m_preAmps); },
         "acb 0.0 onStep3SetPreAmpPorts 1"},
        {"pre 3.1 onStep3SetOperate", [this] { return m_sequence.onStep3({{3, 1}}, m_preAmps); },
         "pre 3.1 onStep3SetOperate"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.failing);
        m_log.clear();
        m_log.answer(row.failing, false);
        EXPECT_FALSE(row.step());
        // Calling back() on an empty vector is undefined, so this has to be a fatal assertion.
        ASSERT_FALSE(m_log.lines().empty());
        EXPECT_EQ(m_log.lines().back(), row.last);
        // The rows share one log. Left at false, this answer would stop a later row that runs the
        // same step at the wrong place.
        m_log.answer(row.failing, true);
    }
}

TEST_F(RfOperateTest, TheOffStepsRunEveryPartAndCombineTheirResults)
{
    // The ACB is called last in offStep1, so this failure shows only in the result. The following
    // cases fail a part in the middle and look at what still runs behind it.
    m_log.answer("acb 0.0 offStep1", false);
    EXPECT_FALSE(m_sequence.offStep1());
    EXPECT_EQ(m_log.lines(), (Lines{"pre 3.1 offStep1SetPowerOff", "acb 0.0 offStep1"}));

    m_log.clear();
    m_log.answer("pab 0.0 offStep2SetDrainSwOff", false);
    auto const start = testClock().now();
    EXPECT_FALSE(m_sequence.offStep2());
    EXPECT_EQ(m_log.lines(), (Lines{
                                 "acb 0.0 offStep2",
                                 "main 3.0 offStep2SetOff",
                                 "main 3.0 offStep2SetConstBiasCurrents0",
                                 "main 3.0 offStep2SetVoltageOff",
                                 "pab 0.0 offStep2SetDrainSwOff",
                                 "main 3.0 offStep2CheckVoltages",
                             }))
        << "the voltage checks also after a failed drain switch";
    // The failed drain switch also skips the pause when the step runs through the conductor.
    EXPECT_EQ(elapsedMs(start), 0ms);

    m_log.clear();
    // A failure inside one amplifier ends that amplifier's own chain: the bias currents and the
    // voltage are left alone after a failed offStep2SetOff. The PAB and the voltage checks still
    // run.
    m_log.answer("main 3.0 offStep2SetOff", false);
    // Set back explicitly, because the case above made this answer false.
    m_log.answer("pab 0.0 offStep2SetDrainSwOff", true);
    EXPECT_FALSE(m_sequence.offStep2());
    EXPECT_EQ(m_log.lines(), (Lines{"acb 0.0 offStep2", "main 3.0 offStep2SetOff", "pab 0.0 offStep2SetDrainSwOff",
                                    "main 3.0 offStep2CheckVoltages"}));

    m_log.clear();
    // The amplifier's failure does not keep the ACB from its step, but it still makes the combined
    // result false.
    m_log.answer("main 3.0 offStep3SetRfControlGateVoltageOff", false);
    EXPECT_FALSE(m_sequence.offStep3(false));
    EXPECT_EQ(m_log.lines(), (Lines{"main 3.0 offStep3SetRfControlGateVoltageOff", "acb 0.0 offStep3"}))
        << "psOff false: the relays stay on, the amplifier and ACB steps still run";

    m_log.clear();
    m_log.answer("main 3.0 offStep3SetRfControlGateVoltageOff", true);
    // The relay comes first in offStep3, so its failure must not stop the two steps behind it.
    m_log.answer("pab 0.0 offStep3SetRelayOff", false);
    EXPECT_FALSE(m_sequence.offStep3(true));
    EXPECT_EQ(m_log.lines(), (Lines{"pab 0.0 offStep3SetRelayOff", "main 3.0 offStep3SetRfControlGateVoltageOff",
                                    "acb 0.0 offStep3"}));
    m_log.answer("pab 0.0 offStep3SetRelayOff", true);
    // The answers for offStep3 are all true again, so the combined result is true. The answer
    // still set to false for offStep2SetOff belongs to another step.
    EXPECT_TRUE(m_sequence.offStep3(true));
}

// The table above looks only at the last call; here the whole recording is compared, so a single
// line proves that nothing else was touched.
TEST_F(RfOperateTest, AFailingDrainVoltageCheckTouchesNoAmplifierAndNoPab)
{
    m_log.answer("acb 0.0 onStep2CheckVddNt", false);
    EXPECT_FALSE(m_sequence.onStep2());
    EXPECT_EQ(m_log.lines(), (Lines{"acb 0.0 onStep2CheckVddNt"}));
}

} // namespace
} // namespace businesslogic::vtx::test
