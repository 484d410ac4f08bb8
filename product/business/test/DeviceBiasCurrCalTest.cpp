// The device's bias-current calibration: its five phases on all units,
// the wind-down after a failed or throwing phase, and the PAB values each
// unit gets from the first path.

#include "device/DeviceBiasCurrCal.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/StringUtils.h"
#include "device/paths/IDeviceRfPath.h"
#include "kit/LogLines.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/TestDevice.h"
#include "kx/testing/Wait.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::TypeUnit;
using Operations = std::vector<std::string>;

/// A three-unit device with a configured path 0.
struct Calibrating
{
    Calibrating() : device(TypeUnit::VTA930CDE400, 2)
    {
        // The path has to be filled before a calibration, as the units' PAB values come from it.
        device.equip(*device.master().PathCreate(0));
        // Calls recorded during the set-up are dropped, so the tests compare the operations of the
        // calibration alone.
        device.log().clear();
    }

    TestDevice device;
};

// The rule behind the table is that each prepare step that was begun gets its finish step, even if
// the prepare itself failed, and in reverse order. A failure in preparePowerSupplies leaves the
// main amplifiers untouched, so finishMainAmps is missing there. From prepareMainAmps on both
// finish steps run.
TEST(DeviceBiasCurrCal, AFailedPhaseWindsDownWhatWasPreparedOnEveryUnit)
{
    struct Row
    {
        char const* failing; // nullptr: none
        bool throws;
        bool result;
        Operations operations;
        char const* line;
    };
    Operations const all{"preparePowerSupplies", "prepareMainAmps", "execute", "finishMainAmps",
                         "finishPowerSupplies"};
    for (auto const& row : {
             Row{nullptr, false, true, all, nullptr},
             Row{"preparePowerSupplies", false, false, {"preparePowerSupplies", "finishPowerSupplies"},
                 "operator() prepare power failed"},
             Row{"prepareMainAmps", false, false,
                 {"preparePowerSupplies", "prepareMainAmps", "finishMainAmps", "finishPowerSupplies"},
                 "operator() prepare main failed"},
             Row{"execute", false, false, all, "operator() execute failed"},
             Row{"execute", true, false, all, "operator() execute failed"},
         }) {
        SCOPED_TRACE(row.failing ? row.failing : "none");
        LogLines logs;
        Calibrating test;
        if (row.failing != nullptr && row.throws) {
            // The fault is set on unit 1 alone. Units 0 and 2 succeed in the phase and still have
            // to stop and wind down with it, which the loop over all units checks.
            test.device.log().fail(1, row.failing, "calibration broke");
        } else if (row.failing != nullptr) {
            test.device.log().answer(1, row.failing, false);
        }
        EXPECT_EQ(test.device.master().BiasCurrCalExecute(), row.result);
        for (unsigned unit = 0; unit < 3; ++unit) {
            SCOPED_TRACE(unit);
            EXPECT_EQ(test.device.log().operations(unit), row.operations);
        }
        if (row.line != nullptr) {
            // One line per failed phase is expected and not one per unit.
            EXPECT_EQ(logs.count(row.line), 1u) << logs.output();
        }
        if (row.throws) {
            // A thrown exception is caught inside the calibration and turned into the result
            // false, with its text kept in the log.
            EXPECT_EQ(logs.count("Execute exception: calibration broke"), 1u) << logs.output();
        }
    }
}

TEST(DeviceBiasCurrCal, AFailedMainFinishIsReportedAloneAndFailsTheCalibration)
{
    LogLines logs;
    Calibrating test;
    // All earlier phases succeed here. The failure comes during the wind-down on one unit, and the
    // whole calibration still counts as failed. The single error line also shows that finishing
    // the power supplies afterwards reported nothing.
    test.device.log().answer(2, "finishMainAmps", false);
    EXPECT_FALSE(test.device.master().BiasCurrCalExecute());
    EXPECT_EQ(logs.texts("error"), std::vector<std::string>{"FinishMainAndPower finish main failed"})
        << logs.output();
}

TEST(DeviceBiasCurrCal, EachPhaseRunsOnAllUnitsAtOnce)
{
    Calibrating test;
    auto& log = test.device.log();
    // Units 0 and 2 are held inside execute. If the units ran one after the other, unit 0 would
    // block the rest and the log would stop at one call. Two held calls and three in total are
    // possible only when they run side by side.
    log.latch(0, "execute");
    log.latch(2, "execute");
    std::atomic<bool> result{false};
    std::thread calibration([&] { result = test.device.master().BiasCurrCalExecute(); });
    ASSERT_TRUE(kx::testing::waitUntil([&] { return log.held() == 2 && log.callsOf("execute").size() == 3; }));
    // The next phase must wait for the slowest unit. Unit 1 is not held, and yet no unit may start
    // finishing while 0 and 2 are still executing.
    EXPECT_TRUE(log.callsOf("finishMainAmps").empty());
    log.release(0, "execute");
    log.release(2, "execute");
    calibration.join();
    EXPECT_TRUE(result);
}

TEST(DeviceBiasCurrCal, EveryUnitGetsItsPabsOfTheFirstPath)
{
    Calibrating test;
    auto& path = *test.device.master().Paths().getAll().front();
    EXPECT_TRUE(test.device.master().BiasCurrCalExecute());
    for (auto const& call : test.device.log().callsOf("preparePowerSupplies")) {
        std::string expected;
        for (auto const& [slot, poti] : path.Pabs(call.unit)) {
            // The expected text lists bus and value pairs separated by blanks: bus 0 with 10 and
            // bus 1 with 20 would read "0:10 1:20". The order is that of the path's own list.
            expected += (expected.empty() ? "" : " ") + createStr(slot.bus, ":", poti);
        }
        EXPECT_EQ(call.arguments, expected) << "unit " << call.unit;
    }
    // The loop above would also pass without a single call, so the count makes sure that each of
    // the three units was asked, including the one with nothing to set.
    EXPECT_EQ(test.device.log().callsOf("preparePowerSupplies").size(), 3u);
    EXPECT_TRUE(path.Pabs(2).empty()) << "unit 2 has none: an empty list";
    EXPECT_FALSE(path.Pabs(0).empty());
}

TEST(DeviceBiasCurrCal, WithoutPathsNothingIsCalibrated)
{
    // No path is created, so there are no values to calibrate with. This counts as success, and no
    // unit is called at all.
    TestDevice device(TypeUnit::VTA930CDE400, 2);
    EXPECT_TRUE(device.master().BiasCurrCalExecute());
    EXPECT_TRUE(device.log().calls().empty());
    // Built directly on an empty list, the calibration has no first path. GetPath then throws, so
    // the list has to be checked before it is called.
    std::vector<IDeviceRfPath*> const none;
    DeviceBiasCurrCal calibration(device.master().Units(), none);
    EXPECT_THROW(calibration.GetPath(), std::out_of_range);
}

} // namespace
} // namespace businesslogic::vtx::test
