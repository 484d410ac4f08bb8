// The amplifier steps of the new generation's RF sequence over
// step-recording modules on the product's test clock: the order of the
// tasks, their time limits, the after-voltage rule with E312, the lookup of
// the threshold and bias entries, the gains and the off steps.

#include <gtest/gtest.h>

#include "RfOperateFakes.h"
#include "kit/LogLines.h"
#include "kit/RecordingLogbook.h"
#include "rfOperate/RfOperateAmps.h"
#include "unit/hw/amps/AmpHelper.h"

namespace businesslogic::vtx::test {
namespace {

using Lines = std::vector<std::string>;
using OperatingClass = tarvel::vop::vtx::enums::OperatingClass;

// The fixture starts with one main amplifier at 3.0 and one preamplifier at 3.1. Tests add further
// modules after m_steps has been built and still expect them to be stepped, so RfOperateAmps has
// to ask for the modules at each call and may not keep a list from its construction.
class RfOperateAmpsTest : public ::testing::Test
{
protected:
    RfOperateAmpsTest()
    {
        m_amps.addMain({3, 0});
        m_amps.addPre({3, 1});
    }

    /// The E-, W- and service codes the steps wrote, as texts.
    Lines codes() const
    {
        Lines out;
        for (auto const& text : m_logbook.texts()) {
            out.push_back(text.substr(0, text.find(' ')));
        }
        return out;
    }

    // The gains are chosen to be told apart in the log: gainMin appears as -12 and gain as 20. The
    // fake preamplifier's own gainMin() is -15, so a recorded -12 proves that the value came from
    // these settings and not from the module.
    static IRfOperateAmps::RfOnPreAmps preAmps(bool active, unsigned bus, unsigned module)
    {
        IRfOperateAmps::RfOnPreAmps settings;
        settings.hasActivePreAmp = active;
        settings.activePreAmp.bus = bus;
        settings.activePreAmp.module = module;
        settings.gainMin = -12.0;
        settings.gain = 20.0;
        return settings;
    }

