// The new generation's bias-current calibration on the unit rig with the FG
// unit, on the test clock: the FG main amplifiers calibrated on the
// simulator (failed transistors from its transistor reports), the RF
// inhibit of the ACB lifted around them, the unit's entries and error
// state, a unit without main amplifiers; and the whole calibration in the
// device's order through the unit's RF operate object with the unit's
// states.

#include "unit/UnitBiasCurrentCal.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helper/Texts.h"
#include "kit/LogLines.h"
#include "kit/TestBusiness.h"
#include "BiasCurrCalPhases.h"
#include "RfOldRigFixture.h"
#include "kit/TestUnit.h"
#include "kxmbsim/Scenario.h"
#include "lgb/Entry.h"
#include "rig/RfNewOwner.h"
#include "rig/UnitRig.h"
#include "unit/UnitBiasCurrentCalFactory.h"
#include "unit/UnitRfOperate.h"
#include "unit/hw/AcbIn.h"
#include "unit/hw/AcbOut.h"
#include "unit/hw/UnitHw.h"
#include "unit/hw/amps/Amps.h"
#include "unit/limits/LimitsChecker.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::enums::TypeUnit;
using Texts = std::vector<std::string>;

/// The FG unit; with `secondMain` a second FG main amplifier at 2.0.
std::shared_ptr<kxmbsim::Scenario> fgUnit(bool secondMain)
{
    // A new copy for each call, so the board added below does not reach other rigs.
    auto scenario = std::make_shared<kxmbsim::Scenario>(rigScenario("unit-fg"));
    if (secondMain) {
        for (kxmbsim::BoardSpec const& board : scenario->boards) {
            // The FG main amplifier of the rig sits at 3.0. Its board specification is reused, so
            // the second amplifier differs in its slot alone.
            if (board.slot == kxmbsim::BoardSlot::amp(3, 0)) {
                kxmbsim::BoardSpec copy = board;
                copy.slot = kxmbsim::BoardSlot::amp(2, 0);
                scenario->boards.push_back(copy);
                // Needed for more than speed: push_back may move the boards, after which the
                // loop's iterator and the reference to the board are no longer valid. For the same
                // reason the copy is taken before the push.
                break;
            }
        }
    }
    return scenario;
}

/// The supply steps' stand-in: answers true, none reaches the hardware.
class QuietView : public IRfOperateBiasCurrentCal
{
public:
    bool onStep1(BusPotiValues const&) override { return true; }
    bool onStep2() override { return true; }
    bool offStep1() override { return true; }
    bool offStep2() override { return true; }
    bool offStep3() override { return true; }
};

class BiasCurrCalOnTheFgRig : public ::testing::Test
{
public:
    // The derived fixtures pass their own scenario here; without one the rig has the single FG
    // main amplifier at 3.0.
    explicit BiasCurrCalOnTheFgRig(std::shared_ptr<kxmbsim::Scenario> scenario = fgUnit(false))
        : rig(options(std::move(scenario)))
    {
    }

    void SetUp() override
    {
        rig.unit().InitType(TypeUnit::VTA930FG50);
        ASSERT_TRUE(rig.start());
        AcbIn& in = rig.acbIn();
        // The unit asks the started rig's ACB input for the interlock through a reference, which
        // holds as long as the rig does.
        rig.unit().setInterlockQuery([&in] { return in.InterlockOpen(); });
        // Gives the ACB input time to read its interlocks. The two assertions after it end the
        // set-up if they are still unread or open, since the tests need a unit that may operate.
        rig.sleep(100ms);
        ASSERT_TRUE(rig.acbIn().InterlocksInitialized());
        ASSERT_FALSE(rig.acbIn().InterlockOpen());
        // The callbacks are filled in after the calibration member was built with the empty
        // object. The tests therefore depend on the calibration using this member itself and not a
        // copy taken at construction.
        callbacks.rfInhibit = [this](bool inhibit) {
            // What had happened when the inhibit changed.
            inhibitCalls.push_back(createStr("rfInhibit(", inhibit, ") after ", logs.count("calibrate amp 3.0"),
                                             " calibrated, ", rig.logbook().size(), " entries, ",
                                             finishedLines(), " finished"));
            // Passed on to the ACB after the record is made, so the command also appears in the
            // rig's trace and a test can compare both.
            rig.acbOut().rfInhibit(inhibit);
        };
        callbacks.logbookWrite = [this](lgb::Entry const& entry) { writer.write(entry); };
        callbacks.errorState = [this] { rig.unit().setErrorState(); };
        // Start-up leaves commands and unit calls behind. Clearing them, and marking the logbook
        // instead of emptying it, leaves the tests with what the calibration did.
        rig.trace().clear();
        rig.unit().clearCalls();
        logbookMark = rig.logbook().size();
    }

