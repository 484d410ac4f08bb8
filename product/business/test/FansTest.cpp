// The old generation's fans on the unit rig with the CDE unit (two main
// amplifiers, one preamplifier, PAB 0) and the test clock: the tachometers
// and the amplifiers' temperatures held by the plant, the measured
// temperatures through the unit's old limit check, the speed read back from
// the ACB outputs, the PAB relay from the binding's trace. The potentiometer
// conversion and the fan texts on their own.

#include "unit/fans/Fans.h"
#include "unit/fans/FansManagerOld.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RfOldRigFixture.h"
#include "kit/AcbRecorders.h"
#include "kit/LogLines.h"
#include "kit/ManualTime.h"
#include "kit/TestBusiness.h"
#include "kit/TestUnit.h"
#include "unit/hw/AcbIn.h"
#include "unit/hw/AcbOut.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"
#include "unit/hw/PabOld.h"
#include "unit/hw/old/AmpOld.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::enums::TypeUnit;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The potentiometer scale is inverted: 0 is full speed and 1023 stands for 0 %. The expected
// values below follow (100 - percent) * 10.23, rounded; 80 % gives 204.6, hence 205.
constexpr unsigned int kOff = 1023;

// ------------------------------------------------ potentiometer and texts

TEST(FansPoti, SpeedsBecomeRoundedPotentiometerValuesAndOutOfRangeOnesAreClampedWithTheirLine)
{
    double const infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        double percent;
        unsigned int poti;
        char const* line; // the error line, or none
    };
    // The range is judged after rounding: 100.04 % gives -0.41, which rounds to 0 and is accepted
    // without a line, while 110 % gives -102.3, is reported as -102 and is clamped to 0. NaN lies
    // on neither side of the range and has its own line; like a speed that is too high, it ends at
    // 0, which is full speed.
    for (Case const& c : std::vector<Case>{
             {100.0, 0, nullptr},
             {80.0, 205, nullptr},
             {40.0, 614, nullptr},
             {0.0, 1023, nullptr},
             {99.96, 0, nullptr},
             {100.04, 0, nullptr},
             {110.0, 0, "(1min) Poti Fans: label 110.0% leads to negative poti -102"},
             {-10.0, 1023, "(1min) Poti Fans: label -10.0% leads to poti 1125 which is greater 1023(max)"},
             {infinity, 0, "(1min) Poti Fans: label inf% leads to negative poti -inf"},
             {-infinity, 1023, "(1min) Poti Fans: label -inf% leads to poti inf which is greater 1023(max)"},
             {std::numeric_limits<double>::quiet_NaN(), 0, "(1min) Poti Fans: label nan% leads to no poti, using 0"},
         }) {
        SCOPED_TRACE(c.percent);
        // Error lines marked "(1min)" pass once a minute. Opening the gates for each case keeps
        // one case's line from suppressing the next one's.
        ManualTime().openMinuteGates();
        LogLines logs;
        EXPECT_EQ(Fans::Poti(c.percent, "label"), c.poti);
        std::vector<std::string> expected;
        if (c.line != nullptr) {
            expected.push_back(c.line);
        }
        // The whole list is compared, so the cases without a line also prove that a valid speed
        // logs no error.
        EXPECT_EQ(logs.texts("error"), expected);
        if (c.line != nullptr) {
            logs.clear();
            // A second call in the same minute must still clamp the value; the gate holds back the
            // error line and not the correction.
            EXPECT_EQ(Fans::Poti(c.percent, "label"), c.poti);
            EXPECT_THAT(logs.texts("error"), IsEmpty()) << "once a minute";
            EXPECT_EQ(logs.texts("debug").size(), 1u) << "every time at debug level";
        }
    }
}

TEST(FansStr, EachFittedFanWithItsState)
{
    // The arguments come in pairs, fitted then turning, for fan 0 and then fan 1. The state of a
    // fan that isn't fitted is ignored, so the last case, with neither fitted, gives an empty
    // text.
    EXPECT_EQ(Fans::FansStr(true, false, true, true), "fan0(not ok) fan1(ok)");
    EXPECT_EQ(Fans::FansStr(true, true, true, false), "fan0(ok) fan1(not ok)");
    EXPECT_EQ(Fans::FansStr(false, true, true, false), "fan1(not ok)");
    EXPECT_EQ(Fans::FansStr(true, false, false, true), "fan0(not ok)");
    EXPECT_EQ(Fans::FansStr(false, true, false, true), "");
}

