// The new generation's fans manager over a fake helper: what it reports
// from the fan state word cycle by cycle, and which speed it sets in each
// situation, from a table whose columns all differ.

#include "unit/fans/FansManager.h"

#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TarvelVop/converter/vtx/enums/StateRfOperate.h"
#include "kit/LogLines.h"
#include "unit/fans/IFanSpeeds.h"
#include "unit/fans/IFansManagerHelper.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::StateRfOperate;
using ::testing::ElementsAre;

/// Each column its own value, so that a wrong column shows.
class DistinctSpeeds : public IFanSpeeds
{
public:
    unsigned int BiasCurrentCalibrationOrSystemSelfTest() const override { return 11; }
    unsigned int FanWarning() const override { return 12; }
    // Serves mode 1 from 45.0 up to just below 65.0 'C, as the rows for 45 and 64.9 'C show.
    unsigned int Mode1Between45And64Degree() const override { return 13; }
    unsigned int Mode1LowerThan45Degree() const override { return 14; }
    // The limit itself belongs to this column: 65.0 'C already takes it.
    unsigned int Mode1HigherThan65Degree() const override { return 15; }
    // Used while the fans are off, from 40.0 up to just below 44.0 'C. With the fans running, the
    // averaged speed applies at 42 'C instead.
    unsigned int Mode2Between40And43Degree() const override { return 16; }
    // Used at 62 'C only while the fans are already at full speed; below full speed the averaged
    // speed applies.
    unsigned int Mode2Between60And64Degree() const override { return 17; }
    unsigned int Mode2LowerThan40Degree() const override { return 18; }
    // Takes 65.0 'C itself and infinity as well, in mode 2, whether or not a module is used.
    unsigned int Mode2HigherThan65Degree() const override { return 19; }
    unsigned int OpenInterlock() const override { return 20; }
};

/// Answers plain values and records every call as "<operation>(<args>)".
/// At start: fan control on, mode 2, RF on, both fans fitted and turning,
/// modules used, the fans running (not at full speed) since 10 s, the
/// highest temperature 30 'C, the averaged speed 55 %.
class FakeHelper : public IFansManagerHelper
{
public:
    bool deactivated = false;
    bool mode1 = false;
    bool interlockOpen = false;
    // One value feeds the five state queries (on, switching on, switching off, calibration, self
    // test), so at most one of them can be true at a time. With `off` they are all false.
    StateRfOperate state = StateRfOperate::on;
    bool modules = true;
    bool fansOff = false;
    bool fansMax = false;
    // Above the 9000 ms the manager waits after a fan switching, so a fresh helper is supervised
    // from the first cycle.
    long long sinceFanSwitchingMs = 10000;
    bool fitted[2] = {true, true};
    // The bare tachometers, kept apart from `fitted`: a test can let an unfitted fan turn and
    // check that this does not count.
    bool running[2] = {true, true};
    double highest = 30.0;
    // Already a speed in percent and not a temperature; the manager is expected to set it
    // unchanged. 55 differs from each column of DistinctSpeeds.
    double average = 55.0;

    std::vector<std::string> calls() const { return m_calls; }
    /// The reports and the speeds set only.
    std::vector<std::string> actions() const
    {
        std::vector<std::string> result;
        for (auto const& call : m_calls) {
            // The opening bracket belongs to each name, so that only the complete operation name
            // matches. The calls stay in the order they were made, which lets a test require the
            // report before the speed.
            for (char const* name : {"AllFansAreDefect(", "AllFansAreNotDefect(", "FanIsDefect(", "FanSpeedSet("}) {
                // True only if the call begins with the name, as rfind is allowed to look at
                // position 0 alone.
                if (call.rfind(name, 0) == 0) {
                    result.push_back(call);
                }
            }
        }
        return result;
    }
    void clear() { m_calls.clear(); }

