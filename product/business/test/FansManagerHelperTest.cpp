// The fans manager's helper over the FG unit on the rig, on the test clock:
// the speed as the fan potentiometer the ACB outputs write, the fans'
// state from the plant's tachometers, the time since the last fan
// switching, when the power supply is switched, and the installed
// functions with the answers for missing ones.

#include "unit/fans/FansManagerHelper.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FgFansRigFixture.h"
#include "kit/TestBusiness.h"
#include "kit/TestSettings.h"
#include "kit/TestUnit.h"
#include "unit/hw/AcbIn.h"
#include "unit/hw/AcbOut.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::StateRfOperate;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The potentiometer runs against the speed: 1023 is 0 % and 0 is 100 %. The expected values below
// come from (100 - percent) / 100 * 1023 with the fraction cut off.
constexpr unsigned int kOff = 1023;

/// The helper with a power-supply switch that records its argument and
/// answers `switchAnswer`; no other function installed.
class FansManagerHelperOnTheRig : public FgFansOnTheRig
{
public:
    // Declared before the helper, so the vector exists before the helper's function can append to
    // it and is destroyed after the helper.
    std::vector<bool> switches;
    bool switchAnswer = true;
    // The six empty arguments are, in order, the functions for modules used, one fan defect, all
    // defect, none defect, the averaged speed and the highest temperature. Calling one of those
    // queries here would log an error and give its default, so these tests keep to the queries
    // answered from the unit, the boards and the settings.
    FansManagerHelper helper{rig.unit(),
                             rig.acbIn(),
                             rig.acbOut(),
                             rig.business().settings(),
                             {},
                             {},
                             {},
                             {},
                             {},
                             {},
                             [this](bool on) {
                                 switches.push_back(on);
                                 return switchAnswer;
                             }};
};

// 80 % leaves 20 % of 1023, which is 204.6 and becomes 204; 0.01 % leaves 1022.9 and becomes 1022.
// Rounding to the nearest would give 205 and 1023, and the last row would then look like stopped
// fans.
TEST_F(FansManagerHelperOnTheRig, TheSpeedBecomesTheTruncatedPotentiometerValueWrittenOnlyWhenItChanges)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const infinity = std::numeric_limits<double>::infinity();
    // With RF on the power supply is not switched, so the false returned by each call below says
    // nothing about whether the speed was written.
    rfState(StateRfOperate::on);
    struct Case
    {
        double percent;
        unsigned int poti;
        // Holds only for this order of rows, since a write is expected when the value differs from
        // the one the row before left. The second 80 % row expects none, and 110 % expects none
        // because the potentiometer is already at 0.
        bool written;
    };
    // A finite speed outside the range is limited to it: -5 % counts as 0 % and 110 % as 100 %. A
    // value that is not finite gives full speed whatever its sign, so even -infinity ends at 0 and
    // not at 1023.
    for (Case const& c : std::vector<Case>{
             {100.0, 0, true},
             {80.0, 204, true},
             {80.0, 204, false},
             {40.0, 613, true},
             {50.0, 511, true},
             {99.99, 0, true},
             {0.0, kOff, true},
             {-5.0, kOff, false},
             {nan, 0, true},
             {infinity, 0, false},
             {-infinity, 0, false},
             {110.0, 0, false},
             {0.01, 1022, true},
         }) {
        SCOPED_TRACE(c.percent);
        // Potentiometer writes and FanOnOff calls are added up, so a row counts as written if
        // either output was touched, and a row expected to be silent must touch neither. Taking
        // the difference leaves out the writes of earlier rows.
        std::size_t const before = potiWrites().size() + rig.trace().calls("FanOnOff").size();
        EXPECT_FALSE(helper.FanSpeedSet(c.percent, "label")) << "RF on: no switching";
        EXPECT_EQ(rig.acbOut().PotiFan(), c.poti);
        std::size_t const after = potiWrites().size() + rig.trace().calls("FanOnOff").size();
        EXPECT_EQ(after > before, c.written);
    }
    EXPECT_THAT(switches, IsEmpty());
    // The trace holds the value as text; this is the write of the last row, 0.01 %.
    EXPECT_EQ(potiWrites().back(), "1022");
}