    ManualTime m_time;
    StepLog m_log;
    // Declared after m_log and before m_steps, because members are built in declaration order: the
    // modules keep a reference to the log, and the steps are handed the modules.
    StepAmps m_amps{m_log};
    RecordingLogbook m_logbook;
    RfOperateAmps m_steps{m_amps, m_logbook.functions()};
};

// The step works part by part: a part runs over all its modules before the next part starts. Only
// the first part includes the preamplifier. Main 2.0 is added after 3.0 yet comes first, since the
// fake lists its modules in address order.
TEST_F(RfOperateAmpsTest, SetVoltageChecksBeforeSwitchesVddOnChecksAfterAndThenTheGateCurrents)
{
    m_amps.addMain({2, 0});
    EXPECT_TRUE(m_steps.onStep2SetVoltage());
    EXPECT_EQ(m_log.lines(), (Lines{
                                 "pre 3.1 onStep2CheckBeforeVoltage",
                                 "main 2.0 onStep2CheckBeforeVoltage",
                                 "main 3.0 onStep2CheckBeforeVoltage",
                                 "main 2.0 onStep2SetVoltage",
                                 "main 3.0 onStep2SetVoltage",
                                 "main 2.0 onStep2CheckAfterVoltageMin",
                                 "main 3.0 onStep2CheckAfterVoltageMin",
                                 "main 2.0 onStep2CheckAfterVoltageMax",
                                 "main 3.0 onStep2CheckAfterVoltageMax",
                                 "main 2.0 onStep2CheckGateCurrents",
                                 "main 3.0 onStep2CheckGateCurrents",
                             }));
    // Only timed checks appear here, so switching the voltage and reading the gate currents are
    // missing from the list. Each distance is measured at the moment of the call; 3.0 shows the
    // same +100 as 2.0 because no test time passes between them.
    EXPECT_EQ(m_log.deadlines(), (Lines{
                                     "pre 3.1 onStep2CheckBeforeVoltage +5000",
                                     "main 2.0 onStep2CheckBeforeVoltage +5000",
                                     "main 3.0 onStep2CheckBeforeVoltage +5000",
                                     "main 2.0 onStep2CheckAfterVoltageMin +100",
                                     "main 3.0 onStep2CheckAfterVoltageMin +100",
                                     "main 2.0 onStep2CheckAfterVoltageMax +100",
                                     "main 3.0 onStep2CheckAfterVoltageMax +100",
                                 }));
    EXPECT_TRUE(m_logbook.texts().empty());
}

// A failing module does not spare the others of its part, but it ends the step. In the first row
// pre 3.1 answers false, main 2.0 and 3.0 are still checked, and no onStep2SetVoltage follows.
TEST_F(RfOperateAmpsTest, SetVoltageStopsAtItsFirstFailingPartAfterRunningEveryTaskOfThatPart)
{
    m_amps.addMain({2, 0});
    struct Row
    {
        char const* failing;
        Lines last;
    };
    std::vector<Row> const rows = {
        {"pre 3.1 onStep2CheckBeforeVoltage", {"main 3.0 onStep2CheckBeforeVoltage"}},
        {"main 2.0 onStep2SetVoltage", {"main 3.0 onStep2SetVoltage"}},
        {"main 2.0 onStep2CheckAfterVoltageMax", {"main 3.0 onStep2CheckAfterVoltageMax"}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.failing);
        // Each row needs its own log, since StepLog::clear keeps the scripted answers and the
        // failure of one row would carry over into the next.
        StepLog log;
        StepAmps amps(log);
        amps.addMain({2, 0});
        amps.addMain({3, 0});
        amps.addPre({3, 1});
        RfOperateAmps steps(amps, m_logbook.functions());
        log.answer(row.failing, false);
        EXPECT_FALSE(steps.onStep2SetVoltage());
        ASSERT_FALSE(log.lines().empty());
        // One comparison covers both halves of the rule: the last line must belong to main 3.0,
        // which comes after the failing module, and to the same part as the failure.
        EXPECT_EQ(log.lines().back(), row.last.back()) << "the later tasks of the part still run, nothing after it";
    }
    EXPECT_TRUE(m_logbook.texts().empty()) << "the modules write their own entries";
}

TEST_F(RfOperateAmpsTest, AfterVoltageWritesE312OnlyWhenNoMainAmplifierReachedAnyMinimum)
{
    struct Row
    {
        char const* what;
        std::vector<hw::BusModule> mains;
        Lines failingMinima;
        bool result;
        Lines codes;
        std::size_t maxChecks;
    };
    std::vector<Row> const rows = {
        {"no main amplifier", {}, {}, false, {"E312"}, 0},
        {"the only one failed all", {{3, 0}}, {"main 3.0 onStep2CheckAfterVoltageMin"}, false, {"E312"}, 0},
        {"one of two failed all", {{2, 0}, {3, 0}}, {"main 2.0 onStep2CheckAfterVoltageMin"}, true, {}, 2},
        {"both failed all",
         {{2, 0}, {3, 0}},
         {"main 2.0 onStep2CheckAfterVoltageMin", "main 3.0 onStep2CheckAfterVoltageMin"},
         false,
         {"E312"},
         0},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        StepLog log;
        StepAmps amps(log);
        for (auto const& address : row.mains) {
            amps.addMain(address);
        }
        for (auto const& line : row.failingMinima) {
            log.answer(line, false);
        }
        // A logbook for each row keeps an E312 of an earlier row out of the codes compared below.
        RecordingLogbook logbook;
        RfOperateAmps steps(amps, logbook.functions());
        LogLines logs;
        EXPECT_EQ(steps.onStep2CheckAfterVoltage(), row.result);
        Lines codes;
        for (auto const& text : logbook.texts()) {
            // Keeps the text up to its first space, which is the code. A text without a space
            // stays whole, because find then returns npos and substr takes everything.
            codes.push_back(text.substr(0, text.find(' ')));
        }
        EXPECT_EQ(codes, row.codes);
        // The log line goes together with the entry: one in the rows that expect E312, none in the
        // row that passes.
        EXPECT_EQ(logs.count("onStep2CheckAfterVoltage failed"), row.codes.empty() ? 0u : 1u);
        // The maximum checks are counted over all modules of the row, so 0 proves that the failed
        // minimum ended the check early.
        EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                                [](std::string const& line) {
                                    return line.ends_with("onStep2CheckAfterVoltageMax");
                                }),
                  static_cast<long>(row.maxChecks));
    }
}