    // The two defect reports answer true and the all-clear answers false. In the cycle tables the
    // warning speed follows the former, while after an all-clear the mode's own speed is set.
    bool AllFansAreDefect() const override { return record("AllFansAreDefect()", true); }
    bool AllFansAreNotDefect() const override { return record("AllFansAreNotDefect()", false); }
    bool AtLeastOneAmplifierModuleIsUsedBySelectedRfPaths() const override
    {
        return record("AtLeastOneAmplifierModuleIsUsedBySelectedRfPaths()", modules);
    }
    bool BiasCurrentCalibrationIsRunning() const override
    {
        return record("BiasCurrentCalibrationIsRunning()", state == StateRfOperate::biasCurrCal);
    }
    bool IsTimeSinceLastRfOnOffLongerThan(unsigned int ms) const override
    {
        // Strictly longer, like the real helper: 9000 is not longer than 9000, 9001 is.
        return record("IsTimeSinceLastRfOnOffLongerThan(" + std::to_string(ms) + ")",
                      sinceFanSwitchingMs > static_cast<long long>(ms));
    }
    bool FanControlAndCheckDeactivated() const override { return record("FanControlAndCheckDeactivated()", deactivated); }
    bool FanMode1Active() const override { return record("FanMode1Active()", mode1); }
    bool FanIsDefect(unsigned int fanNo) const override
    {
        return record("FanIsDefect(" + std::to_string(fanNo) + ")", true);
    }
    bool FanIsRunning(unsigned int fanNo) const override
    {
        // The number is used as an index without a check, so only 0 and 1 may be asked here,
        // unlike the real helper, which logs other numbers.
        return record("FanIsRunning(" + std::to_string(fanNo) + ")", running[fanNo]);
    }
    bool FansAreMax() const override { return record("FansAreMax()", fansMax); }
    bool FansAreOff() const override { return record("FansAreOff()", fansOff); }
    bool FansAreRunning() const override
    {
        // Keeps the real helper's rule: at least one fan is fitted, and each fitted one turns. An
        // unfitted fan does not matter, whatever its tachometer says.
        bool const any = fitted[0] || fitted[1];
        return record("FansAreRunning()", any && (!fitted[0] || running[0]) && (!fitted[1] || running[1]));
    }
    double FanSpeedMode2AverageMax() const override
    {
        // record() hands back a bool, so the two queries with a double note their call directly.
        m_calls.push_back("FanSpeedMode2AverageMax()");
        return average;
    }
    bool FanSpeedSet(double percent, std::string const& label) const override
    {
        std::ostringstream call;
        // The stream prints a whole number without decimals, so a speed of 18.0 is recorded as
        // "18" and can be compared as written in the tables.
        call << "FanSpeedSet(" << percent << ", " << label << ")";
        return record(call.str(), true);
    }
    double HighestTemperatureFromUsedAmplifiers() const override
    {
        m_calls.push_back("HighestTemperatureFromUsedAmplifiers()");
        return highest;
    }
    bool InterlockOpen() const override { return record("InterlockOpen()", interlockOpen); }
    bool IsFanAvailable(unsigned int fanNo) const override
    {
        return record("IsFanAvailable(" + std::to_string(fanNo) + ")", fitted[fanNo]);
    }
    // The setters take a function and drop it. The answers come from the fields above, so nothing
    // a caller installs can change them.
    void OnAtLeastOneAmplifierModuleIsUsedBySelectedRfPaths(std::function<bool()>) override {}
    void OnFanIsDefect(std::function<bool(unsigned int)>) override {}
    void OnFansAllAreDefect(std::function<bool()>) override {}
    void OnFansAllAreNotDefect(std::function<bool()>) override {}
    void OnFanSpeedMode2AverageMax(std::function<double()>) override {}
    void OnHighestTemperatureFromUsedAmplifiers(std::function<double()>) override {}
    bool RfOperateIsOn() const override { return record("RfOperateIsOn()", state == StateRfOperate::on); }
    bool RfOperateIsOnInProgress() const override
    {
        return record("RfOperateIsOnInProgress()", state == StateRfOperate::onInProgress);
    }
    bool RfOperateIsOffInProgress() const override
    {
        return record("RfOperateIsOffInProgress()", state == StateRfOperate::offInProgress);
    }
    void SwitchPabOnOffFunc(std::function<bool(bool)>) override {}
    bool SystemSelfTestIsRunning() const override
    {
        return record("SystemSelfTestIsRunning()", state == StateRfOperate::selfTest);
    }

private:
    bool record(std::string call, bool answer) const
    {
        m_calls.push_back(std::move(call));
        return answer;
    }