TEST_F(FansManagerHelperOnTheRig, ThePotentiometerLinesGiveTheNewAndTheOldValue)
{
    rfState(StateRfOperate::on);
    helper.FanSpeedSet(80.0, "label");
    // The same number is given in hexadecimal and decimal: 204 is 12 * 16 + 12, hence 0xcc.
    EXPECT_EQ(logs.count("FansManagerHelper FanSpeedSet potiValueNew = 0xcc (204)"), 1u) << logs.output();
    // The old value is 1023 because no speed has been set yet and the fans start switched off.
    EXPECT_EQ(logs.count("FansManagerHelper FanSpeedSet potiValueOld = 0x3ff (1023)"), 1u);
}

TEST_F(FansManagerHelperOnTheRig, ThePowerSupplyIsSwitchedInEveryCallOnlyWhileRfIsOffAndTheSuppliesDoNotStayOn)
{
    struct Case
    {
        char const* name;
        StateRfOperate state;
        bool psOnInStandby;
        bool switchAnswer;
        // One entry per call that reached the switch function, false for 0 % and true for a speed
        // above it. A successful switch is repeated, so 0 %, 0 %, 50 % give false, false, true.
        // After a refusal the same state is not tried again, which drops the second false and
        // leaves false, true.
        std::vector<bool> switches; // for 0 %, 0 %, 50 %
        // What FanSpeedSet returns: true only if the supply was switched in this call and the
        // switch function agreed. A call that does not switch returns false just like a refused
        // one.
        bool result;
    };
    for (Case const& c : std::vector<Case>{
             {"RF off", StateRfOperate::off, false, true, {false, false, true}, true},
             {"RF off, the supplies stay on in standby", StateRfOperate::off, true, true, {}, false},
             {"RF on", StateRfOperate::on, false, true, {}, false},
             {"RF switching on", StateRfOperate::onInProgress, false, true, {}, false},
             {"RF switching off", StateRfOperate::offInProgress, false, true, {}, false},
             {"calibration", StateRfOperate::biasCurrCal, false, true, {}, false},
             {"self test", StateRfOperate::selfTest, false, true, {}, false},
             {"RF off, refused: again only for the other state", StateRfOperate::off, false, false, {false, true},
              false},
         }) {
        SCOPED_TRACE(c.name);
        rfState(c.state);
        // The helper was built before this loop and still follows the new value, because it reads
        // the settings when it is called and not once at construction.
        rig.business().settings().psOnInStandbyValue = c.psOnInStandby;
        switchAnswer = c.switchAnswer;
        // Drops what the previous row recorded, so the comparison below sees this row's three
        // calls alone.
        switches.clear();
        EXPECT_EQ(helper.FanSpeedSet(0.0, "label"), c.result);
        EXPECT_EQ(helper.FanSpeedSet(0.0, "label"), c.result);
        EXPECT_EQ(helper.FanSpeedSet(50.0, "label"), c.result);
        EXPECT_EQ(switches, c.switches);
        // 50 % is 511.5, cut to 511. It is expected in the refused row too: the answer of the
        // power supply does not hold back the speed.
        EXPECT_EQ(rig.acbOut().PotiFan(), 511u) << "the speed is written all the same";
        // Out of the episode for the next row.
        rfState(StateRfOperate::on);
        helper.FanSpeedSet(0.0, "label");
    }
}

