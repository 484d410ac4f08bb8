// The system and unit settings: start values and texts, the setters with
// their lines, the guarded interlock-mode change, the supervision switches
// with their service entries, and the power commands with their wait for
// RF off.

#include "SystemUnitSettings.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SysAccess.h"
#include "businesslogic/vtx/StringUtils.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kit/TestSystem.h"
#include "unit/hw/PabOld.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::AutomaticRfOn;
using tarvel::vop::vtx::enums::InterlockMode;
using tarvel::vop::vtx::enums::StateRfOperate;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

/// Settings over a started system (or a unit without system master), the
/// unit on, PABs 0 and 1 present; the PAB relays, the controller's actions
/// and the ACB outputs record into one list.
struct Settings
{
    // With true the RF state is initialised to off; with false the system master is removed, and
    // the settings then call themselves unitSettings instead of systemUnit. The relay, power-off
    // and reboot functions write into the list of the ACB outputs, so a case can check the order
    // across all of them.
    explicit Settings(bool systemMaster = true)
    {
        if (systemMaster) {
            system.master().InitRfOn(false);
        } else {
            system.device.business.GetSystemMaster().reset();
        }
        auto& out = system.acbOutFunctions;
        for (unsigned pab : {0u, 1u}) {
            // pab is captured by value because the loop variable is gone when the relay is called;
            // out refers to a member of system and stays valid.
            system.device.parts0.hwOld.pabs_.createPab({pab, 0})->SetFuncRelayOn([&out, pab](bool on) {
                out.record(createStr("pab", pab, ".RelayOn(", on, ")"));
                return true;
            });
        }
        auto& access = system.device.business.GetSysAccess();
        access.SetFuncPoweroff([&out] { out.record("poweroff"); });
        access.SetFuncReboot([&out] { out.record("reboot"); });
        system.device.unit0.signalsToSet().on = true;
        system.clearRecords();
    }

    std::vector<std::string> records() { return system.acbOutFunctions.calls(); }

    TestSystem system;
    // Declared after system because it is built from system.device.business. That happens before
    // the constructor's body runs, so with false the system master is removed only after the
    // settings exist.
    SystemUnitSettings settings{system.device.business};
};

TEST(SystemUnitSettings, ANewObjectHasTheStartValuesAndTexts)
{
    Settings test(false);
    auto& settings = test.settings;
    EXPECT_EQ(settings.IdStr(), "unitSettings");
    EXPECT_EQ(settings.AutomaticRfOn().value(), AutomaticRfOn::last);
    EXPECT_EQ(settings.GetModeInterlock1().value(), InterlockMode::interactive);
    EXPECT_EQ(settings.GetModeInterlock2().value(), InterlockMode::automatic);
    EXPECT_EQ(settings.ModeInterlock1Str(), "(interactive)");
    EXPECT_EQ(settings.ModeInterlock2Str(), "(automatic)");
    EXPECT_EQ(settings.FanCtrlModeStr(), "false(Mode 2)");
    EXPECT_EQ(SystemUnitSettings::FanCtrlModeStr(true), "true(Mode 1)");
    // A value without a name gives empty brackets rather than an exception.
    EXPECT_EQ(SystemUnitSettings::InterlockModeStr(static_cast<InterlockMode>(5)), "()");
    EXPECT_FALSE(settings.GetFanCtrlMode1());
    EXPECT_TRUE(settings.GetFanCtrlAndChkActive());
    EXPECT_TRUE(settings.RfOnOffStopInCaseOfError());
    EXPECT_TRUE(settings.TempAndCurrentChkActive());
    EXPECT_TRUE(settings.psOnInStandby());
    // Compares addresses: the settings hand out the business's own unit, not a copy.
    EXPECT_EQ(&settings.GetUnit(), &test.system.device.unit0);

    Settings leading;
    EXPECT_EQ(leading.settings.IdStr(), "systemUnit");
}