    // Mutable because the interface's queries are const and still have to be recorded.
    mutable std::vector<std::string> m_calls;
};

class FansManagerTest : public ::testing::Test
{
public:
    DistinctSpeeds speeds;
    FakeHelper helper;
    // Must stay below the two members it is built from, since members are initialised in the order
    // they are declared.
    FansManager manager{speeds, helper};
};

TEST_F(FansManagerTest, DeactivatedFanControlAsksNothingElseAndSetsNoSpeed)
{
    helper.deactivated = true;
    // A stopped fan would be reported if the manager looked at it, so the bare call lists below
    // prove that nothing was asked after the first answer.
    helper.running[1] = false;
    manager.manage();
    manager.manage();
    EXPECT_THAT(helper.calls(), ElementsAre("FanControlAndCheckDeactivated()", "FanControlAndCheckDeactivated()"));
}

// The mode-2 speed while RF is on, at 30 'C: 18 (below 40 'C).
constexpr char const* kMode2 = "FanSpeedSet(18, fanMode2 (rf on))";
// 12 is the fan-warning column. In the cycles below it is set only when a defect is newly
// reported; the next cycle returns to the mode's speed even if the fan still stands.
constexpr char const* kWarning = "FanSpeedSet(12, fanWarning)";

TEST_F(FansManagerTest, ReportsFollowTheChangesOfTheFanStateWordCycleByCycle)
{
    using Change = std::function<void(FakeHelper&)>;
    struct Cycle
    {
        // Applied just before the cycle and lasting, since the same helper is kept for the row: a
        // fan stopped in one cycle stays stopped until a later change turns it again.
        Change change;
        // The exact reports and speeds of this one cycle, in order. A cycle without a report shows
        // that the state word did not change or that supervision was not running.
        std::vector<std::string> actions;
    };
    struct Case
    {
        char const* name;
        Change setup;
        std::vector<Cycle> cycles;
    };
    Change const none = [](FakeHelper&) {};
    Change const fan1Stops = [](FakeHelper& h) { h.running[1] = false; };
    for (Case const& c : std::vector<Case>{
             {"both fitted, fan 1 stops 10 s after the switching: warned once, its speed in that cycle only",
              none,
              {{none, {"AllFansAreNotDefect()", kMode2}},
               {fan1Stops, {"FanIsDefect(1)", kWarning}},
               {none, {kMode2}},
               {[](FakeHelper& h) { h.running[1] = true; }, {"AllFansAreNotDefect()", kMode2}}}},
             {"both stopped: all fans defect once",
              [](FakeHelper& h) { h.running[0] = h.running[1] = false; },
              {{none, {"AllFansAreDefect()", kWarning}}, {none, {kMode2}}, {none, {kMode2}}}},
             {"the only fitted fan stopped: all fans defect",
              [](FakeHelper& h) {
                  // Fan 0 turns but is not fitted, fan 1 is fitted and stands. The report must be
                  // for all fans and not for fan 1 alone, because no fitted fan is left turning.
                  h.fitted[0] = false;
                  h.running[0] = true;
                  h.running[1] = false;
              },
              {{none, {"AllFansAreDefect()", kWarning}}}},
             {"fan 0 warned, then fan 1 stops while fan 0 turns again: fan 1 reported",
              [](FakeHelper& h) { h.running[0] = false; },
              {{none, {"FanIsDefect(0)", kWarning}},
               {[](FakeHelper& h) {
                    // One defect replaces the other in the same cycle. The number of stopped fans
                    // stays at one, so a manager comparing only that number would miss the change.
                    h.running[0] = true;
                    h.running[1] = false;
                },
                {"FanIsDefect(1)", kWarning}}}},
             {"within 9000 ms of the fan switching no supervision; the defect again once it resumes",
              fan1Stops,
              {{none, {"FanIsDefect(1)", kWarning}},
               {[](FakeHelper& h) { h.sinceFanSwitchingMs = 9000; }, {kMode2}},
               {[](FakeHelper& h) { h.sinceFanSwitchingMs = 9001; }, {"FanIsDefect(1)", kWarning}}}},
             {"the fans switched off: no supervision; the defect again once they run",
              fan1Stops,
              {{none, {"FanIsDefect(1)", kWarning}},
               {[](FakeHelper& h) { h.fansOff = true; }, {kMode2}},
               {[](FakeHelper& h) { h.fansOff = false; }, {"FanIsDefect(1)", kWarning}}}},
             {"no module used: no supervision",
              [](FakeHelper& h) {
                  h.modules = false;
                  // Both fans stand, which would be an all-fans defect, but without a used module
                  // no report is made.
                  h.running[0] = h.running[1] = false;
              },
              {{none, {kMode2}}}},
             {"no fan fitted: the word stays 0, nothing reported",
              [](FakeHelper& h) {
                  h.fitted[0] = h.fitted[1] = false;
                  h.running[0] = h.running[1] = false;
              },
              {{none, {kMode2}}, {none, {kMode2}}}},
             {"a defect with RF off: reported, the fan-warning speed not set",
              [](FakeHelper& h) {
                  // The defect is still reported, but with RF off mode 2 stops the fans and the
                  // warning speed is passed over.
                  h.state = StateRfOperate::off;
                  h.running[1] = false;
              },
              {{none, {"FanIsDefect(1)", "FanSpeedSet(0, fanMode2 (rf off))"}}}},
             {"an open interlock wins over a defect reported in the same cycle",
              [](FakeHelper& h) {
                  // The interlock speed is chosen ahead of the warning speed, but it does not
                  // suppress the report itself.
                  h.interlockOpen = true;
                  h.running[1] = false;
              },
              {{none, {"FanIsDefect(1)", "FanSpeedSet(20, openInterlock)"}}}},
         }) {
        SCOPED_TRACE(c.name);
        FakeHelper fake;
        c.setup(fake);
        // A new manager for each row, because it remembers the last state word. Taken over from
        // the row before, that word would swallow the report expected in the first cycle.
        FansManager fans(speeds, fake);
        for (std::size_t i = 0; i < c.cycles.size(); ++i) {
            SCOPED_TRACE("cycle " + std::to_string(i));
            c.cycles[i].change(fake);
            // Cleared before each cycle, so that the actions compared belong to this call of
            // manage() and earlier cycles do not add up.
            fake.clear();
            fans.manage();
            EXPECT_EQ(fake.actions(), c.cycles[i].actions);
        }
    }
}