// The tachometer of a fan that is not fitted is ignored both ways: with only fan 0 fitted, a still
// fan 1 does not spoil the answer and a turning fan 1 does not save it. With no fan fitted the
// answer is false, although "every fitted fan turns" would hold for an empty set.
TEST_F(FansManagerHelperOnTheRig, FansAreRunningWhenEveryFittedFanTurnsAndOneIsFitted)
{
    struct Case
    {
        bool fitted0;
        bool fitted1;
        bool tacho0;
        bool tacho1;
        bool running;
    };
    for (Case const& c : std::vector<Case>{
             {true, true, true, true, true},
             {true, true, true, false, false},
             {true, true, false, true, false},
             {true, false, true, false, true},
             {true, false, false, true, false},
             {false, true, false, true, true},
             {false, true, true, false, false},
             {false, false, true, true, false},
         }) {
        SCOPED_TRACE(::testing::Message() << "fitted " << c.fitted0 << c.fitted1 << ", tachos " << c.tacho0
                                          << c.tacho1);
        rig.unit().setHasFans(c.fitted0, c.fitted1);
        // Ends the holds of the previous row before the two levels of this one are set.
        releaseTachos();
        holdTacho(0, c.tacho0);
        holdTacho(1, c.tacho1);
        EXPECT_EQ(helper.FansAreRunning(), c.running);
        // A single fan's answer is its bare tachometer, fitted or not. In the row with only fan 1
        // fitted and tacho 0 turning, FanIsRunning(0) is true while IsFanAvailable(0) is false, so
        // a caller has to ask both.
        EXPECT_EQ(helper.FanIsRunning(0), c.tacho0);
        EXPECT_EQ(helper.FanIsRunning(1), c.tacho1);
        EXPECT_EQ(helper.IsFanAvailable(0), c.fitted0);
        EXPECT_EQ(helper.IsFanAvailable(1), c.fitted1);
    }
}

TEST_F(FansManagerHelperOnTheRig, ThePlantsTachometersFollowTheFanSupplyAndPotentiometer)
{
    EXPECT_FALSE(helper.FansAreRunning()) << "fans off at start";
    rfState(StateRfOperate::on);
    helper.FanSpeedSet(80.0, "label");
    // No time has passed since the speed was set, so this answer comes from the outputs just
    // written and not from the tachometers, which still need the spin-up.
    EXPECT_FALSE(helper.FansAreOff());
    // Moves the test clock on, which gives the plant's fans time to reach the speed at which their
    // tachometers report turning.
    rig.sleep(400ms);
    EXPECT_TRUE(helper.FansAreRunning()) << "after the spin-up";
    EXPECT_FALSE(helper.FansAreMax());
    helper.FanSpeedSet(100.0, "label");
    // Again without a sleep: full speed is judged by the commanded value, potentiometer 0.
    EXPECT_TRUE(helper.FansAreMax());
    helper.FanSpeedSet(0.0, "label");
    // The tachometers need a moment to report the stop, so FansAreRunning is asked only after this
    // sleep.
    rig.sleep(60ms);
    EXPECT_TRUE(helper.FansAreOff());
    EXPECT_FALSE(helper.FansAreRunning());
}

TEST_F(FansManagerHelperOnTheRig, AFanNumberOtherThan0Or1IsAnErrorLineAndFalse)
{
    EXPECT_FALSE(helper.FanIsRunning(2));
    EXPECT_FALSE(helper.IsFanAvailable(7));
    // The whole list of error lines is compared, so each wrong number must give exactly one line.
    // It names the query and the number passed, and the query answers false.
    EXPECT_THAT(logs.texts("error"), ElementsAre("FansManagerHelper FanIsRunning parameter fanNo (2) is out of range (0...1)",
                                                 "FansManagerHelper IsFanAvailable parameter fanNo (7) is out of range (0...1)"));
}