    std::size_t finishedLines() const
    {
        // The two texts do not contain each other, so a finished line is counted once whichever
        // result it names.
        return logs.count("calibration finished with result ok") + logs.count("calibration finished with result not ok");
    }

    void failTransistor(unsigned bus, unsigned module, unsigned transistor)
    {
        // The qualification is needed: without it the name would find this member, which hides the
        // free function and takes no rig.
        test::failTransistor(rig, bus, module, transistor);
    }

    /// The unit's entries since the set-up.
    Texts entries() const
    {
        Texts texts;
        // One copy for the whole loop, so the size and the entries belong to the same moment.
        auto const logbook = rig.logbook();
        for (std::size_t i = logbookMark; i < logbook.size(); ++i) {
            texts.push_back(lgb::entryStr(logbook[i]));
        }
        return texts;
    }

    /// The ACB's RF-inhibit commands.
    Texts inhibitCommands()
    {
        Texts texts;
        for (auto const& call : rig.trace().calls()) {
            // Other calls in the trace are left out. A kept one reads "rfInhibit false -> true",
            // that is name, argument and result.
            if (call.name == "rfInhibit") {
                texts.push_back(call.name + " " + call.argument + " -> " + call.result);
            }
        }
        return texts;
    }

    Texts unitCalls() { return rig.unit().calls(); }

    LogLines logs;
    // The order of the members matters: writer and calibration take parts of the rig in their
    // initializers, so the rig must be constructed before them and is destroyed after them.
    UnitRig rig;
    LgbIfInterlock writer{rig.unit().lgbIfInterlockFunctions()};
    UnitBiasCurrCalCallbacks callbacks;
    Texts inhibitCalls;
    std::size_t logbookMark = 0;
    // Built on the quiet view, so what reaches the hardware in these tests comes from execute and
    // its callbacks and not from the supply steps.
    UnitBiasCurrentCal calibration{std::make_unique<QuietView>(), rig.amps(), callbacks};

private:
    // Static because it runs in the constructor's initializer list, before the fixture's members
    // exist.
    static UnitRigOptions options(std::shared_ptr<kxmbsim::Scenario> scenario)
    {
        UnitRigOptions options;
        options.scenario = std::move(scenario);
        return options;
    }
};

TEST_F(BiasCurrCalOnTheFgRig, FailedTransistorsGiveTheModulesSetItsEntriesOneE100AndTheErrorStateInsideTheInhibit)
{
    // Failed in the order 5, 2 but expected as 2, 5 in the log line and the entries: the result is
    // a set and is reported in ascending order.
    failTransistor(3, 0, 5);
    failTransistor(3, 0, 2);

    EXPECT_FALSE(calibration.execute());

    EXPECT_EQ(logs.count("handleErrors bias current cal error for amp 3.0 transistors: {2, 5}"), 1u)
        << logs.output();
    // One E77 for the module, one entry per transistor and a closing E100 make 1 + 2 + 1 = 4
    // entries, the number found when the inhibit is set again.
    EXPECT_EQ(entries(), (Texts{
                             R"(E77 unit=0 {"bus":3,"module":0})",
                             R"(E unit=0 "failed bias current cal for transistor 2 on mainAmpFG.3.0")",
                             R"(E unit=0 "failed bias current cal for transistor 5 on mainAmpFG.3.0")",
                             "E100 unit=0",
                         }));
    EXPECT_EQ(unitCalls(), Texts{"setErrorState()"});
    // The inhibit is lifted before anything is calibrated and set again last, after the entries
    // and the finished line.
    EXPECT_EQ(inhibitCalls, (Texts{"rfInhibit(false) after 0 calibrated, 0 entries, 0 finished",
                                   "rfInhibit(true) after 1 calibrated, 4 entries, 1 finished"}));
    EXPECT_EQ(inhibitCommands(), (Texts{"rfInhibit false -> true", "rfInhibit true -> true"}));
    // Execute leaves the state at biasCurrCal; it takes a later phase to move the unit on.
    EXPECT_EQ(calibration.operateState().value(), StateRfOperate::biasCurrCal);
    EXPECT_EQ(rig.workerFailures(), Texts{});
}

