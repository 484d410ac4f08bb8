// The device's RF switching: the data each unit's step gets in both modes,
// the all-units mode's steps that wait for every unit, the unwinding of a
// failed or throwing step, and the requests without a selected path.

#include "device/DeviceRfOperate.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "businesslogic/vtx/StringUtils.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IDeviceRfPathAmps.h"
#include "device/paths/IDeviceRfPathPds.h"
#include "device/paths/PathOperations.h"
#include "kit/LogLines.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/TestDevice.h"
#include "kx/testing/Wait.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::OperatingClass;
using tarvel::vop::vtx::enums::OutputMode;
using tarvel::vop::vtx::enums::TypeUnit;
using ::testing::HasSubstr;

/// A device of `type` whose path 0 is configured and selected.
struct Switching
{
    // The setup goes through the path's own interface, so it leaves calls behind in the device's
    // log. Clearing that log last lets a test compare the recorded operations with exact lists.
    explicit Switching(TypeUnit type = TypeUnit::VTA930FG50, unsigned extraUnits = 0) : device(type, extraUnits)
    {
        path.InitOperatingClass(OperatingClass::AB);
        path.InitOutputMode(OutputMode::Power);
        // These two gains come back as "-20.00, 3.00" in the pre-amplifier data of the third on
        // step.
        path.InitUserGainMin(-20.0);
        path.InitUserGain(3.0);
        path.Select(true);
        device.log().clear();
    }

    // Runs as the initializer of `path`, before the constructor body, so the settings made there
    // act on a path that is already equipped and initialized for the master's type.
    static IDeviceRfPath& configured(TestDevice& device)
    {
        auto& path = *device.master().PathCreate(0);
        device.equip(path);
        path.Init(device.master().Type());
        return path;
    }

    std::vector<std::string> operations(unsigned unit) { return device.log().operations(unit); }

    // Must stay declared before `path`: members are initialized in declaration order, and
    // `configured` already uses the device.
    TestDevice device;
    IDeviceRfPath& path = configured(device);
};

// Unit 0 runs the three on steps in order, and the extra unit 1 gets no call although it belongs
// to the same device.
TEST(DeviceRfOperate, OutsideCdeAndDeUnitZeroAloneGetsThePathsData)
{
    Switching test(TypeUnit::VTA930FG50, 1);
    auto& path = test.path;
    EXPECT_TRUE(test.device.master().SetRfOn(true));
    auto const amps = path.amps().get(0);
    auto const pds = path.pds().get(0);
    // Guards the text comparison below: with empty settings, a step that received no modules would
    // produce the same text as the expected one.
    ASSERT_FALSE(amps.empty());
    ASSERT_FALSE(pds.empty());
    auto const preAmps = PathOperations(path).GetRfOnPreAmps(0);
    EXPECT_TRUE(preAmps.hasActivePreAmp);
    // In "0:895" the bus comes first and the potentiometer value second, the same form the
    // all-units test builds by hand.
    EXPECT_EQ(test.device.log().texts(),
              (std::vector<std::string>{"0 onStep1(0:895)",
                                        "0 onStep2(AB, Power, amps{" + settingsText(amps) + "}, pds{" +
                                            settingsText(pds) + "})",
                                        "0 onStep3(" + preAmpsText(preAmps) + ")"}));
    // The expected pre-amplifier text above is computed by `PathOperations`, so this literal ties
    // it to the gains set in `Switching`.
    EXPECT_THAT(preAmpsText(preAmps), HasSubstr("-20.00, 3.00"));
    EXPECT_TRUE(test.operations(1).empty());
}

