// The kit's test business and test settings, as later business tests use
// them before the masters and the unit exist.

#include "kit/TestBusiness.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kit/LogLines.h"

namespace businesslogic::vtx::test {
namespace {

using namespace std::chrono_literals;
using tarvel::vop::vtx::enums::AutomaticRfOn;
using tarvel::vop::vtx::enums::InterlockMode;
using ::testing::HasSubstr;

// Creating a master before the objects it is built on exist has to throw and leave the optional
// empty, so that no half-built master can be picked up later.
TEST(TestBusiness, MissingMastersAndUnitThrowNamingWhatIsMissing)
{
    TestBusiness business;
    // The getters of the masters are checked through a non-const and a const reference, because
    // the interface can be asked in both ways.
    IBusiness& core = business;
    IBusiness const& constCore = business;
    // Expects a logic_error whose text contains the missing name. A call that returns normally is
    // reported as a failure; an exception of another type passes through and fails the case.
    auto throwsNaming = [](auto call, std::string const& missing) {
        try {
            call();
            ADD_FAILURE() << "no exception for " << missing;
        } catch (std::logic_error const& e) {
            EXPECT_THAT(e.what(), HasSubstr(missing));
        }
    };
    // The system master is real too: it needs the device master.
    EXPECT_THROW(core.CreateSystemMaster(), std::bad_optional_access);
    EXPECT_FALSE(core.GetSystemMaster().has_value());
    EXPECT_FALSE(constCore.GetSystemMaster().has_value());
    // The device master is real: it needs the unit, and there is none yet.
    throwsNaming([&] { (void)std::addressof(core.CreateDeviceMaster(0)); }, "IUnit");
    EXPECT_FALSE(core.GetDeviceMaster().has_value());
    EXPECT_FALSE(constCore.GetDeviceMaster().has_value());
    throwsNaming([&] { core.GetSystemUnitSettings().GetUnit(); }, "IUnit");
}

// The second argument picks the level of the log line: false writes debug, true writes info. Both
// sleeps move the clock, 100ms + 250ms = 350ms, and are listed in their order.
TEST(TestBusiness, SleepAdvancesTheSteppedClockAndLogsLikeTheBusinessObject)
{
    LogLines logs;
    TestBusiness business;
    auto const before = business.time().now();
    business.Sleep(100ms, false);
    business.Sleep(250ms, true);
    EXPECT_EQ(business.time().now() - before, 350ms);
    EXPECT_EQ(business.time().sleeps(), (std::vector<std::chrono::milliseconds>{100ms, 250ms}));
    EXPECT_EQ(logs.texts("debug"), (std::vector<std::string>{"Sleep 100ms"})) << logs.output();
    EXPECT_EQ(logs.texts("info"), (std::vector<std::string>{"Sleep 250ms"})) << logs.output();
}

// The start-up calls are recorded as text with their arguments, the enumerator by its name, in the
// order they were made.
TEST(TestBusiness, RecordsStartUpCallsAndHandsOutItsObjects)
{
    TestBusiness business;
    business.ConfigureRfPathHw(2);
    business.InitLogbook();
    business.init();
    business.start(AutomaticRfOn::last, true);
    business.checkMeasuredValues();
    EXPECT_EQ(business.calls(), (std::vector<std::string>{"ConfigureRfPathHw(2)", "InitLogbook()", "init()",
                                                          "start(last, true)", "checkMeasuredValues()"}));
    EXPECT_EQ(&business.GetSystemUnitSettings(), &business.settings());
    // The index set through the first GetSystemConfig() is seen through the next one, so both hand
    // out the same object.
    business.GetSystemConfig().SlotOwnDeviceIndex(2);
    EXPECT_EQ(business.GetSystemConfig().ownDeviceIndex, 2u);
}

// These settings store what the setters get and record the setter calls with their arguments; the
// getters and connect leave no record.
TEST(TestSettings, StartsWithTheRealInitialValuesAndRecordsEachSetter)
{
    TestBusiness business;
    TestSettings& settings = business.settings();
    EXPECT_EQ(settings.AutomaticRfOn().value(), AutomaticRfOn::last);
    EXPECT_EQ(settings.ModeInterlock1Str(), "(interactive)");
    EXPECT_EQ(settings.ModeInterlock2Str(), "(automatic)");
    EXPECT_EQ(settings.FanCtrlModeStr(), "false(Mode 2)");
    EXPECT_TRUE(settings.GetFanCtrlAndChkActive());
    EXPECT_TRUE(settings.RfOnOffStopInCaseOfError());
    EXPECT_TRUE(settings.TempAndCurrentChkActive());
    EXPECT_TRUE(settings.psOnInStandby());

    std::vector<AutomaticRfOn> signalled;
    settings.AutomaticRfOn().connect([&](AutomaticRfOn mode) { signalled.push_back(mode); });
    // last is already the current value; the assignment still signals once.
    settings.SetAutomaticRfOn(AutomaticRfOn::last);
    // The mode is taken over although this business has no unit whose interlocks could be asked.
    settings.SetModeInterlock2(InterlockMode::interactive);
    settings.FanCtrlMode1(true);
    settings.TempAndCurrentChkActive(false);
    settings.TurnOff();
    EXPECT_EQ(signalled, (std::vector<AutomaticRfOn>{AutomaticRfOn::last}));
    EXPECT_EQ(settings.GetModeInterlock2().value(), InterlockMode::interactive);
    EXPECT_EQ(settings.FanCtrlModeStr(), "true(Mode 1)");
    EXPECT_FALSE(settings.TempAndCurrentChkActive());
    EXPECT_EQ(settings.calls(),
              (std::vector<std::string>{"SetAutomaticRfOn(last)", "SetModeInterlock2(interactive)",
                                        "FanCtrlMode1(true)", "TempAndCurrentChkActive(false)", "TurnOff()"}));
}

} // namespace
} // namespace businesslogic::vtx::test