// ------------------------------------------------------------ on the rig

/// The CDE unit with both fans fitted and turning, every amplifier at
/// 30 'C, the unit's old limit check initialised but not active (it keeps
/// the measured temperatures) and fan-control mode 2.
class FansOnTheRig : public RfOldOnTheRig
{
public:
    explicit FansOnTheRig(UnitRigOptions options = {}) : RfOldOnTheRig(std::move(options)) {}

    void SetUp() override
    {
        // Before the start, so that the check sees the first temperatures
        // too: the boards report a temperature only when it changes.
        rig.limitsOld().Init(rig.business());
        RfOldOnTheRig::SetUp();
        // A fatal assertion in the base's SetUp only returns from that function, so without this
        // check the setup would go on with a rig that failed to start.
        if (HasFatalFailure()) {
            return;
        }
        // RF on is played here without the RF sequence: the check, which
        // measures the temperatures for the fans, would put the unit in error
        // for the unpowered amplifiers' currents.
        rig.business().settings().tempAndCurrentChkActive = false;
        rig.unit().setHasFans(true, true);
        tachos(true, true);
        temperatures(30.0, 30.0, 30.0);
        // Calls recorded during the setup are dropped, so that unitCalls() gives a test its own
        // calls.
        rig.unit().clearCalls();
    }

    // A failure in one of the rig's workers fails the test even when its own expectations were
    // met.
    void TearDown() override { EXPECT_THAT(rig.workerFailures(), IsEmpty()); }

    /// One cycle, on a thread of its own as on the business core's timer;
    /// the thread's name after it.
    std::string cycle()
    {
        std::string name;
        // Joining at once makes the cycle synchronous for the test and lets the lambda refer to
        // locals. The new thread per call is what makes it visible which cycle sets a thread name.
        std::thread([&] {
            fans.manage();
            // Linux limits a thread name to 15 characters and the terminator, so 16 bytes hold any
            // name; a shorter buffer could make the call fail.
            char buffer[16] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            name = buffer;
        }).join();
        return name;
    }

    /// The plant holds the tachometers; delivered before this returns.
    void tachos(bool fan0, bool fan1)
    {
        stuck("acb", "gpio", "TACHO_FAN_0", fan0 ? 1.0 : 0.0);
        stuck("acb", "gpio", "TACHO_FAN_1", fan1 ? 1.0 : 0.0);
        rig.sleep(60ms);
        // Reading the inputs back proves that the held values have arrived. Without it a cycle
        // could run on the old tachometer state and a test could pass for the wrong reason. Note
        // that this helper moves the test clock by 60 ms, which counts towards the 9 s of the fan
        // supervision.
        ASSERT_EQ(rig.acbIn().TachoFan0(), fan0);
        ASSERT_EQ(rig.acbIn().TachoFan1(), fan1);
    }

    /// Every temperature of each amplifier, 'C; delivered before this
    /// returns. The boards pass a change of at least 0.5 'C.
    void temperatures(double main0, double main1, double pre)
    {
        // The CDE main amplifier's heat sinks (9, 8, 36, 42) and drivers
        // (10, 11); the preamplifier's one.
        for (auto const& [board, value] : {std::pair{"amp 0.0", main0}, std::pair{"amp 1.0", main1}}) {
            for (char const* channel : {"8", "9", "10", "11", "36", "42"}) {
                stuck(board, "adc", channel, value);
            }
        }
        // The fixture is also used for a unit without the preamplifier; `pre` then has no effect.
        if (rig.hwOld().GetAmps().AmpExists({0, 1})) {
            stuck("amp 0.1", "adc", "0", pre);
        }
        // Nothing is read back here. A step smaller than 0.5 'C would leave the earlier value in
        // force unnoticed, so consecutive temperatures in a test must lie further apart or be
        // equal.
        rig.sleep(60ms);
    }

    /// RF on as far as the fans see it.
    void rfOn() { rig.unit().RfOperateState(StateRfOperate::on); }

    unsigned int poti() { return rig.acbOut().PotiFan(); }

    /// Fans that run (poti below 1023) since `ago` on the test clock.
    void fansRunning(unsigned int value, std::chrono::milliseconds ago)
    {
        // The write comes before the sleep because switching the fans on from the off state starts
        // the time that the supervision waits for.
        rig.acbOut().SetPotiFanAndFanOnOff(value);
        rig.sleep(ago);
    }