TEST(SystemUnitSettings, EachSetterStoresAndLogsItsLine)
{
    Settings test;
    auto& settings = test.settings;
    // One setter call per row. line is the first info line the call must write; stored reads the
    // value back, or just answers true where the row checks the line alone.
    struct Row
    {
        std::function<void()> set;
        std::string line;
        std::function<bool()> stored;
    };
    std::vector<Row> const rows{
        {[&] { settings.SetAutomaticRfOn(AutomaticRfOn::on); }, "SetAutomaticRfOn systemUnit \"on\"",
         [&] { return settings.AutomaticRfOn().value() == AutomaticRfOn::on; }},
        {[&] { settings.SetAutomaticRfOn(static_cast<AutomaticRfOn>(7)); }, "SetAutomaticRfOn systemUnit \"\"",
         [] { return true; }},
        {[&] { settings.AutomaticStandby(true); }, "AutomaticStandby systemUnit true", [] { return true; }},
        {[&] { settings.FanCtrlAndChkActive(false); }, "FanCtrlAndChkActive systemUnit false",
         [&] { return !settings.GetFanCtrlAndChkActive(); }},
        {[&] { settings.FanCtrlMode1(true); }, "FanCtrlMode1 systemUnit true(Mode 1)",
         [&] { return settings.GetFanCtrlMode1() && settings.FanCtrlModeStr() == "true(Mode 1)"; }},
        {[&] { settings.InpSigChkActive(true); }, "InpSigChkActive systemUnit true", [] { return true; }},
        {[&] { settings.PowerLossLimitActive(false); }, "PowerLossLimitActive systemUnit false", [] { return true; }},
        {[&] { settings.SelfTestAtStart(true); }, "SelfTestAtStart systemUnit true", [] { return true; }},
        {[&] { settings.ModeInterlock1(InterlockMode::automatic); }, "ModeInterlock1 changed to (automatic)",
         [&] { return settings.ModeInterlock1Str() == "(automatic)"; }},
    };
    // The rows run in order on one object. The last row leaves interlock 1 automatic, which the
    // check of an unchanged mode below relies on.
    for (auto const& row : rows) {
        SCOPED_TRACE(row.line);
        LogLines logs;
        row.set();
        ASSERT_FALSE(logs.texts("info").empty());
        // Only the first info line is compared, so a setter may write more after it.
        EXPECT_EQ(logs.texts("info").front(), row.line);
        EXPECT_TRUE(row.stored());
    }
    // Of these setters AutomaticStandby is the one that reaches the recorded outputs.
    EXPECT_THAT(test.records(), ElementsAre("AutomaticStandby(true)"));

    LogLines logs;
    settings.psOnInStandby(false);
    settings.ModeInterlock1(InterlockMode::automatic);
    EXPECT_FALSE(settings.psOnInStandby());
    EXPECT_THAT(logs.texts("info"), IsEmpty()) << "no line for the supplies and an unchanged mode";
}

TEST(SystemUnitSettings, ValuesSignalEveryAssignment)
{
    Settings test;
    auto& settings = test.settings;
    std::vector<AutomaticRfOn> automatic;
    std::vector<InterlockMode> modes;
    settings.AutomaticRfOn().connect([&](AutomaticRfOn mode) { automatic.push_back(mode); });
    settings.GetModeInterlock2().connect([&](InterlockMode mode) { modes.push_back(mode); });
    // last is already the start value. Assigning it signals even so, so a listener must cope with
    // a repeated value.
    settings.SetAutomaticRfOn(AutomaticRfOn::last);
    EXPECT_THAT(automatic, ElementsAre(AutomaticRfOn::last)) << "the current value still signals";

    test.system.device.unit0.setInterlockOpen(true);
    LogLines logs;
    // The refused change keeps automatic and signals that old mode again, so a listener that
    // already shows the new mode can correct itself.
    settings.SetModeInterlock2(InterlockMode::interactive);
    EXPECT_EQ(settings.GetModeInterlock2().value(), InterlockMode::automatic);
    EXPECT_THAT(modes, ElementsAre(InterlockMode::automatic)) << "refused: the old mode signalled again";
    EXPECT_THAT(logs.texts("error"),
                ElementsAre("SetModeInterlock2 to (interactive) failed, not both closed: interlock1 closed, "
                            "interlock2 closed"));

    test.system.device.unit0.setInterlockOpen(false);
    settings.SetModeInterlock2(InterlockMode::interactive);
    EXPECT_EQ(settings.GetModeInterlock2().value(), InterlockMode::interactive);
    settings.SetModeInterlock1(InterlockMode::automatic);
    EXPECT_EQ(settings.GetModeInterlock1().value(), InterlockMode::automatic);
}