// An open interlock suppresses only the entry, not the failure. The fixture's single main
// amplifier fails its minimum, which already means that all have failed, so the step would
// otherwise write E312.
TEST_F(RfOperateAmpsTest, WhileTheInterlockIsOpenE312IsDroppedButTheStepStillFails)
{
    m_log.answer("main 3.0 onStep2CheckAfterVoltageMin", false);
    m_logbook.setInterlockOpen(true);
    EXPECT_FALSE(m_steps.onStep2SetVoltage());
    EXPECT_TRUE(m_logbook.texts().empty());
    EXPECT_EQ(m_log.lines().back(), "main 3.0 onStep2CheckAfterVoltageMin") << "no maximum check, no gate currents";
}

// The preamplifier is scripted to fail so that the test also shows the main amplifier being
// checked after it. Both deadlines lie 1600 ms ahead, and the failure of the first still makes the
// whole result false.
TEST_F(RfOperateAmpsTest, CheckVoltagesTakesPreThenMainAmplifiersWithOneDeadlineOf1600Ms)
{
    m_log.answer("pre 3.1 onStep2CheckVoltages", false);
    EXPECT_FALSE(m_steps.onStep2CheckVoltages());
    EXPECT_EQ(m_log.deadlines(),
              (Lines{"pre 3.1 onStep2CheckVoltages +1600", "main 3.0 onStep2CheckVoltages +1600"}));
}

// The bias percent goes to the main amplifier before its thresholds; the preamplifier gets
// thresholds only. The entries are worked through in key order 0.3, 3.0, 3.1, and the one without
// a module makes the result false without holding up the two behind it.
TEST_F(RfOperateAmpsTest, ThresholdsFollowTheBiasPercentOfTheClassAndLookEachAddressUpAsPreFirst)
{
    IRfOperateAmps::OnStep2Par parameters;
    parameters.operatingClass = OperatingClass::step4;
    // The three entries share no value, so thresholds handed to the wrong module would show up in
    // the recorded text.
    parameters.ampConfigurations[{3, 0}] = {1, 2, 3, 4, 5, 6, 7};
    parameters.ampConfigurations[{3, 1}] = {11, 12, 13, 14, 15, 16, 17};
    parameters.ampConfigurations[{0, 3}] = {21, 22, 23, 24, 25, 26, 27};
    // Taken from the same helper as the product uses, so the test fixes that the percent of the
    // class is passed on, not which number the helper gives for step4.
    std::string const percent = std::to_string(AmpHelper::Percent(OperatingClass::step4));
    LogLines logs;
    EXPECT_FALSE(m_steps.onStep2SetProtectionThresholds(parameters));
    EXPECT_EQ(m_log.lines(), (Lines{
                                 "main 3.0 onStep2SetBiasPercent " + percent,
                                 "main 3.0 onStep2SetProtectionThresholds 1,2,3,4,5,6,7",
                                 "pre 3.1 onStep2SetProtectionThresholds 11,12,13,14,15,16,17",
                             }))
        << "key order; the entry without module fails alone";
    EXPECT_EQ(logs.count("operator() no amp 0.3"), 1u);

    m_log.clear();
    m_log.answer("main 3.0 onStep2SetBiasPercent " + percent, false);
    // The entry without a module goes away first, so that the false below can only come from the
    // refused bias percent. After that refusal pre 3.1 gets no thresholds either.
    parameters.ampConfigurations.erase({0, 3});
    EXPECT_FALSE(m_steps.onStep2SetProtectionThresholds(parameters));
    EXPECT_EQ(m_log.lines(), (Lines{"main 3.0 onStep2SetBiasPercent " + percent})) << "no thresholds after a failed percent";
}