    // The match is on the start of the call, so "SetWarning" finds the calls for both fans but not
    // "ResetWarningFans()".
    std::vector<std::string> unitCalls(std::string const& prefix) { return rig.unit().calls(prefix); }

    /// The unit's logbook entries of the fans' codes; with RF on without
    /// the RF sequence the old limit check writes its own.
    std::vector<std::string> fanEntries() const
    {
        std::vector<std::string> texts;
        for (auto const& text : entries()) {
            for (char const* code : {"W78 ", "E79 ", "E82 "}) {
                // The codes carry a trailing space so that a longer code can't match. An entry
                // that consists of the bare code has no space, hence the second comparison with
                // the first three characters.
                if (text.rfind(code, 0) == 0 || text == std::string(code, 3)) {
                    texts.push_back(text);
                }
            }
        }
        return texts;
    }

    std::vector<std::string> relayCalls() { return commandsOf("pab 0"); }

    std::vector<std::string> commandsOf(std::string const& board)
    {
        std::vector<std::string> texts;
        for (auto const& text : commands()) {
            // The colon ends the board's name; without it "pab 1" would also match a "pab 10".
            if (text.rfind(board + ":", 0) == 0) {
                texts.push_back(text);
            }
        }
        return texts;
    }

    // The object is new for each test and keeps its state between the cycles of one test, such as
    // whether its thread has been named. It refers to parts of the rig, which belongs to the base
    // class and so outlives it.
    Fans fans{rig.unit(), rig.unit().hw(), rig.limitsOld(), rig.business().settings()};
};

TEST_F(FansOnTheRig, TheFirstCycleNamesItsThreadFansAndWritesTheStartLineOnce)
{
    EXPECT_EQ(cycle(), "fans");
    EXPECT_NE(cycle(), "fans") << "only the first cycle names its thread";
    EXPECT_EQ(logs.count("manage Fans: thread \"fans\" started, ctrlAndChkActive=true ctrlMode1=false(Mode 2)"), 1u)
        << logs.output();
}

TEST_F(FansOnTheRig, TheOldGenerationsManagerRunsOneCycleOfTheFansPerCall)
{
    FansManagerOld manager(fans);
    temperatures(50.0, 50.0, 50.0);
    rfOn();
    manager.manage();
    // All means are 50 'C, so the speed is 50 * 1.5 - 20 = 55 %, and 45 * 10.23 = 460.35 gives
    // 460.
    EXPECT_EQ(poti(), 460u) << "mode 2 at 50 'C";
    EXPECT_EQ(logs.count("manage Fans: thread \"fans\" started, ctrlAndChkActive=true ctrlMode1=false(Mode 2)"), 1u);
    rig.unit().RfOperateState(StateRfOperate::off);
    manager.manage();
    EXPECT_EQ(poti(), kOff);
}

TEST_F(FansOnTheRig, DeactivatedControlLeavesTheFansAsTheyAreAndWarnsOnceAMinuteWhileRfIsOn)
{
    rig.business().settings().fanCtrlAndChkActive = false;
    temperatures(70.0, 70.0, 70.0);
    // The gates are opened before the cycle with RF off, so that its silence comes from the RF
    // state and not from a gate that is still closed.
    ManualTime().openMinuteGates();
    cycle();
    EXPECT_THAT(logs.texts("warning"), IsEmpty()) << "RF off";
    rfOn();
    tachos(false, false);
    rig.sleep(10s);
    cycle();
    cycle();
    // At 70 'C with RF on, active control would run the fans at full speed; here they stay off.
    EXPECT_EQ(poti(), kOff);
    EXPECT_THAT(logs.texts("warning"), ElementsAre("(1min) manage Fans: ctrlAndChk deactivated"));
    // This line is not limited to one a minute and also comes with RF off: one for each of the
    // three cycles so far.
    EXPECT_EQ(logs.count("src/unit/fans/Fans:manage fans not active"), 3u);
    EXPECT_THAT(fanEntries(), IsEmpty());
    ManualTime().openMinuteGates();
    cycle();
    EXPECT_EQ(logs.count("(1min) manage Fans: ctrlAndChk deactivated"), 2u);
}