// Holds unit 1 inside the first step to prove the barrier between steps. `SetRfOn` cannot return
// while the latch is closed, which is why it runs on a second thread.
TEST(DeviceRfOperate, InCdeEveryUnitTakesEachStepAndTheNextWaitsForAll)
{
    Switching test(TypeUnit::VTA930CDE400, 2);
    auto& log = test.device.log();
    // The latch has to be closed before the thread starts; otherwise unit 1 could pass the first
    // step before the test looks.
    log.latch(1, "RfOnPowerSupplies");
    std::atomic<bool> result{false};
    std::thread rfOn([&] { result = test.device.master().SetRfOn(true); });
    // Three recorded calls with one still held mean that units 0 and 2 were started without
    // waiting for unit 1.
    ASSERT_TRUE(kx::testing::waitUntil([&] {
        return log.held(1, "RfOnPowerSupplies") == 1 && log.callsOf("RfOnPowerSupplies").size() == 3;
    }));
    EXPECT_TRUE(log.callsOf("RfOnMainAmps").empty()) << "step 2 waits for unit 1";
    // Has to come before the join, which would otherwise wait forever for the held step.
    log.release(1, "RfOnPowerSupplies");
    rfOn.join();
    EXPECT_TRUE(result);
    auto const on = std::vector<std::string>{"RfOnPowerSupplies", "RfOnMainAmps", "RfOnPreAmps"};
    for (unsigned unit = 0; unit < 3; ++unit) {
        SCOPED_TRACE(unit);
        EXPECT_EQ(test.operations(unit), on);
    }
    // Each unit gets its own share of the path.
    for (auto const& call : log.callsOf("RfOnPowerSupplies")) {
        // Rebuilds the text of one unit's PABs as bus:potentiometer pairs with a space between
        // them: bus 0 and bus 1 at 437 would give "0:437 1:437". A unit without PABs leaves it
        // empty.
        std::string expected;
        for (auto const& [slot, poti] : test.path.Pabs(call.unit)) {
            expected += (expected.empty() ? "" : " ") + createStr(slot.bus, ":", poti);
        }
        EXPECT_EQ(call.arguments, expected) << "unit " << call.unit;
    }
    EXPECT_TRUE(test.path.Pabs(2).empty()) << "unit 2 has no PABs: an empty list";
    for (auto const& call : log.callsOf("RfOnPreAmps")) {
        EXPECT_EQ(call.arguments, preAmpsText(PathOperations(test.path).GetRfOnPreAmps(call.unit)));
        // Comparing the two truth values checks both directions: unit 2 must report the active
        // pre-amplifier, and units 0 and 1 must not.
        EXPECT_EQ(call.arguments.starts_with("true"), call.unit == 2) << "the active pre-amplifier is on unit 2";
    }
    for (auto const& call : log.callsOf("RfOnMainAmps")) {
        // A substring is enough here because the arguments of this step also carry the operating
        // class, the output mode and the detectors.
        EXPECT_THAT(call.arguments, HasSubstr(settingsText(test.path.amps().get(call.unit))));
    }

    // Drops the on steps, so the lists below hold just the off sequence, which runs in the
    // opposite order: pre-amplifiers, main amplifiers, power supplies.
    log.clear();
    EXPECT_TRUE(test.device.master().SetRfOn(false));
    for (unsigned unit = 0; unit < 3; ++unit) {
        EXPECT_EQ(test.operations(unit),
                  (std::vector<std::string>{"RfOffPreAmps", "RfOffMainAmps", "RfOffPowerSupplies"}));
    }
}

// Each row breaks one operation of one unit, then checks the result, unit 0's complete call
// sequence and the exact error lines. A step that answers false is unwound from its own
// counterpart downwards, so a failed onStep2 leads to offStep2 and offStep3. A step that throws is
// unwound with the three off steps, even when it was the first.
TEST(DeviceRfOperate, AFailedOrThrowingStepUnwindsWhatWasSwitched)
{
    struct Row
    {
        char const* name;
        TypeUnit type;
        unsigned extraUnits;
        bool on;
        // The unit whose operation is broken; the expected sequence is still that of unit 0, which
        // may be a different one.
        unsigned unit;
        char const* operation;
        // Chooses between an exception with the text "boom" and a plain false answer. An exception
        // adds its own line in front of the usual failure lines.
        bool throws;
        // Unit 0's operations in order, including the one that failed.
        std::vector<std::string> unit0;
        std::vector<char const*> lines;
    };
    // Both off rows expect this full list: switching off carries on after a step that fails or
    // throws, and just the result and the log show the failure.
    std::vector<std::string> const allOff{"offStep1", "offStep2", "offStep3"};
    std::vector<std::string> const allOffOld{"RfOffPreAmps", "RfOffMainAmps", "RfOffPowerSupplies"};
    for (auto const& row : {
             Row{"power", TypeUnit::VTA930FG50, 0, true, 0, "onStep1", false, {"onStep1", "offStep3"},
                 {"On power failed", "device rf on failed"}},
             Row{"main", TypeUnit::VTA930FG50, 0, true, 0, "onStep2", false,
                 {"onStep1", "onStep2", "offStep2", "offStep3"}, {"On main failed", "device rf on failed"}},
             Row{"pre", TypeUnit::VTA930FG50, 0, true, 0, "onStep3", false,
                 {"onStep1", "onStep2", "onStep3", "offStep1", "offStep2", "offStep3"},
                 {"On pre failed", "device rf on failed"}},
             Row{"power throws", TypeUnit::VTA930FG50, 0, true, 0, "onStep1", true,
                 {"onStep1", "offStep1", "offStep2", "offStep3"},
                 {"PowerOn exception: boom", "On power failed", "device rf on failed"}},
             Row{"off", TypeUnit::VTA930FG50, 0, false, 0, "offStep1", false, allOff, {"device rf off failed"}},
             Row{"off throws", TypeUnit::VTA930FG50, 0, false, 0, "offStep2", true, allOff,
                 {"MainOff exception: boom", "device rf off failed"}},
             Row{"unit 1 throws", TypeUnit::VTA930CDE400, 2, true, 1, "RfOnMainAmps", true,
                 {"RfOnPowerSupplies", "RfOnMainAmps", "RfOffPreAmps", "RfOffMainAmps", "RfOffPowerSupplies"},
                 {"MainOn exception: boom", "On main failed", "device rf on failed"}},
         }) {
        SCOPED_TRACE(row.name);
        // Created anew for each row, so the error lines of one row cannot count for the next.
        LogLines logs;
        Switching test(row.type, row.extraUnits);
        if (row.throws) {
            test.device.log().fail(row.unit, row.operation, "boom");
        } else {
            test.device.log().answer(row.unit, row.operation, false);
        }
        EXPECT_FALSE(test.device.master().SetRfOn(row.on));
        EXPECT_EQ(test.operations(0), row.unit0);
        // Applies to the row where unit 1 throws: unit 2 must go through the same steps as unit 0
        // although neither of them failed.
        if (row.extraUnits > 0) {
            EXPECT_EQ(test.operations(2), test.operations(0)) << "every unit unwinds";
        }
        auto const errors = logs.texts("error");
        // Converts the row's C strings, so that the comparison is by content and also covers the
        // order and number of lines.
        std::vector<std::string> const expected(row.lines.begin(), row.lines.end());
        EXPECT_EQ(errors, expected) << logs.output();
    }
}