TEST_F(BiasCurrCalOnTheFgRig, ACalibrationWithoutFailedTransistorsAnswersTrueAndWritesNothing)
{
    EXPECT_TRUE(calibration.execute());

    EXPECT_EQ(logs.count("calibration finished with result ok"), 1u) << logs.output();
    EXPECT_EQ(entries(), Texts{});
    EXPECT_EQ(unitCalls(), Texts{});
    // The inhibit is lifted and set again also when nothing fails, as it depends on the FG module
    // being there and not on the result.
    EXPECT_EQ(inhibitCommands(), (Texts{"rfInhibit false -> true", "rfInhibit true -> true"}));
}

class BiasCurrCalOnTheFgRigWithTwoMainAmplifiers : public BiasCurrCalOnTheFgRig
{
public:
    BiasCurrCalOnTheFgRigWithTwoMainAmplifiers() : BiasCurrCalOnTheFgRig(fgUnit(true)) {}
};

TEST_F(BiasCurrCalOnTheFgRigWithTwoMainAmplifiers, TwoFailedModulesGiveTwoE77AndOneE100)
{
    // Makes sure that the added board really became a main amplifier; otherwise the expectations
    // on 2.0 would say nothing.
    ASSERT_EQ(rig.amps().getMains().size(), 2u);
    failTransistor(2, 0, 1);
    failTransistor(3, 0, 4);

    EXPECT_FALSE(calibration.execute());

    // Module 2.0 comes first although its board was added at the end of the scenario. Each module
    // has its own E77 and transistor entry, and the E100 follows once for the whole calibration: 2
    // + 2 + 1 = 5 entries.
    EXPECT_EQ(entries(), (Texts{
                             R"(E77 unit=0 {"bus":2,"module":0})",
                             R"(E unit=0 "failed bias current cal for transistor 1 on mainAmpFG.2.0")",
                             R"(E77 unit=0 {"bus":3,"module":0})",
                             R"(E unit=0 "failed bias current cal for transistor 4 on mainAmpFG.3.0")",
                             "E100 unit=0",
                         }));
    EXPECT_EQ(unitCalls(), Texts{"setErrorState()"});
    EXPECT_EQ(inhibitCommands(), (Texts{"rfInhibit false -> true", "rfInhibit true -> true"}));
}

class BiasCurrCalOnTheFgRigWithoutMainAmplifier : public BiasCurrCalOnTheFgRig
{
public:
    BiasCurrCalOnTheFgRigWithoutMainAmplifier() : BiasCurrCalOnTheFgRig(unitWithoutAmplifier("unit-fg", 3, 0)) {}
};

TEST_F(BiasCurrCalOnTheFgRigWithoutMainAmplifier, TheCalibrationAnswersTrueWithoutGuardOrEntry)
{
    ASSERT_EQ(rig.amps().getMains().size(), 0u);

    // No main amplifier counts as success. With no FG module there is nothing to lift the inhibit
    // for, so neither the callback nor the ACB is reached.
    EXPECT_TRUE(calibration.execute());

    EXPECT_EQ(logs.count("calibration finished with result ok"), 1u) << logs.output();
    EXPECT_EQ(entries(), Texts{});
    EXPECT_EQ(inhibitCalls, Texts{});
    EXPECT_EQ(inhibitCommands(), Texts{});
}

/// The calibration as the unit builds it: over the calibration view of the
/// unit's RF operate object (the real sequence on the rig's modules), the
/// unit following the emitted state.
class BiasCurrCalThroughTheUnitsRfOperate : public BiasCurrCalOnTheFgRig
{
public:
    void SetUp() override
    {
        // The relays follow the supplies off, so that the last off step shows.
        rig.business().settings().psOnInStandbyValue = false;
        BiasCurrCalOnTheFgRig::SetUp();
        // A fatal assertion in the base set-up returns from that function alone. Without this
        // check the code below would go on with a rig that has not started.
        if (HasFatalFailure()) {
            return;
        }
        checker = std::make_unique<LimitsChecker>(rig.unitHw());
        rig.unit().setLimitsChecker(*checker);
        rfOperate = std::make_unique<UnitRfOperate>(rig.unit(), rig.business().settings());
        rig.unit().setRfOperate(*rfOperate);
        // The tests of this fixture use this object. The calibration inherited from the base stays
        // on the quiet view and is not run here.
        unitsCalibration = UnitBiasCurrentCalFactory().create(*rfOperate, rig.amps(), callbacks);
        // As the unit follows its calibration's state.
        unitsCalibration->operateState().connect(
            [this](StateRfOperate const& state) { rig.unit().RfOperateState(state); });
        // Building the RF operate object and connecting it may cause commands, entries and unit
        // calls. They get time to finish, and then all marks are taken anew so that the tests
        // begin with nothing pending.
        rig.sleep(100ms);
        mark = engineMark(rig);
        logbookMark = rig.logbook().size();
        rig.unit().clearCalls();
        logs.clear();
    }