TEST_F(FansOnTheRig, OneStoppedFanOfTwoIsWarnedOnceAndTheWarningIsResetWhenItTurnsAgain)
{
    rig.business().settings().fanCtrlMode1 = true;
    rfOn();
    cycle();
    ASSERT_EQ(poti(), 205u) << "mode 1 below 65 'C";
    // The cycle above switched the fans on, so 9 s must pass before a stopped fan is judged.
    rig.sleep(9s);
    tachos(false, true);

    cycle();
    EXPECT_THAT(logs.texts("warning"), ElementsAre("CheckSpeeds Fans: fan0(not ok) fan1(ok)"));
    EXPECT_THAT(fanEntries(), ElementsAre(R"(W78 unit=0 {"ok":false})"));
    EXPECT_THAT(unitCalls("SetWarning"), ElementsAre("SetWarningFan0()"));
    EXPECT_EQ(poti(), 0u) << "a fan warning runs the other at full speed";

    cycle();
    EXPECT_EQ(logs.texts("warning").size(), 1u) << "reported once";
    EXPECT_EQ(fanEntries().size(), 1u);

    tachos(true, true);
    cycle();
    EXPECT_THAT(unitCalls("ResetWarningFans"), ElementsAre("ResetWarningFans()"));
    EXPECT_EQ(poti(), 205u) << "back to mode 1";
    EXPECT_EQ(fanEntries().size(), 1u);
}

TEST_F(FansOnTheRig, AfterFan0WasWarnedFan1StoppingWhileFan0TurnsAgainIsReportedForFan1)
{
    rig.business().settings().fanCtrlMode1 = true;
    rfOn();
    fansRunning(300, 9s);
    tachos(false, true);
    cycle();
    tachos(true, false);
    // The cycle before changed the speed from 300 to 0 only about 60 ms ago. A change between two
    // running speeds does not restart the 9 s, so fan 1 is judged at once.
    cycle();
    EXPECT_THAT(logs.texts("warning"),
                ElementsAre("CheckSpeeds Fans: fan0(not ok) fan1(ok)", "CheckSpeeds Fans: fan0(ok) fan1(not ok)"));
    // The `ok` value tells the two entries apart: false while fan 0 stands still, true while it
    // turns and fan 1 is the stopped one.
    EXPECT_THAT(fanEntries(), ElementsAre(R"(W78 unit=0 {"ok":false})", R"(W78 unit=0 {"ok":true})"));
    EXPECT_THAT(unitCalls("SetWarning"), ElementsAre("SetWarningFan0()", "SetWarningFan1()"));
    EXPECT_TRUE(rig.unit().IsWarningFans());
    EXPECT_FALSE(unitError());
}

TEST_F(FansOnTheRig, TheOnlyFittedFanStoppedIsE79AndTheUnitErrorNotRepeatedWhileTheErrorStands)
{
    rig.business().settings().fanCtrlMode1 = true;
    rig.unit().setHasFans(false, true);
    rfOn();
    fansRunning(300, 9s);
    // Fan 0 reports turning but isn't fitted, so it doesn't count as a second fan. With no fitted
    // fan left turning the result is an error instead of the warning W78.
    tachos(true, false);
    cycle();
    EXPECT_THAT(logs.texts("error"), ElementsAre("CheckSpeeds Fans: fan1(not ok)"));
    EXPECT_THAT(fanEntries(), ElementsAre("E79 unit=0"));
    EXPECT_TRUE(unitError());

    cycle();
    cycle();
    EXPECT_EQ(fanEntries().size(), 1u);
    EXPECT_EQ(logs.texts("error").size(), 1u);

    // The fan still stands still; only the unit error is cleared. That error, not a memory of the
    // stopped fan, is what holds back a repeated entry.
    rig.unit().ResetError();
    cycle();
    EXPECT_EQ(fanEntries().size(), 2u) << "reported again once the error was reset";
}