TEST_F(FansManagerTest, NoSupervisionAsksForNoFanWhileTheFansAreSettling)
{
    // The last value without supervision, as 9000 is not longer than 9000.
    helper.sinceFanSwitchingMs = 9000;
    manager.manage();
    // Goes through every recorded call and not only the actions, since the point is that the
    // tachometers are not even read while the fans settle.
    for (auto const& call : helper.calls()) {
        EXPECT_EQ(call.find("IsFanAvailable"), std::string::npos) << call;
        EXPECT_EQ(call.find("FanIsRunning"), std::string::npos) << call;
    }
}

TEST_F(FansManagerTest, TheSpeedFollowsTheSituationTheModeAndItsBands)
{
    using Setup = std::function<void(FakeHelper&)>;
    struct Case
    {
        char const* name;
        Setup setup;
        // The label is part of the text, so a row fails when the right speed was reached through
        // the wrong branch. An empty list means that the cycle leaves the last speed as it is.
        std::vector<std::string> speeds; // the FanSpeedSet calls
    };
    // Only the temperature is required; by default the fans run below full speed. The fan state
    // matters because the bands at 40 and 60 'C depend on it: 42 'C gives 16 with the fans off and
    // 55 with them running.
    auto const mode2At = [](double celsius, bool fansOff = false, bool fansMax = false) {
        // Captures by value, as the parameters are gone by the time the returned function is
        // called in the loop.
        return [=](FakeHelper& h) {
            h.highest = celsius;
            h.fansOff = fansOff;
            h.fansMax = fansMax;
        };
    };
    auto const mode1At = [](double celsius) {
        return [=](FakeHelper& h) {
            h.mode1 = true;
            h.highest = celsius;
        };
    };
    for (Case const& c : std::vector<Case>{
             {"calibration", [](FakeHelper& h) { h.state = StateRfOperate::biasCurrCal; },
              {"FanSpeedSet(11, calOrSelfTest)"}},
             {"self test", [](FakeHelper& h) { h.state = StateRfOperate::selfTest; },
              {"FanSpeedSet(11, calOrSelfTest)"}},
             {"open interlock during a calibration",
              [](FakeHelper& h) {
                  // Both situations apply at once; the expected 20 instead of 11 shows that the
                  // interlock is looked at before the calibration.
                  h.interlockOpen = true;
                  h.state = StateRfOperate::biasCurrCal;
              },
              {"FanSpeedSet(20, openInterlock)"}},
             {"mode 2 at 39.9 'C", mode2At(39.9), {"FanSpeedSet(18, fanMode2 (rf on))"}},
             {"mode 2 at 40 'C, fans off", mode2At(40.0, true), {"FanSpeedSet(16, fanMode2 (rf on))"}},
             {"mode 2 at 42 'C, fans off", mode2At(42.0, true), {"FanSpeedSet(16, fanMode2 (rf on))"}},
             {"mode 2 at 42 'C, fans running", mode2At(42.0), {"FanSpeedSet(55, fanMode2 (rf on))"}},
             {"mode 2 at 43.9 'C, fans off: still the lower band", mode2At(43.9, true),
              {"FanSpeedSet(16, fanMode2 (rf on))"}},
             {"mode 2 at 44 'C, fans off", mode2At(44.0, true), {"FanSpeedSet(55, fanMode2 (rf on))"}},
             {"mode 2 at 59.9 'C at full speed", mode2At(59.9, false, true), {"FanSpeedSet(55, fanMode2 (rf on))"}},
             {"mode 2 at 62 'C at full speed", mode2At(62.0, false, true), {"FanSpeedSet(17, fanMode2 (rf on))"}},
             {"mode 2 at 62 'C below full speed", mode2At(62.0), {"FanSpeedSet(55, fanMode2 (rf on))"}},
             {"mode 2 at 65 'C", mode2At(65.0), {"FanSpeedSet(19, fanMode2 (rf on))"}},
             {"mode 2 at +infinity", mode2At(std::numeric_limits<double>::infinity()),
              {"FanSpeedSet(19, fanMode2 (rf on))"}},
             {"mode 2 without modules still by temperature",
              [](FakeHelper& h) {
                  h.modules = false;
                  // 65 'C is used so that the speed is 19 and cannot be confused with stopped
                  // fans: mode 2 does not treat missing modules like RF off.
                  h.highest = 65.0;
              },
              {"FanSpeedSet(19, fanMode2 (rf on))"}},
             {"mode 2 with RF off", [](FakeHelper& h) { h.state = StateRfOperate::off; },
              {"FanSpeedSet(0, fanMode2 (rf off))"}},
             {"mode 2 while RF switches on", [](FakeHelper& h) { h.state = StateRfOperate::onInProgress; }, {}},
             {"mode 2 while RF switches off", [](FakeHelper& h) { h.state = StateRfOperate::offInProgress; }, {}},
             {"mode 1 at 44.9 'C", mode1At(44.9), {"FanSpeedSet(14, fanMode1)"}},
             {"mode 1 at 45 'C", mode1At(45.0), {"FanSpeedSet(13, fanMode1)"}},
             {"mode 1 at 64.9 'C", mode1At(64.9), {"FanSpeedSet(13, fanMode1)"}},
             {"mode 1 at 65 'C", mode1At(65.0), {"FanSpeedSet(15, fanMode1)"}},
             {"mode 1 without modules: as RF off",
              [](FakeHelper& h) {
                  h.mode1 = true;
                  h.modules = false;
                  // With a module in use 70 'C would give 15, so the expected 0 can only come from
                  // the missing module.
                  h.highest = 70.0;
              },
              {"FanSpeedSet(0, fanMode1 rfOff)"}},
             {"mode 1 with RF off",
              [](FakeHelper& h) {
                  h.mode1 = true;
                  h.state = StateRfOperate::off;
              },
              {"FanSpeedSet(0, fanMode1 rfOff)"}},
             {"mode 1 with RF off within a millisecond of the fan switching, fans running",
              [](FakeHelper& h) {
                  h.mode1 = true;
                  h.state = StateRfOperate::off;
                  // 0 is not longer than 0, so the cooling after switching still applies and the
                  // running fans get 40 %. From 1 ms on it is over and mode 1 sets 0, as in the
                  // row above, where 10000 ms have passed.
                  h.sinceFanSwitchingMs = 0;
              },
              {"FanSpeedSet(40, fanMode1 - post cooling time lower than 0 ms)"}},
             {"mode 1 with RF off within a millisecond of the fan switching, fans stopped",
              [](FakeHelper& h) {
                  h.mode1 = true;
                  h.state = StateRfOperate::off;
                  h.sinceFanSwitchingMs = 0;
                  // One fitted fan standing makes FansAreRunning false, and this alone turns the
                  // 40 % of the row above into 0.
                  h.running[0] = false;
              },
              {"FanSpeedSet(0, fanMode1 rfOff)"}},
             {"mode 1 while RF switches off",
              [](FakeHelper& h) {
                  h.mode1 = true;
                  h.state = StateRfOperate::offInProgress;
              },
              {}},
         }) {
        SCOPED_TRACE(c.name);
        FakeHelper fake;
        // The first cycle reports the fitted fans; the second sets the speed
        // of the situation alone.
        FansManager fans(speeds, fake);
        fans.manage();
        c.setup(fake);
        // Removes the calls of the first cycle, which set the mode-2 speed before the row's
        // situation was in place.
        fake.clear();
        fans.manage();
        std::vector<std::string> speedsSet;
        for (auto const& action : fake.actions()) {
            // Leaves out the reports: a row that stops a fan may also cause a defect report, and
            // this table is about speeds only.
            if (action.rfind("FanSpeedSet(", 0) == 0) {
                speedsSet.push_back(action);
            }
        }
        EXPECT_EQ(speedsSet, c.speeds);
    }
}

