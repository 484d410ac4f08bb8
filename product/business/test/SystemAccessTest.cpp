// System access (reboot and power-off actions) and the system
// configuration's device list.

#include "SysAccess.h"
#include "SystemConfig.h"

#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/LogLines.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::structs::DeviceConfig;

// Exercises the installable reboot and power-off actions and the slots that fill the system
// configuration. The action tests count calls through captured variables and compare the log
// lines, and one of them runs Reset from a second thread while an action is held inside its call.
// The configuration test starts from a given device list, passes a new one in and compares the
// resulting list and messages.
TEST(SysAccess, ActionsRunWhenInstalledAndAreOnlyLoggedOtherwise)
{
    struct Row
    {
        std::string what;
        // Runs before the row's LogLines is created, so messages from installing or resetting are
        // not part of the comparison.
        std::function<void(SysAccess&)> setUp;
        std::vector<std::string> errors;
        std::vector<std::string> infos;
        unsigned reboots;
        unsigned poweroffs;
    };
    unsigned reboots = 0;
    unsigned poweroffs = 0;
    // Captures the counters by reference, so the copies of this lambda held by the rows all count
    // into the same two variables.
    auto install = [&](SysAccess& access) {
        access.SetFuncReboot([&] { ++reboots; });
        access.SetFuncPoweroff([&] { ++poweroffs; });
    };
    // An installed action logs an info line that ends in a space, an absent one logs an error with
    // "disconnected" and does nothing else. After Reset both actions behave as if they had never
    // been installed.
    std::vector<Row> const rows{
        {"nothing installed", [](SysAccess&) {}, {"SetReboot disconnected", "SetPoweroff disconnected"}, {}, 0, 0},
        {"both installed", install, {}, {"SetReboot ", "SetPoweroff "}, 1, 1},
        {"after Reset",
         [&](SysAccess& access) {
             install(access);
             access.Reset();
         },
         {"SetReboot disconnected", "SetPoweroff disconnected"},
         {},
         0,
         0},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        // The rows share the counters, so each row has to start from zero.
        reboots = poweroffs = 0;
        SysAccess access;
        row.setUp(access);
        LogLines logs;
        access.SetReboot();
        access.SetPoweroff();
        EXPECT_EQ(reboots, row.reboots);
        EXPECT_EQ(poweroffs, row.poweroffs);
        EXPECT_EQ(logs.texts("error"), row.errors) << logs.output();
        EXPECT_EQ(logs.texts("info"), row.infos) << logs.output();
    }
}

// Reset must neither wait for a running action nor destroy the function object that the action is
// still executing in. The action is therefore held in the middle while Reset runs, and afterwards
// uses data that its own closure keeps alive.
TEST(SysAccess, ResetWhileAnActionRunsReturnsAndTheActionCompletes)
{
    SysAccess access;
    // One latch tells the test that the action has been entered, the other holds the action there
    // until Reset has returned.
    std::latch started(1);
    std::latch release(1);
    auto state = std::make_shared<std::string>("rebooting");
    std::string seen;
    access.SetFuncReboot([&started, &release, &seen, state] {
        started.count_down();
        release.wait();
        // Read only after Reset has returned, so this needs the captured pointer to have survived
        // it.
        seen = *state;
    });
    // From here on the string is owned by the installed action alone; if Reset destroyed the
    // running closure, the string would go with it.
    state.reset();

    auto running = std::async(std::launch::async, [&] { access.SetReboot(); });
    started.wait();
    // Runs on its own thread so that the wait below can put a time limit on Reset.
    auto reset = std::async(std::launch::async, [&] { access.Reset(); });
    ASSERT_EQ(reset.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "Reset waited for the action";
    // A wait of zero only queries the state: the action was still running when Reset returned.
    EXPECT_EQ(running.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    release.count_down();
    ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    running.get();
    EXPECT_EQ(seen, "rebooting");

    LogLines logs;
    // Reset did take effect for later calls, although the running one was allowed to finish.
    access.SetReboot();
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{"SetReboot disconnected"}));
}

TEST(SystemConfig, TheDeviceListIsReplacedAndAnEmptyListLeavesOneDefaultDevice)
{
    // What the configuration is expected to fall back to: one enabled device with one path and one
    // group.
    DeviceConfig const dummy{.enabled = true, .noOfRfPaths = 1, .noOfRfPathGroups = 1};
    DeviceConfig const a{.enabled = true, .noOfRfPaths = 4, .noOfRfPathGroups = 2};
    DeviceConfig const b{.enabled = false, .noOfRfPaths = 2, .noOfRfPathGroups = 1};
    struct Row
    {
        std::string what;
        // The devices present before the call; none of them may survive it.
        std::vector<DeviceConfig> kept;
        std::vector<DeviceConfig> list;
        std::vector<DeviceConfig> expected;
        std::vector<std::string> errors;
        std::vector<std::string> infos;
    };
    // The logged number is that of the received list, so an empty list reports 0 although one
    // device results. That case logs the added dummy as an error and does not report "Devices
    // updated." A filled list is taken over in its given order, here b before a.
    std::vector<Row> const rows{
        {"empty list on an empty table",
         {},
         {},
         {dummy},
         {"SystemConfig: Dummy-Device added."},
         {"SystemConfig: no. of devices = '0'"}},
        {"empty list on a filled table",
         {a, b},
         {},
         {dummy},
         {"SystemConfig: Dummy-Device added."},
         {"SystemConfig: no. of devices = '0'"}},
        {"a list replaces everything",
         {dummy},
         {b, a},
         {b, a},
         {},
         {"SystemConfig: no. of devices = '2'", "SystemConfig: Devices updated."}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        SystemConfig config;
        EXPECT_EQ(config.ownDeviceIndex, 0u);
        config.devices = row.kept;
        LogLines logs;
        config.SlotDevices(row.list);
        EXPECT_EQ(config.devices, row.expected);
        EXPECT_EQ(logs.texts("error"), row.errors) << logs.output();
        EXPECT_EQ(logs.texts("info"), row.infos) << logs.output();
    }
    SystemConfig config;
    // The index is stored as given; the test sets up no matching device list for it.
    config.SlotOwnDeviceIndex(3);
    EXPECT_EQ(config.ownDeviceIndex, 3u);
}

} // namespace
} // namespace businesslogic::vtx::test