TEST_F(FansOnTheRig, NoSupervisionWithin9sOfTheLastFanSwitchingNorWithTheFansOff)
{
    rig.business().settings().fanCtrlMode1 = true;
    rfOn();
    // The tachometers must be set before the fans start: the helper takes 60 ms, and after the
    // sleep below it would bring the time to 9.04 s, past the limit under test.
    tachos(false, false);
    fansRunning(300, 9s - 20ms);
    cycle();
    EXPECT_THAT(fanEntries(), IsEmpty()) << "switched on 8.98 s ago";
    rig.sleep(20ms);
    // The first cycle already changed the potentiometer from 300 to mode 1's 205, yet the time
    // still counts from the switching on: 8.98 s and 20 ms make the 9 s.
    cycle();
    EXPECT_THAT(fanEntries(), ElementsAre("E79 unit=0")) << "9 s after the switching";

    rig.unit().ResetError();
    rig.acbOut().SetPotiFanAndFanOnOff(kOff);
    // More than 9 s pass, so the missing entry is due to the fans being off and not to the waiting
    // time.
    rig.sleep(10s);
    cycle();
    EXPECT_EQ(fanEntries().size(), 1u) << "fans off";
}

TEST_F(FansOnTheRig, TheSpeedFollowsTheModesBandsAndTheFansState)
{
    struct Case
    {
        char const* name;
        bool mode1;
        double main0;
        double main1;
        double pre;
        // Near the band limits the earlier state decides, which keeps the fans from toggling. At
        // 41 'C stopped fans stay off but running ones get 41.5 %; at 62 'C full speed is kept but
        // a lower speed becomes 73 %.
        unsigned int before; // the fan potentiometer before the cycle
        unsigned int poti;
    };
    // Mode 2's averaged speed: the larger mean of the preamplifier's and
    // the main amplifiers' temperatures, times 1.5, minus 20.
    for (Case const& c : std::vector<Case>{
             {"mode 2 below 40 'C", false, 39.9, 39.9, 39.9, 300, kOff},
             {"mode 2 at 41 'C with the fans off", false, 41.0, 41.0, 41.0, kOff, kOff},
             {"mode 2 at 41 'C with the fans running: 41.5 %", false, 41.0, 41.0, 41.0, 300, 598},
             {"mode 2 at 43 'C with the fans off: 44.5 %", false, 43.0, 43.0, 43.0, kOff, 568},
             {"mode 2 up to 58 'C, main mean 50 'C: 55 %", false, 58.0, 42.0, 45.0, kOff, 460},
             {"mode 2 up to 52 'C, preamplifier at 52 'C: 58 %", false, 40.0, 40.0, 52.0, kOff, 430},
             {"mode 2 at 62 'C at full speed", false, 62.0, 62.0, 62.0, 0, 0},
             {"mode 2 at 62 'C below full speed: 73 %", false, 62.0, 62.0, 62.0, 300, 276},
             {"mode 2 at 65 'C", false, 65.0, 65.0, 65.0, kOff, 0},
             {"mode 1 below 65 'C", true, 64.0, 30.0, 30.0, kOff, 205},
             {"mode 1 at 65 'C", true, 65.0, 30.0, 30.0, 205, 0},
         }) {
        SCOPED_TRACE(c.name);
        rig.business().settings().fanCtrlMode1 = c.mode1;
        temperatures(c.main0, c.main1, c.pre);
        // Each case sets the earlier speed itself, since the same Fans object and output are used
        // for all and the case before would otherwise decide the result.
        rig.acbOut().SetPotiFanAndFanOnOff(c.before);
        rfOn();
        cycle();
        EXPECT_EQ(poti(), c.poti);
    }
    EXPECT_THAT(fanEntries(), IsEmpty());
}

TEST_F(FansOnTheRig, Mode1OfAnotherFamilyUsesTheCdeRangeAndItsReducedSpeed)
{
    rig.unit().InitType(TypeUnit::VTA930AB500);
    rig.business().settings().fanCtrlMode1 = true;
    temperatures(50.0, 50.0, 50.0);
    rfOn();
    cycle();
    // The type has no influence on mode 1's 80 %, whereas a self-test runs this same type at 100
    // %.
    EXPECT_EQ(poti(), 205u);
    EXPECT_EQ(logs.count("src/unit/fans/Fans:SetSpeed 80.0% for fanMode1 maxTemp=50.0'C freqRange=4(CDE) -> change "
                         "poti from 1023 to 205"),
              1u)
        << logs.output();
}