// The constant bias currents go to main and preamplifiers alike, whereas onStep2SetPower goes to
// the main amplifier only, and only once each entry has found its module and been accepted.
TEST_F(RfOperateAmpsTest, PowerSetsTheConstantBiasOfEveryEntryThenOperatesOnlyWhenAllWereSet)
{
    IRfOperateAmps::AmpConfigurations configurations;
    configurations[{3, 0}] = {1, 2, 3, 4, 5, 6, 7};
    configurations[{3, 1}] = {11, 12, 13, 14, 15, 16, 17};
    EXPECT_TRUE(m_steps.onStep2SetPower(configurations));
    EXPECT_EQ(m_log.lines(), (Lines{
                                 "main 3.0 onStep2SetConstBiasCurrents 1,2,3,4,5,6,7",
                                 "pre 3.1 onStep2SetConstBiasCurrents 11,12,13,14,15,16,17",
                                 "main 3.0 onStep2SetPower",
                             }));

    m_log.clear();
    // 1.1 has no module and sorts ahead of 3.0 and 3.1. Both of these still get their currents,
    // but the failed lookup keeps onStep2SetPower from being called, so the log ends with the
    // currents of 3.1.
    configurations[{1, 1}] = {};
    EXPECT_FALSE(m_steps.onStep2SetPower(configurations));
    EXPECT_EQ(m_log.lines().back(), "pre 3.1 onStep2SetConstBiasCurrents 11,12,13,14,15,16,17") << "no operate";
}