    Texts stateCalls() { return unitStateCalls(rig.unit()); }

    Texts commands()
    {
        // Returns the commands since the last call and moves the mark on, so no command is
        // reported twice. A call whose result is dropped serves to skip what was sent so far.
        Texts sent = engineCommands(rig, mark);
        mark = engineMark(rig);
        return sent;
    }

    // Destroyed from the bottom up: the calibration goes before the RF operate object it was
    // created from, and that one before the checker.
    std::unique_ptr<LimitsChecker> checker;
    std::unique_ptr<UnitRfOperate> rfOperate;
    std::unique_ptr<IUnitBiasCurrentCal> unitsCalibration;
    std::size_t mark = 0;
};

TEST_F(BiasCurrCalThroughTheUnitsRfOperate, TheUnitGoesThroughItsStatesAndFailedTransistorsFailOnlyExecute)
{
    failTransistor(3, 0, 2);
    failTransistor(3, 0, 5);

    auto expected = allPassed();
    // Index 2 is execute, after the two prepare phases. The finish phases stay at passed: failed
    // transistors must not keep the unit from being switched off.
    expected[2].result = false;
    EXPECT_EQ(deviceOrder(*unitsCalibration, fgUnitSettings().pabPotis), expected) << logs.output();

    // The error state is set between biasCurrCal and offInProgress, inside execute, and the off
    // steps still take the unit to off.
    EXPECT_EQ(stateCalls(), (Texts{"RfOperateState(onInProgress)", "ResetError()", "RfOperateState(biasCurrCal)",
                                   "setErrorState()", "RfOperateState(offInProgress)", "RfOperateState(off)"}));
    EXPECT_EQ(logs.count("handleErrors bias current cal error for amp 3.0 transistors: {2, 5}"), 1u);
    EXPECT_EQ(entries(), (Texts{
                             R"(E77 unit=0 {"bus":3,"module":0})",
                             R"(E unit=0 "failed bias current cal for transistor 2 on mainAmpFG.3.0")",
                             R"(E unit=0 "failed bias current cal for transistor 5 on mainAmpFG.3.0")",
                             "E100 unit=0",
                         }));
    EXPECT_EQ(inhibitCalls, (Texts{"rfInhibit(false) after 0 calibrated, 0 entries, 0 finished",
                                   "rfInhibit(true) after 1 calibrated, 4 entries, 1 finished"}));
    Texts const sent = commands();
    // Each must appear exactly once, which shows that the off steps reached the modules after the
    // failed execute and did not run twice.
    for (auto const& command : {"pab 0: relay=0", "acb: gpio 8=1"}) {
        EXPECT_EQ(std::count(sent.begin(), sent.end(), command), 1) << command;
    }
    EXPECT_EQ(rig.unit().RfOperateState(), StateRfOperate::off);
}

TEST_F(BiasCurrCalThroughTheUnitsRfOperate, FinishPowerSuppliesRunsOffStepThreeWhenOffStepTwoFails)
{
    // Assertions, because the off step under test needs the four phases before it to have passed.
    // After an earlier failure a false answer would prove nothing.
    ASSERT_TRUE(unitsCalibration->preparePowerSupplies(fgUnitSettings().pabPotis));
    ASSERT_TRUE(unitsCalibration->prepareMainAmps());
    ASSERT_TRUE(unitsCalibration->execute());
    ASSERT_TRUE(unitsCalibration->finishMainAmps());
    // Drops the commands of the first four phases, so the relay command counted below can come
    // only from finishPowerSupplies.
    commands();
    rig.unit().clearCalls();
    // Armed after the other phases have passed, so that none of their accesses uses up the
    // refusal.
    refuseNextAccess(rig, kxmbsim::BoardSlot::amp(3, 0));

    EXPECT_FALSE(unitsCalibration->finishPowerSupplies());

    Texts const sent = commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "pab 0: relay=0"), 1) << "step 3 ran";
    // The failed step sets the error, and the step after it still brings the unit's state to off.
    EXPECT_EQ(stateCalls(), (Texts{"SetError()", "RfOperateState(off)"}));
}

} // namespace
} // namespace businesslogic::vtx::test