TEST_F(FansOnTheRig, ACalibrationOrSelfTestRunsTheFansByFamilyAndStopsThemForAnInvalidType)
{
    struct Case
    {
        TypeUnit type;
        StateRfOperate state;
        unsigned int poti;
        char const* text;
    };
    // The amplifiers are at 30 'C, where mode 2 would stop a CDE unit's fans, so 205 in the first
    // case shows that the calibration is decided before the temperature.
    for (Case const& c : std::vector<Case>{
             {TypeUnit::VTA930CDE200, StateRfOperate::biasCurrCal, 205, "calOrSelfTest, VTA930CDE200"},
             {TypeUnit::VTA930AB500, StateRfOperate::selfTest, 0, "calOrSelfTest, VTA930AB500"},
             {TypeUnit::undefined, StateRfOperate::biasCurrCal, kOff, "calOrSelfTest, undefined"},
         }) {
        SCOPED_TRACE(c.text);
        rig.unit().InitType(c.type);
        // Starting from 300 makes every case a real change, which the expected log line with its
        // "from 300" depends on.
        rig.acbOut().SetPotiFanAndFanOnOff(300);
        rig.unit().RfOperateState(c.state);
        logs.clear();
        cycle();
        EXPECT_EQ(poti(), c.poti);
        EXPECT_EQ(logs.count(std::string("src/unit/fans/Fans:SetSpeed ") + (c.poti == 0 ? "100.0%" : c.poti == kOff ? "0.0%" : "80.0%") +
                             " for " + c.text + " -> change poti from 300 to " + std::to_string(c.poti)),
                  1u)
            << logs.output();
    }
}

TEST_F(FansOnTheRig, AnOpenInterlockStopsTheFansBeforeEverythingElse)
{
    rig.unit().setInterlockQuery({});
    rig.unit().setInterlockOpen(true);
    // The fan warning, 70 'C with RF on and fans already at full speed all speak for full speed;
    // the open interlock must win over them.
    rig.unit().SetWarningFan0();
    temperatures(70.0, 70.0, 70.0);
    rfOn();
    rig.acbOut().SetPotiFanAndFanOnOff(0);
    cycle();
    EXPECT_EQ(poti(), kOff);
}

TEST_F(FansOnTheRig, AnFgUnitRunsItsFansAtFullSpeedWithInfoLinesAndLeavesPab0Alone)
{
    rig.unit().InitType(TypeUnit::VTA930FG50);
    // The relay is on, so a command to switch it off would have something to do. Clearing the
    // trace afterwards keeps this preparation out of relayCalls().
    ASSERT_TRUE(rig.hwOld().pabs_.GetPab(0)->RelayOn(true));
    rig.trace().clear();
    rfOn();
    cycle();
    EXPECT_EQ(poti(), 0u) << "mode 2 of an F or FG unit";
    EXPECT_EQ(logs.count("SetSpeed Fans: 100.0% for fanMode2 maxTemp=30.0'C -> change poti from 1023 to 0"), 1u)
        << logs.output();

    rig.unit().RfOperateState(StateRfOperate::off);
    cycle();
    EXPECT_EQ(poti(), kOff);
    // Stopping the fans of a CDE unit switches PAB 0 off; for this type the relay stays as it is.
    EXPECT_THAT(relayCalls(), IsEmpty());
}

TEST_F(FansOnTheRig, RfOffWithTheFansRunningStopsThemAndSwitchesPab0OffOnce)
{
    // As the RF sequence leaves PAB 0 while RF is on.
    ASSERT_TRUE(rig.hwOld().pabs_.GetPab(0)->RelayOn(true));
    temperatures(50.0, 50.0, 50.0);
    rfOn();
    cycle();
    unsigned int const running = poti();
    ASSERT_EQ(running, 460u);
    rig.trace().clear();

    rig.unit().RfOperateState(StateRfOperate::off);
    cycle();
    EXPECT_EQ(poti(), kOff);
    EXPECT_EQ(logs.count("src/unit/fans/Fans:SetSpeed 0.0% for fanMode2 rfOff -> change poti from 460 to 1023"), 1u)
        << logs.output();
    // The trace shows the argument and then the answer: switching off was asked for and succeeded.
    EXPECT_THAT(relayCalls(), ElementsAre("pab 0: relayOn false -> true"));
    // The relay is now recorded as off, so a further cycle with RF off sends no second command.
    cycle();
    EXPECT_EQ(relayCalls().size(), 1u);
    EXPECT_THAT(fanEntries(), IsEmpty());
}

