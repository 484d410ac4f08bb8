// The old generation's RF sequence on the unit rig, on the test clock: the
// rule of the main amplifiers' lower limits, the stop setting off, an
// interlock that opens during a step, and the PAB supply range of the unit
// family.

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RfOldRigFixture.h"
#include "kit/ManualTime.h"
#include "kit/TestBusiness.h"
#include "kit/TestUnit.h"
#include "kxmbsim/plant/Plant.h"
#include "tarvel/system/Exception.h"
#include "unit/hw/AcbIn.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::TypeUnit;

// The backslashes before the quotes are part of the text, because the name stands inside a quoted
// JSON string in the entry. Must be defined above fiveLowLimits, whose initialiser reads it
// through entry().
std::string const main00 = "amp.0.0.0\\\"mainAmpCDE\\\"";

// Builds the full text of an entry for the amplifier at 0.0: the code, the unit, then the JSON
// part whose service field joins the amplifier's name and the message.
std::string entry(std::string const& code, std::string const& service)
{
    return code + " unit=0 {\"bus\":0,\"module\":0,\"service\":\"" + main00 + " " + service + "\"}";
}

/// The drain supplies of the main amplifier at 0.0 never come: all five
/// lower limits fail, the upper ones and the drains-off tests pass.
void drainSuppliesMissing(RfOldOnTheRig& t)
{
    // 0.5 V lies below each of the minima named in the expected entries, the smallest of which is
    // 14.0 V.
    for (char const* channel : {"VDD", "VD_DRV", "VD_PRE_DRV", "VDD_1", "VDD_2"}) {
        t.stuck("amp 0.0", "adc", channel, 0.5);
    }
}

// Holds the four entries that read the same in both tests. Each test appends the fifth, for vdd1,
// because only its code depends on the outcome: E216 if the step fails, W216 if it goes on.
std::vector<std::string> const fiveLowLimits = {
    entry("W202", "vdd=0.5V is < min(20.0V)"),   entry("W225", "vdDrv=0.5V is < min(45.9V)"),
    entry("W226", "vdPreDrv=0.5V is < min(14.0V)"), entry("W215", "vdd0=0.5V is < min(20.0V)"),
};

class RfOldOneMainAmplifier : public RfOldOnTheRig
{
protected:
    // Static because it runs while the base class is still to be built, when no member of the
    // fixture can be used yet.
    static UnitRigOptions options()
    {
        UnitRigOptions options;
        options.scenario = cdeUnitWithOneMainAmplifier();
        return options;
    }

    RfOldOneMainAmplifier() : RfOldOnTheRig(options()) {}
};

// With a single main amplifier there is none left to pass the lower limits. The run ends after its
// second step, the last of the five messages turns from warning into error, and the unit goes into
// error.
TEST_F(RfOldOneMainAmplifier, AMainAmplifierWhoseLowerLimitsAllFailEndsTheStepWithTheLastTestsError)
{
    drainSuppliesMissing(*this);
    auto const results = on();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results.back().result);
    auto expected = fiveLowLimits;
    expected.push_back(entry("E216", "vdd1=0.5V is < min(20.0V)"));
    EXPECT_EQ(entries(), expected);
    EXPECT_TRUE(unitError());
}

// The same missing supplies, but the second main amplifier passes. Step 2 therefore succeeds, all
// six steps run, and vdd1 stays a warning.
TEST_F(RfOldOnTheRig, OneOfTwoMainAmplifiersFailingItsLowerLimitsLeavesWarningsOnly)
{
    drainSuppliesMissing(*this);
    auto const results = on();
    ASSERT_EQ(results.size(), 6u);
    EXPECT_TRUE(results[1].result);
    EXPECT_TRUE(results.back().result);
    auto expected = fiveLowLimits;
    expected.push_back(entry("W216", "vdd1=0.5V is < min(20.0V)"));
    EXPECT_EQ(entries(), expected);
    EXPECT_FALSE(unitError());
}