TEST_F(FansManagerHelperOnTheRig, TheTimeSinceTheLastFanSwitchingCountsWholeMilliseconds)
{
    rfState(StateRfOperate::on);
    helper.FanSpeedSet(80.0, "label");
    // The comparison is strict: 0 ms elapsed is not longer than 0 ms.
    EXPECT_FALSE(helper.IsTimeSinceLastRfOnOffLongerThan(0)) << "switched just now";
    rig.sleep(9000ms);
    // A change of speed is no switching.
    helper.FanSpeedSet(100.0, "label");
    // Exactly 9000 ms is not longer than 9000 ms. It also shows that the change from 80 % to 100 %
    // did not restart the time; the elapsed time would otherwise begin again at 0 and the 9001
    // below could not be reached.
    EXPECT_FALSE(helper.IsTimeSinceLastRfOnOffLongerThan(9000));
    time.advance(999us);
    EXPECT_FALSE(helper.IsTimeSinceLastRfOnOffLongerThan(9000)) << "9000.999 ms are 9000";
    // The queries above logged their elapsed times too; clearing leaves only the line of the next
    // call to be counted.
    logs.clear();
    // 9000 ms + 999 us + 1 us make 9001 whole milliseconds, the first count above 9000.
    time.advance(1us);
    EXPECT_TRUE(helper.IsTimeSinceLastRfOnOffLongerThan(9000));
    EXPECT_EQ(logs.count("FansManagerHelper IsTimeSinceLastRfOnOffLongerThan elapsedMillisecond = 9001"), 1u)
        << logs.output();
    EXPECT_TRUE(helper.IsTimeSinceLastRfOnOffLongerThan(0));
}

TEST_F(FansManagerHelperOnTheRig, TheDirectQueriesAnswerFromTheUnitAndTheSettings)
{
    struct Case
    {
        StateRfOperate state;
        bool calibration;
        bool selfTest;
        bool on;
        bool onInProgress;
        bool offInProgress;
    };
    for (Case const& c : std::vector<Case>{
             {StateRfOperate::off, false, false, false, false, false},
             {StateRfOperate::onInProgress, false, false, false, true, false},
             {StateRfOperate::biasCurrCal, true, false, false, false, false},
             {StateRfOperate::selfTest, false, true, false, false, false},
             {StateRfOperate::on, false, false, true, false, false},
             {StateRfOperate::offInProgress, false, false, false, false, true},
         }) {
        // Shows the state as a number in a failure message, since the rows have no name.
        SCOPED_TRACE(static_cast<int>(c.state));
        rfState(c.state);
        EXPECT_EQ(helper.BiasCurrentCalibrationIsRunning(), c.calibration);
        EXPECT_EQ(helper.SystemSelfTestIsRunning(), c.selfTest);
        EXPECT_EQ(helper.RfOperateIsOn(), c.on);
        EXPECT_EQ(helper.RfOperateIsOnInProgress(), c.onInProgress);
        EXPECT_EQ(helper.RfOperateIsOffInProgress(), c.offInProgress);
    }
    TestSettings& settings = rig.business().settings();
    // From here on the settings and the unit are changed under a helper that already exists, and
    // each second answer must differ from the first. An answer stored at construction would fail.
    EXPECT_FALSE(helper.FanControlAndCheckDeactivated());
    // The sense is turned round: the setting says active, the query says deactivated.
    settings.fanCtrlAndChkActive = false;
    EXPECT_TRUE(helper.FanControlAndCheckDeactivated());
    EXPECT_FALSE(helper.FanMode1Active());
    settings.fanCtrlMode1 = true;
    EXPECT_TRUE(helper.FanMode1Active());
    EXPECT_FALSE(helper.InterlockOpen());
    rig.unit().setInterlockOpen(true);
    EXPECT_TRUE(helper.InterlockOpen());
}