TEST_F(FansOnTheRig, ARefusedPab0RelayIsE82OnceAndNotTriedAgainWhileItsStateIsRecordedAsWanted)
{
    ASSERT_TRUE(rig.hwOld().pabs_.GetPab(0)->RelayOn(true));
    rig.acbOut().SetPotiFanAndFanOnOff(300);
    rig.unit().setInterlockQuery({});
    rig.unit().setInterlockOpen(true);
    // The fault is set after the relay was switched on, as it would have made that preparation
    // fail too.
    rig.faults().set("pab 0 RelayOn", BindingFaults::Kind::answerFalse);
    rig.trace().clear();

    cycle();
    EXPECT_THAT(fanEntries(), ElementsAre("E82 unit=0"));
    EXPECT_EQ(poti(), kOff) << "the speed is written all the same";
    EXPECT_EQ(relayCalls().size(), 1u) << rig.trace().calls().size();

    // The refused command still left "off" as the recorded state. The next cycle finds the wanted
    // state there, so it neither tries again nor writes a second entry.
    cycle();
    EXPECT_EQ(fanEntries().size(), 1u);
    EXPECT_EQ(relayCalls().size(), 1u);
}

/// The CDE unit without its preamplifier, whose board object hands its
/// last temperature to every new check.
class FansWithoutPreamplifier : public FansOnTheRig
{
public:
    FansWithoutPreamplifier() : FansOnTheRig(withoutPreamplifier()) {}

    // It is static because its result is needed for the base class, before this object exists.
    static UnitRigOptions withoutPreamplifier()
    {
        UnitRigOptions options;
        options.scenario = cdeUnitWithoutAmplifier(0, 1);
        return options;
    }
};

TEST_F(FansWithoutPreamplifier, NoTemperaturesWithAmplifiersPresentRunTheFansAtFullSpeedInEitherMode)
{
    // A check made anew has measured nothing yet.
    rig.limitsOld().Init(rig.business());
    ASSERT_THAT(rig.limitsOld().MeasuredTemps(), IsEmpty());
    ManualTime().openMinuteGates();
    rfOn();
    for (bool const mode1 : {false, true}) {
        SCOPED_TRACE(mode1 ? "mode 1" : "mode 2");
        rig.business().settings().fanCtrlMode1 = mode1;
        // Without going back to off, the 0 left by the first mode would also satisfy the second
        // one.
        rig.acbOut().SetPotiFanAndFanOnOff(kOff);
        cycle();
        EXPECT_EQ(poti(), 0u);
    }
    // Both modes ran within one minute, so the error line appears once while the debug line below
    // comes twice. MaxPercentAverage has logged nothing yet: the full speed in mode 2 was decided
    // before an average was asked for.
    EXPECT_THAT(logs.texts("error"), ElementsAre("(1min) MaxTemp Fans: no temps for 2 amps"));
    EXPECT_EQ(logs.count("src/unit/fans/Fans:MaxTemp no temps for 2 amps"), 2u);
    // An infinite percentage is the answer for no temperatures; Fans::Poti clamps it to 0, so this
    // path also leads to full speed.
    EXPECT_TRUE(std::isinf(fans.MaxPercentAverage()));
    EXPECT_THAT(logs.texts("error"), ElementsAre("(1min) MaxTemp Fans: no temps for 2 amps",
                                                 "(1min) MaxPercentAverage Fans: no temps"));
}

TEST_F(FansOnTheRig, ATemperatureThatIsNotANumberIsLeftOutOfTheHighest)
{
    temperatures(40.0, 45.0, 41.0);
    // The first temperature of the first amplifier: in an ordered set it
    // would stand for every later one.
    IAmpOld::MainAmpTransistors transistors;
    transistors.drvs[0].temperature = std::numeric_limits<double>::quiet_NaN();
    transistors.drvs[1].temperature = 40.0;
    // The lambda refers to the local `transistors`, so the posted work must be finished before the
    // test returns.
    rig.post([&] { rig.hwOld().GetAmps().GetAmp({0, 0})->SlotTrans(transistors); });
    rig.settle();
    // Proves that the NaN reached the measured temperatures; had it been dropped on the way, the
    // expectation below would hold without testing anything.
    ASSERT_TRUE(std::isnan(rig.limitsOld().MeasuredTemps().at({0, 0}).at(amp::Temperatures::DRV1)));
    // NaN compares false with every number, which breaks the order that a sorted set or a plain
    // maximum relies on. The highest real value is the second main amplifier's 45 'C.
    EXPECT_EQ(fans.MaxTemp(), 45.0);
}

} // namespace
} // namespace businesslogic::vtx::test