TEST_F(RfOldOnTheRig, WithoutTheStopSettingAFailedPotentiometerIsWrittenAndEveryLaterStepRuns)
{
    // With this setting off, the refused potentiometer below still gives its E207 entry, but the
    // step results stay true and the unit gets no error.
    rig.business().settings().rfOnOffStopInCaseOfError = false;
    rig.faults().set("amp 0.0 PotiCurrDrain", BindingFaults::Kind::answerFalse);
    auto const results = on();
    EXPECT_EQ(results, (StepResults{{"OnStep1RfVoltagesOnAndRelayOn", true},
                                    {"OnStep2CheckVoltagesAndDrainOn", true},
                                    {"SetAmpsBiasAndStandby", true},
                                    {"ProtectionThresholds", true},
                                    {"SetAmpsOperate", true},
                                    {"PreAmpsOn", true}}));
    EXPECT_EQ(entries(), std::vector<std::string>{"E207 unit=0 {\"bus\":0,\"module\":0}"});
    EXPECT_FALSE(unitError());
    auto const sent = commands();
    // Commands that come after the refused one, on the same and on other amplifiers. Each must
    // have been sent exactly once.
    for (char const* later : {"amp 1.0: potiSet(currDrain) 610 -> true", "amp 0.0: potiSet(currGate) 500 -> true",
                              "amp 1.0: potiSet(voltPreDrv) 710 -> true", "amp 0.0: opState operate -> true",
                              "amp 0.1: opState operate -> true"}) {
        EXPECT_EQ(std::count(sent.begin(), sent.end(), later), 1) << later;
    }
}

TEST_F(RfOldOnTheRig, AnInterlockOpeningDuringAStepLeavesNoEntryAndNoUnitErrorButTheStepFails)
{
    // Keeps step 2 from passing its supply check, so that it is still running when the interlock
    // opens.
    stuck("acb", "adc", "VDD_NT0", 18.5);
    auto const results = on([this](std::string const& step) {
        if (step == "OnStep2CheckVoltagesAndDrainOn") {
            kxmbsim::plant::Event opening;
            // Event times count from the start of the plant, so the time already elapsed is added:
            // a step that begins at 3000 ms sees the opening at 3500 ms.
            opening.at = rig.plant().sinceStart() + 500ms;
            opening.signal = signal("acb", "gpio", "INTERLOCK_GR0_CNTR");
            opening.value = 0.0;
            rig.plant().addEvent(opening);
        }
    });
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results.back().result);
    EXPECT_TRUE(rig.acbIn().InterlockOpen());
    EXPECT_EQ(entries(), std::vector<std::string>{});
    EXPECT_FALSE(unitError());
    auto const sent = commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "pab 0: drainSwOn true -> true"), 0) << "step 2 stopped";
    // The ACB inputs saw the opening: they mirror it on Aux6.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "acb: OutputAux(5) true -> true"), 1);
}

TEST_F(RfOldOnTheRig, AnAbUnitWantsItsPabsAbSupplyAndFailsStepTwoAfterItsDeadline)
{
    rig.unit().InitType(TypeUnit::VTA930AB500);
    // Below the 35.1 V minimum that the expected entry names for this unit type, so the check
    // waits in vain until its deadline.
    stuck("acb", "adc", "VDD_NT0", 30.0);
    auto started = testClock().now();
    auto const results = on([&](std::string const& step) {
        if (step == "OnStep2CheckVoltagesAndDrainOn") {
            // Set again as step 2 begins, which keeps the time of step 1 out of the measured
            // duration.
            started = testClock().now();
        }
    });
    auto const took = testClock().now() - started;
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results.back().result);
    // The step may not give up before 2160 ms; the upper bound leaves 40 ms for the last round of
    // checking.
    EXPECT_GE(took, 2160ms);
    EXPECT_LE(took, 2200ms);
    EXPECT_EQ(entries(), std::vector<std::string>{"E73 unit=0 {\"service\":\"vddPs0=30.0V min=35.1V max=45.7V for "
                                                  "\\\"VTA930AB500\\\"\",\"value\":\"0\"}"});
    EXPECT_TRUE(unitError());
}

TEST_F(RfOldOnTheRig, AUnitOfUndefinedTypeHasNoPabSupplyRangeAndStepTwoThrows)
{
    rig.unit().InitType(TypeUnit::undefined);
    // The steps are run by hand here, so that the test itself can catch what the second one
    // throws.
    auto const steps = rfOnSteps(sequence, rig.hwOld(), settings);
    EXPECT_TRUE(steps[0].run());
    try {
        steps[1].run();
        FAIL() << "step 2 answered";
    } catch (tarvel::system::OutOfRange const& e) {
        EXPECT_EQ(tarvel::system::extractErrorMessage(e),
                  "CheckPabVdd for " + rig.unit().TypeStrQuoted() + " no vddPs min/max specified");
    }
    // The exception is the only report; nothing was written to the logbook before it.
    EXPECT_EQ(entries(), std::vector<std::string>{});
}

} // namespace
} // namespace businesslogic::vtx::test