TEST_F(FgFansOnTheRig, AHelperWithoutFunctionsLogsEachMissingOneAndAnswersItsDefault)
{
    FansManagerHelper helper(rig.unit(), rig.acbIn(), rig.acbOut(), rig.business().settings());
    EXPECT_FALSE(helper.AllFansAreDefect());
    EXPECT_FALSE(helper.AllFansAreNotDefect());
    EXPECT_FALSE(helper.AtLeastOneAmplifierModuleIsUsedBySelectedRfPaths());
    EXPECT_FALSE(helper.FanIsDefect(1));
    EXPECT_EQ(helper.FanSpeedMode2AverageMax(), 0.0);
    // The default is on the careful side: 100 'C lies above the top band's limit of 65 'C, so a
    // missing temperature function cools at full instead of stopping the fans. The missing
    // averaged speed, by contrast, is 0.
    EXPECT_EQ(helper.HighestTemperatureFromUsedAmplifiers(), 100.0);
    rfState(StateRfOperate::off);
    // Moves the potentiometer away from 1023 first; otherwise the value checked after the 0 % call
    // could simply be the one from the start.
    rig.acbOut().SetPotiFanAndFanOnOff(300);
    // With RF off the switch function is needed but empty: the result is false and an error line
    // follows, yet the speed is still written.
    EXPECT_FALSE(helper.FanSpeedSet(0.0, "label"));
    EXPECT_EQ(rig.acbOut().PotiFan(), kOff);
    EXPECT_THAT(logs.texts("error"),
                ElementsAre("FansManagerHelper AllFansAreDefect onFansAllAreDefect_ is EMPTY",
                            "FansManagerHelper AllFansAreNotDefect onFansAllAreNotDefect_ is EMPTY",
                            "FansManagerHelper AtLeastOneAmplifierModuleIsUsedBySelectedRfPaths "
                            "onAtLeastOneAmplifierModuleIsUsedBySelectedRfPaths_ is EMPTY",
                            "FansManagerHelper FanIsDefect onFanIsDefect_ is EMPTY",
                            "FansManagerHelper FanSpeedMode2AverageMax onFanSpeedMode2AverageMax_ is EMPTY - using "
                            "default value '0'",
                            "FansManagerHelper HighestTemperatureFromUsedAmplifiers "
                            "onHighestTemperatureFromUsedAmplifiers_ is EMPTY",
                            "FansManagerHelper FanSpeedSet funcSwitchPabOnOff_ is EMPTY"));
}

TEST_F(FgFansOnTheRig, InstalledFunctionsAnswerTheForwardedQueriesAndALaterOneReplacesTheFirst)
{
    // Filled by the four yes-or-no functions. All of them return true, so the answers alone could
    // not show two of them exchanged; the recorded texts can.
    std::vector<std::string> calls;
    FansManagerHelper helper(
        rig.unit(), rig.acbIn(), rig.acbOut(), rig.business().settings(),
        [&] {
            calls.push_back("modules");
            return true;
        },
        [&](unsigned int fanNo) {
            // Records the number as it arrives, which proves that the helper passes the caller's
            // fan number on unchanged.
            calls.push_back("defect " + std::to_string(fanNo));
            return true;
        },
        [&] {
            calls.push_back("all defect");
            return true;
        },
        [&] {
            calls.push_back("none defect");
            return true;
        },
        [] { return 42.5; }, [] { return 61.0; }, {});
    EXPECT_TRUE(helper.AtLeastOneAmplifierModuleIsUsedBySelectedRfPaths());
    EXPECT_TRUE(helper.FanIsDefect(1));
    EXPECT_TRUE(helper.AllFansAreDefect());
    EXPECT_TRUE(helper.AllFansAreNotDefect());
    EXPECT_EQ(helper.FanSpeedMode2AverageMax(), 42.5);
    EXPECT_EQ(helper.HighestTemperatureFromUsedAmplifiers(), 61.0);
    EXPECT_THAT(calls, ElementsAre("modules", "defect 1", "all defect", "none defect"));

    helper.OnHighestTemperatureFromUsedAmplifiers([] { return 30.0; });
    EXPECT_EQ(helper.HighestTemperatureFromUsedAmplifiers(), 30.0);
    // Empty until the function is called, so "never called" can be told from "called with false".
    std::optional<bool> switched;
    helper.SwitchPabOnOffFunc([&](bool on) {
        switched = on;
        return true;
    });
    rfState(StateRfOperate::off);
    // RF is off and 40 % needs the supply, so the function installed after construction is called
    // with true, and its answer becomes the result.
    EXPECT_TRUE(helper.FanSpeedSet(40.0, "label"));
    EXPECT_EQ(switched, true);
    // The switch function was empty at construction. No error line appears, because that is
    // noticed when it is needed and it was installed before then.
    EXPECT_THAT(logs.texts("error"), IsEmpty());
}

} // namespace
} // namespace businesslogic::vtx::test