// Without a system master a switch writes its log line but no service entry; with one, switching
// off is entered as a warning and switching on as information.
TEST(SystemUnitSettings, SupervisionSwitchesAreEnteredOnTheLeadingUnitOnly)
{
    {
        Settings test(false);
        LogLines logs;
        test.settings.TempAndCurrentChkActive(true);
        EXPECT_THAT(logs.texts("info"), IsEmpty()) << "unchanged: nothing";
        test.settings.TempAndCurrentChkActive(false);
        EXPECT_THAT(logs.texts("info"), ElementsAre("TempAndCurrentChkActive false"));
        EXPECT_FALSE(test.settings.TempAndCurrentChkActive());
        // Switching the check on is what tells the limits; the switching off before it does not
        // count, hence 1 after off and on.
        test.settings.TempAndCurrentChkActive(true);
        EXPECT_EQ(test.system.limitsOld.changedToCheckActive, 1u) << "also without system master";
        EXPECT_EQ(test.system.service.count(), 0u);
    }
    Settings test;
    test.settings.TempAndCurrentChkActive(false);
    test.settings.TempAndCurrentChkActive(true);
    test.settings.RfOnOffStopInCaseOfError(false);
    test.settings.RfOnOffStopInCaseOfError(true);
    EXPECT_THAT(test.system.service.texts(),
                ElementsAre("W \"TempAndCurrentChkActive is deactivated\"", "I \"TempAndCurrentChkActive is activated\"",
                            "W \"RfOnOffStopInCaseOfError is deactivated\"",
                            "I \"RfOnOffStopInCaseOfError is activated\""));
    // Still 1 after two pairs of off and on: the RfOnOffStopInCaseOfError pair does not touch the
    // limits.
    EXPECT_EQ(test.system.limitsOld.changedToCheckActive, 1u);
    EXPECT_TRUE(test.settings.RfOnOffStopInCaseOfError());
}

// TurnOff works in a fixed order: RF off, the relays off from PAB 1 down to PAB 0, Shutdown(8000),
// and the power-off last. The shared record list is what makes a swapped step visible here.
TEST(SystemUnitSettings, TurnOffSwitchesRfAndTheRelaysOffThenShutsDownAndPowersOff)
{
    Settings test;
    // RF has to be on first, so that the change to off and its entry I230 come from TurnOff
    // itself.
    test.system.master().SetRfOn(true);
    ASSERT_EQ(test.system.master().GetStateRfOperate(), StateRfOperate::on);
    test.system.clearRecords();
    test.settings.TurnOff();
    EXPECT_THAT(test.system.device.unit0.calls(), Contains("Off()"));
    EXPECT_EQ(test.system.master().GetStateRfOperate(), StateRfOperate::off);
    EXPECT_THAT(test.system.customer.texts(), ElementsAre("I230"));
    EXPECT_THAT(test.records(),
                ElementsAre("pab1.RelayOn(false)", "pab0.RelayOn(false)", "Shutdown(8000)", "poweroff"));
    EXPECT_EQ(test.system.acbIn.resetRfOnForInterlock, 1u) << "a pending restart is dropped";

    test.system.clearRecords();
    LogLines logs;
    // The mark of the first SetOff is still set after it has finished, so a repeated TurnOff ends
    // at once and switches nothing a second time.
    test.settings.TurnOff();
    EXPECT_THAT(logs.texts("info"), Contains("SetOff is already in progress"));
    EXPECT_THAT(test.records(), IsEmpty());
}