TEST_F(FansManagerTest, TheDebugLinesGiveTheWordTheReportAndTheChosenSpeed)
{
    helper.running[1] = false;
    // 62 'C at full speed selects column 17, a value that the averaged speed of 55 cannot be
    // mistaken for.
    helper.highest = 62.0;
    helper.fansMax = true;
    LogLines logs;
    manager.manage();
    // The word for both fans fitted with only fan 0 turning. It is logged in the first cycle, the
    // one that also reports the defect.
    EXPECT_EQ(logs.count("FansManager Control_ fanStates = 0x23"), 1u) << logs.output();
    EXPECT_EQ(logs.count("FansManager Manage_ controlResult = true"), 1u) << "a defect reported";

    logs.clear();
    manager.manage();
    // The fan still stands, but the word is the same as in the cycle before, so nothing new is
    // reported and the mode sets the speed.
    EXPECT_EQ(logs.count("FansManager Manage_ controlResult = false"), 1u) << logs.output();
    EXPECT_EQ(logs.count("FansManager ManageOnFanMode2_ highestTemperature = 62 °C"), 1u);
    EXPECT_EQ(logs.count("FansManager ManageOnFanMode2_ fanSpeed = 17 %"), 1u);
}

} // namespace
} // namespace businesslogic::vtx::test