// All input levels are checked before the first gain is set. The active preamplifier then starts
// at gainMin, the others at 0. In the last row the address 3.1 is filled in but the flag is false,
// so the address is ignored.
TEST_F(RfOperateAmpsTest, InitialGainGivesGainMinToTheActivePreamplifierOnlyAndZeroToTheOthers)
{
    m_amps.addPre({1, 1});
    struct Row
    {
        char const* what;
        IRfOperateAmps::RfOnPreAmps settings;
        Lines gains;
    };
    std::vector<Row> const rows = {
        {"active 3.1", preAmps(true, 3, 1), {"pre 1.1 onStep3SetInitialGain 0", "pre 3.1 onStep3SetInitialGain -12"}},
        {"active 1.1", preAmps(true, 1, 1), {"pre 1.1 onStep3SetInitialGain -12", "pre 3.1 onStep3SetInitialGain 0"}},
        {"none active", preAmps(false, 3, 1), {"pre 1.1 onStep3SetInitialGain 0", "pre 3.1 onStep3SetInitialGain 0"}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        m_log.clear();
        EXPECT_TRUE(m_steps.onStep3InitialGain(row.settings));
        Lines expected = {"pre 1.1 onStep3CheckInputLevel", "pre 3.1 onStep3CheckInputLevel"};
        expected.insert(expected.end(), row.gains.begin(), row.gains.end());
        EXPECT_EQ(m_log.lines(), expected);
    }

    m_log.clear();
    // The failing 1.1 does not stop the check of 3.1, but no gain is set on either of them
    // afterwards, not even on the active 3.1 whose own level was fine.
    m_log.answer("pre 1.1 onStep3CheckInputLevel", false);
    EXPECT_FALSE(m_steps.onStep3InitialGain(preAmps(true, 3, 1)));
    EXPECT_EQ(m_log.lines(), (Lines{"pre 1.1 onStep3CheckInputLevel", "pre 3.1 onStep3CheckInputLevel"}));
}

// The target gain has its place between power and operate: all preamplifiers get power, the active
// one gets its gain of 20, then all are set to operate.
TEST_F(RfOperateAmpsTest, OperateGivesATargetGainToTheActivePreamplifierOnlyWhoseAnswerDoesNotCount)
{
    m_amps.addPre({1, 1});
    EXPECT_TRUE(m_steps.onStep3SetOperate(preAmps(true, 3, 1)));
    EXPECT_EQ(m_log.lines(), (Lines{
                                 "pre 1.1 onStep3SetPower",
                                 "pre 3.1 onStep3SetPower",
                                 "pre 3.1 onStep3SetTargetGain 20",
                                 "pre 1.1 onStep3SetOperate",
                                 "pre 3.1 onStep3SetOperate",
                             }));

    m_log.clear();
    EXPECT_TRUE(m_steps.onStep3SetOperate(preAmps(false, 3, 1)));
    EXPECT_EQ(std::count_if(m_log.lines().begin(), m_log.lines().end(),
                            [](std::string const& line) { return line.find("TargetGain") != std::string::npos; }),
              0);

    m_log.clear();
    LogLines logs;
    // A missing active module costs a log line and nothing else: the step still answers true and
    // the remaining preamplifiers are set to operate, as the last recorded line shows.
    EXPECT_TRUE(m_steps.onStep3SetOperate(preAmps(true, 2, 2))) << "an active address without module";
    EXPECT_EQ(logs.count("onStep3SetTargetGain no amp 2.2"), 1u);
    EXPECT_EQ(m_log.lines().back(), "pre 3.1 onStep3SetOperate");
}

// offStep1 reaches the preamplifier, the later off steps the main amplifiers. offStep2SetOff has
// three parts in a fixed order: off, bias currents to 0, voltage off.
TEST_F(RfOperateAmpsTest, OffStepsRunOverTheMainAmplifiersAndOffStep2StopsAtItsFirstFailingPart)
{
    m_amps.addMain({2, 0});
    m_steps.offStep1();
    EXPECT_EQ(m_log.lines(), (Lines{"pre 3.1 offStep1SetPowerOff"}));

    m_log.clear();
    EXPECT_TRUE(m_steps.offStep2SetOff());
    EXPECT_EQ(m_log.lines(), (Lines{
                                 "main 2.0 offStep2SetOff",
                                 "main 3.0 offStep2SetOff",
                                 "main 2.0 offStep2SetConstBiasCurrents0",
                                 "main 3.0 offStep2SetConstBiasCurrents0",
                                 "main 2.0 offStep2SetVoltageOff",
                                 "main 3.0 offStep2SetVoltageOff",
                             }));

    m_log.clear();
    // With 2.0 refusing, 3.0 is still switched off, but neither module gets the bias and voltage
    // parts.
    m_log.answer("main 2.0 offStep2SetOff", false);
    EXPECT_FALSE(m_steps.offStep2SetOff());
    EXPECT_EQ(m_log.lines(), (Lines{"main 2.0 offStep2SetOff", "main 3.0 offStep2SetOff"}));

    m_log.clear();
    // The refusal scripted above is still in force, as clear keeps it; it does not matter here
    // because this step makes no offStep2SetOff call.
    EXPECT_TRUE(m_steps.offStep2CheckVoltages());
    EXPECT_EQ(m_log.deadlines(),
              (Lines{"main 2.0 offStep2CheckVoltages +10000", "main 3.0 offStep2CheckVoltages +10000"}));

    m_log.clear();
    m_log.answer("main 3.0 offStep3SetRfControlGateVoltageOff", false);
    EXPECT_FALSE(m_steps.offStep3());
    EXPECT_EQ(m_log.lines(), (Lines{"main 2.0 offStep3SetRfControlGateVoltageOff",
                                    "main 3.0 offStep3SetRfControlGateVoltageOff"}));
}

// The failure is put on 2.0, the first in order, to show that 3.0 still gets its gate voltage
// while the step as a whole answers false.
TEST_F(RfOperateAmpsTest, StepOneSetsTheGateVoltageOfEveryMainAmplifier)
{
    m_amps.addMain({2, 0});
    m_log.answer("main 2.0 onStep1SetRfControlGateVoltage", false);
    EXPECT_FALSE(m_steps.onStep1());
    EXPECT_EQ(m_log.lines(), (Lines{"main 2.0 onStep1SetRfControlGateVoltage",
                                    "main 3.0 onStep1SetRfControlGateVoltage"}));
}

} // namespace
} // namespace businesslogic::vtx::test