TEST(SystemUnitSettings, TurnOffWithAutomaticStandbyDoesNothing)
{
    Settings test;
    test.settings.AutomaticStandby(true);
    // AutomaticStandby(true) is itself recorded as an output, so the list must be cleared before
    // it can be checked as empty.
    test.system.clearRecords();
    LogLines logs;
    test.settings.TurnOff();
    EXPECT_THAT(logs.texts("info"), ElementsAre("TurnOff systemUnit automaticStandby activated -> nothing to do"));
    EXPECT_THAT(test.records(), IsEmpty());
    EXPECT_THAT(test.system.device.unit0.calls(), IsEmpty());
}

// Restart shares the relay steps with TurnOff but has no Shutdown step and ends in reboot. The
// records are the same with and without a system master; the name in the log line differs.
TEST(SystemUnitSettings, RestartRebootsAfterRfOff)
{
    for (bool systemMaster : {true, false}) {
        SCOPED_TRACE(systemMaster);
        Settings test(systemMaster);
        LogLines logs;
        test.settings.Restart();
        EXPECT_THAT(logs.texts("info"), Contains(systemMaster ? "Restart systemUnit" : "Restart unitSettings"));
        EXPECT_THAT(test.records(), ElementsAre("pab1.RelayOn(false)", "pab0.RelayOn(false)", "reboot"));
    }
}

// Opening the interlock contact while RF is on switches RF off and leaves a restart pending, to be
// carried out when the contact closes. TurnOff resets it, so the contact closing at the end finds
// nothing pending and RF stays off.
TEST(SystemUnitSettings, ATurnOffDropsTheRestartThatAnAutomaticInterlockLeftPending)
{
    Settings test;
    auto& acbIn = test.system.acbIn;
    acbIn.SlotInterlockGr0Cntr(true);
    acbIn.SlotInterlockGr1Cntr(true);
    test.system.master().SetRfOn(true);
    test.system.device.unit0.setInterlockOpen(true);
    acbIn.SlotInterlockGr1Cntr(false);
    ASSERT_EQ(test.system.master().GetStateRfOperate(), StateRfOperate::off);
    test.system.clearRecords();
    LogLines logs;
    test.settings.TurnOff();
    EXPECT_EQ(acbIn.resetRfOnForInterlock, 1u);
    EXPECT_THAT(logs.texts("info"), Contains("ResetRfOnForInterlock rfOn no more pending"));
    test.system.device.unit0.setInterlockOpen(false);
    acbIn.SlotInterlockGr1Cntr(true);
    EXPECT_EQ(test.system.master().GetStateRfOperate(), StateRfOperate::off) << "turned off stays off";
}

TEST(SystemUnitSettings, TheWaitForRfOffEndsAfterSixtySecondsAndTheRestartGoesOn)
{
    for (bool systemMaster : {true, false}) {
        SCOPED_TRACE(systemMaster);
        Settings test(systemMaster);
        // The unit's signal is fixed at on, so SetOff never sees RF off and has to run into its
        // limit of 60000ms.
        test.system.device.unit0.signalsToSet().rfOperate = StateRfOperate::on;
        ManualTime time;
        time.openMinuteGates();
        // The wait is measured on the stepped clock, so the minute needs no real waiting. It may
        // overshoot the limit by less than a second.
        auto const before = time.now();
        LogLines logs;
        test.settings.Restart();
        EXPECT_GE(time.now() - before, 60s);
        EXPECT_LT(time.now() - before, 61s);
        EXPECT_THAT(logs.texts("error"), ElementsAre("SetOff rfOff not reached within 60000ms"));
        EXPECT_EQ(logs.count("(1min) SetOff waiting for rfOff"), 1u);
        // A missing RF off is reported but does not stop the sequence: relays and reboot still
        // follow.
        EXPECT_THAT(test.records(), ElementsAre("pab1.RelayOn(false)", "pab0.RelayOn(false)", "reboot"));
        // The service entry needs the system master; without one the error stays in the log.
        if (systemMaster) {
            EXPECT_THAT(test.system.service.texts(), ElementsAre("E \"SetOff rfOff not reached within 60000ms\""));
        }
    }
}

} // namespace
} // namespace businesslogic::vtx::test