// Two throwing steps in a row: the second exception is contained like the first, offStep3 still
// runs, and the result is false.
TEST(DeviceRfOperate, AThrowingOffStepDoesNotSkipTheOthers)
{
    Switching test;
    test.device.log().fail(0, "offStep1", "first");
    test.device.log().fail(0, "offStep2", "second");
    EXPECT_FALSE(test.device.master().SetRfOn(false));
    EXPECT_EQ(test.operations(0), (std::vector<std::string>{"offStep1", "offStep2", "offStep3"}));
}

// Assembles the device by hand because the unit must lack its switching steps. Asking for them
// throws inside the first step, and `SetRfOn` turns that into a false result and an error line.
TEST(DeviceRfOperate, UnitZerosMissingStepsAreAFailureNotAnException)
{
    LogLines logs;
    TestUnit bare;
    TestBusiness business(bare);
    bare.setBusiness(business);
    bare.InitType(TypeUnit::VTA930FG50);
    TestUnitParts parts(business.unitCalls(), 0);
    bare.setPds(parts.pds);
    auto& master = business.CreateDeviceMaster(0);
    auto* path = master.PathCreate(0);
    path->Select(true);
    EXPECT_FALSE(master.SetRfOn(true));
    EXPECT_THAT(logs.texts("error"), ::testing::Contains(HasSubstr("PowerOn exception: TestUnit holds no IUnitRfOperate")));
    // `parts` is declared after `business` and so destroyed before it. Releasing the master here
    // keeps it from outliving the detectors in `parts`.
    business.GetDeviceMaster().reset();
}

// The stop setting changes the level and text of the success message, not the result. Changing it
// between two requests on the same device shows that it is read per request.
TEST(DeviceRfOperate, SuccessWithoutTheStopSettingIsAWarning)
{
    LogLines logs;
    Switching test;
    test.device.business.settings().RfOnOffStopInCaseOfError(false);
    EXPECT_TRUE(test.device.master().SetRfOn(true));
    EXPECT_EQ(logs.count("device rf on done (errors ignored)"), 1u);
    EXPECT_THAT(logs.texts("warning"), ::testing::Contains("device rf on done (errors ignored)"));
    test.device.business.settings().RfOnOffStopInCaseOfError(true);
    EXPECT_TRUE(test.device.master().SetRfOn(false));
    EXPECT_THAT(logs.texts("info"), ::testing::Contains("device rf off done"));
    EXPECT_THAT(logs.texts("info"), ::testing::Contains("SetRfOn deviceMaster.0 \"off\""));
}

// The two requests differ without a path: switching on is refused with one error line, switching
// off counts as done.
TEST(DeviceRfOperate, WithoutASelectedPathOnFailsAndOffHasNothingToDo)
{
    LogLines logs;
    Switching test(TypeUnit::VTA930FG50, 1);
    // Undoes the selection made by `Switching`; the path itself stays configured.
    test.path.Select(false);
    EXPECT_FALSE(test.device.master().SetRfOn(true));
    EXPECT_EQ(logs.texts("error"), std::vector<std::string>{"device rf on failed (no rf path selected)"});
    EXPECT_TRUE(test.device.master().SetRfOn(false));
    // Covers both requests and both units: neither the refused on nor the off reached a step.
    EXPECT_TRUE(test.device.log().calls().empty());
}

} // namespace
} // namespace businesslogic::vtx::test
