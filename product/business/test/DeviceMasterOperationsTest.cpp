// The device master's operations on the whole device: group selection,
// mute ready, the RF sample type, the probe voltages, the gain limits and
// the PABs' potentiometers by unit and bus, and the self test.

#include "device/DeviceMaster.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "businesslogic/vtx/StringUtils.h"
#include "device/paths/DeviceRfPathSignals.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IDeviceRfPathAmps.h"
#include "kit/LogLines.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/TestDevice.h"
#include "kx/testing/Wait.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::RfSampleTypeSetting;
using tarvel::vop::vtx::enums::TypeUnit;
using tarvel::vop::vtx::structs::PathConfigPab;
using tarvel::vop::vtx::structs::UnitBusPab;
using ::testing::HasSubstr;

/// Paths 0 to 3 of a device with one representative.
struct Operating
{
    // The second argument is the number of representatives, so the device has unit 0 and unit 1. A
    // lookup of unit 2 or above fails, which several tests rely on.
    Operating() : device(TypeUnit::VTA930FG50, 1)
    {
        // Paths are created in ascending order, so paths[n] is path n and the tests can use one
        // number for both.
        for (unsigned n = 0; n < 4; ++n) {
            paths.push_back(device.master().PathCreate(n));
        }
    }

    std::vector<bool> selection() const
    {
        std::vector<bool> selected;
        for (auto* path : paths) {
            selected.push_back(path->Selected());
        }
        return selected;
    }

    TestDevice device;
    // The pointers are borrowed from the device master and are not deleted here, so they must not
    // be used once the device is gone.
    std::vector<IDeviceRfPath*> paths;
};

TEST(DeviceMasterOperations, GroupsAreSelectedByPositionAndAnythingElseDeselectsAll)
{
    LogLines logs;
    Operating test;
    auto& master = test.device.master();
    // The group numbers 5 and 9 differ from the positions 0 and 1 on purpose. SelectRfPathGroup
    // takes the position in order of creation, so index 1 means group 9 with paths 1 and 3.
    master.RfPathGroupCreate(5).InitRfPaths(master.Paths().getAll(), {2});
    master.RfPathGroupCreate(9).InitRfPaths(master.Paths().getAll(), {1, 3});

    EXPECT_TRUE(master.SelectRfPathGroup(1, 7));
    EXPECT_EQ(test.selection(), (std::vector<bool>{false, true, false, true}));
    // Moving to the other group also deselects paths 1 and 3, so at most one group's paths are
    // selected after a call.
    EXPECT_TRUE(master.SelectRfPathGroup(0, 7));
    EXPECT_EQ(test.selection(), (std::vector<bool>{false, false, true, false}));
    // UnselectIndex is a regular request: it deselects all paths like an unknown index does, but
    // without an error line.
    EXPECT_TRUE(master.SelectRfPathGroup(DeviceMaster::UnselectIndex, 0));
    EXPECT_EQ(test.selection(), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(logs.texts("error").empty()) << logs.output();

    // Something has to be selected first, otherwise the deselection by the bad index below would
    // not be visible.
    master.SelectRfPathGroup(1, 7);
    // With two groups the valid positions are 0 and 1, so 2 is the first one out of range. The
    // call still answers true; only the error line tells it from a selection that worked.
    EXPECT_TRUE(master.SelectRfPathGroup(2, 7));
    EXPECT_EQ(test.selection(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(logs.texts("error"),
              std::vector<std::string>{"SelectRfPathGroup deviceMaster.0 2(index) out of 2(groups)"});
    EXPECT_EQ(logs.count("SelectRfPathGroup deviceMaster.0 group 2"), 1u);
}

TEST(DeviceMasterOperations, MuteReadyRunsOnEveryUnitAtOnce)
{
    TestDevice device(TypeUnit::VTA930FG50, 2);
    auto& log = device.log();
    // A latch holds the call inside its unit until it is released. If the master ran the units one
    // after the other, the first held call would keep the second from starting and held() would
    // stay at 1.
    log.latch(1, "ActivateMuteReady");
    log.latch(2, "ActivateMuteReady");
    std::atomic<bool> done{false};
    // ActivateMuteReady doesn't return while a unit is held, so it needs its own thread to leave
    // this one free to release the latches.
    std::thread mute([&] { done = device.master().ActivateMuteReady(true); });
    ASSERT_TRUE(kx::testing::waitUntil([&] { return log.held() == 2; })) << "both units are in it together";
    log.release(1, "ActivateMuteReady");
    log.release(2, "ActivateMuteReady");
    mute.join();
    // The result is only meaningful after the join; before it, false could simply mean not
    // finished.
    EXPECT_TRUE(done);
    // Unit 0 isn't latched and keeps its own list of calls, which shows that it takes part along
    // with the two representatives.
    EXPECT_EQ(device.unit0.calls(), std::vector<std::string>{"ActivateMuteReady(true)"});
}

TEST(DeviceMasterOperations, TheRfSampleTypeIsLoggedWithItsNumberAndName)
{
    LogLines logs;
    TestDevice device;
    device.master().SetRfSampleType(RfSampleTypeSetting::reflected);
    EXPECT_EQ(logs.count("SetRfSampleType deviceMaster.0 1(reflected)"), 1u) << logs.output();
    EXPECT_EQ(DeviceMaster::RfSampleTypeStr(RfSampleTypeSetting::forward), "0(forward)");
    // The value 5 has no enumerator: the number is still printed and the name between the
    // parentheses stays empty.
    EXPECT_EQ(DeviceMaster::RfSampleTypeStr(static_cast<RfSampleTypeSetting>(5)), "5()");
}

TEST(DeviceMasterOperations, ProbeVoltagesComeFromTheGroupsFirstPathsActiveDetector)
{
    LogLines logs;
    Operating test;
    auto& master = test.device.master();
    // Path 1 comes first in the group, so its active detector decides. Path 2 gets none, and
    // reading from it would not lead to unit 1, bus 0, module 1.
    master.RfPathGroupCreate(4).InitRfPaths(master.Paths().getAll(), {1, 2});
    // This group never gets any paths and serves the empty case further down.
    master.RfPathGroupCreate(6);
    test.paths[1]->GetSignals().activePd = tarvel::vop::vtx::structs::UnitBusModule{1, 0, 1};
    // The kit returns the same voltage for both directions, so the values alone can't tell forward
    // from reflected; the recorded calls below do that.
    test.device.unit(1).setProbeMv(12.5);

    EXPECT_EQ(master.PdFwdProbeMvGet(4), 12.5);
    EXPECT_EQ(master.PdRflProbeMvGet(4), 12.5);
    EXPECT_EQ(test.device.log().texts(),
              (std::vector<std::string>{"1 pdFwdProbeMvGet(0.1)", "1 pdRflProbeMvGet(0.1)"}));
    EXPECT_EQ(logs.count("deviceMaster.0 PdFwdProbeMvGet activePd = 'unit: 1 - bus: 0 - module: 1'"), 1u)
        << logs.output();

    logs.clear();
    // Here the argument is the group number, unlike the position in SelectRfPathGroup. Three
    // failures follow: no group 3, group 6 without paths, and a detector on unit 7, which doesn't
    // exist. Each answers 0.0, which is also a possible voltage, so only the error lines tell them
    // apart.
    EXPECT_EQ(master.PdFwdProbeMvGet(3), 0.0);
    EXPECT_EQ(master.PdFwdProbeMvGet(6), 0.0);
    test.paths[1]->GetSignals().activePd = tarvel::vop::vtx::structs::UnitBusModule{7, 0, 0};
    EXPECT_EQ(master.PdRflProbeMvGet(4), 0.0);
    EXPECT_EQ(logs.texts("error"), (std::vector<std::string>{
                                       "deviceMaster.0 PdFwdProbeMvGet deviceRfPathGroup3 doesn't exist",
                                       "deviceMaster.0 PdFwdProbeMvGet deviceRfPathGroup->Paths() is EMPTY",
                                       "GetUnit deviceMaster.0 has no unit 7",
                                   }));
    // The detector is logged even when its unit can't be found, which leaves a trace of the
    // address that failed.
    EXPECT_EQ(logs.count("deviceMaster.0 PdRflProbeMvGet activePd = 'unit: 7 - bus: 0 - module: 0'"), 1u);
}

TEST(DeviceMasterOperations, GainLimitsAreReadFromTheFirstAndSetOnEveryPathOfTheAmplifier)
{
    LogLines logs;
    Operating test;
    auto& master = test.device.master();
    // This amplifier is listed in both paths through fillDefault, and its address is what the
    // calls below use to find the paths. The active preamplifier is a different one, unit 0, bus
    // 0, module 1.
    auto const active = UnitBusModule(1, 0, 2);
    for (auto* path : {test.paths[1], test.paths[3]}) {
        path->amps().fillDefault(1, {{{0, 2}, AmpType::preAmpFG}});
        path->GetSignals().activePreAmp = tarvel::vop::vtx::structs::UnitBusModule{0, 0, 1};
    }
    auto& preAmp = test.device.parts0.amps.addPre({0, 1});
    // The range has to contain the values set below, 20.0 and -5.0, for both to be accepted
    // unchanged.
    preAmp.setGainLimits(-30.0, 30.0);
    // The two paths start with different limits, so the 12.0 read back proves that path 1, the
    // first match, answers. The set then overwrites both with 20.0.
    test.paths[1]->InitUserGainMax(12.0);
    test.paths[3]->InitUserGainMax(14.0);

    auto const read = master.GainMaxGet(active.unit, active.bus, active.module);
    EXPECT_EQ(read.value, 12.0);
    EXPECT_EQ(read.errorMessage, "");
    EXPECT_EQ(master.GainMaxSet(1, 0, 2, 20.0), "");
    EXPECT_EQ(test.paths[1]->GetSignals().userGainMax.value(), 20.0);
    EXPECT_EQ(test.paths[3]->GetSignals().userGainMax.value(), 20.0);
    EXPECT_EQ(master.GainMinSet(1, 0, 2, -5.0), "");
    EXPECT_EQ(master.GainMinGet(1, 0, 2).value, -5.0);

    // No path lists module 3. The value 0.0 is also a valid gain, so a caller has to look at
    // errorMessage before using it.
    auto const missing = master.GainMaxGet(1, 0, 3);
    EXPECT_EQ(missing.value, 0.0);
    EXPECT_EQ(missing.errorMessage, "Dev0.unit1.bus0.amp3 not found");
    EXPECT_EQ(master.GainMinSet(2, 0, 2, 1.0), "Dev0.unit2.bus0.amp2 not found");
    EXPECT_THAT(logs.texts("warning"),
                ::testing::Contains("GainMaxGet deviceMaster.0 GainMaxGet(1, 0, 3) FAILED - value: 0 - errorMessage: "
                                    "Dev0.unit1.bus0.amp3 not found"));
}

TEST(DeviceMasterOperations, PabPotentiometersAreSetOnTheUnitAndEveryMatchingPath)
{
    struct Row
    {
        std::string text;
        unsigned unit;
        std::string result;
        std::vector<std::string> calls;
        unsigned poti; // on both paths afterwards
    };
    // The text is read as hexadecimal: 1F is 1*16 + 15 = 31, and 3ff is 1023, the top of the
    // range. Leading blanks, a plus sign and lower case are accepted, and reading stops at the
    // first other character, so 1FZ is 31 as well. Text with no digit at its start fails the
    // conversion. 400 is 4*256 = 1024, one too many. In the last row the unit is missing, yet both
    // paths take the 7 although an error is returned.
    for (auto const& row : {
             Row{"1F", 1, "", {"1 potiPs(0, 31)"}, 31},
             Row{"1FZ", 1, "", {"1 potiPs(0, 31)"}, 31},
             Row{" +3ff", 1, "", {"1 potiPs(0, 1023)"}, 1023},
             Row{"xyz", 1, "exception occurred during converting potiValue (xyz) to integer", {}, 300},
             Row{"-1", 1, "potiValue (-1) out of range 0..1023", {}, 300},
             Row{"400", 1, "potiValue (400) out of range 0..1023", {}, 300},
             Row{"7", 2, "'unit.'2 not found", {}, 7},
         }) {
        SCOPED_TRACE(row.text);
        LogLines logs;
        Operating test;
        auto& master = test.device.master();
        for (auto* path : {test.paths[0], test.paths[2]}) {
            path->PabAdd(UnitBusPab{row.unit, 0});
            // Both paths start at 300, a value no row sets, so a 300 afterwards means the request
            // was rejected before it reached the paths.
            path->PabPotiSet(PathConfigPab{row.unit, 0, 300});
        }
        EXPECT_EQ(master.PabPotiSet(row.unit, 0, row.text), row.result);
        // The rejected texts leave this list empty, so the conversion and the range check come
        // before the unit is touched.
        EXPECT_EQ(test.device.log().texts(), row.calls);
        EXPECT_EQ(test.paths[0]->Pabs().at(UnitBusModule(row.unit, 0, 0)), row.poti);
        EXPECT_EQ(test.paths[2]->Pabs().at(UnitBusModule(row.unit, 0, 0)), row.poti);
        // A result that isn't empty is an error text, and the same text ends the warning line.
        if (!row.result.empty()) {
            EXPECT_THAT(logs.texts("warning"),
                        ::testing::Contains("PabPotiSet deviceMaster.0 PabPotiSet(" + std::to_string(row.unit) +
                                            ", 0, " + row.text + ") FAILED - " + row.result));
        } else {
            // Two lines are expected because two paths hold the PAB, each logging its own change.
            // The address [1, 0] is fixed text, so a further successful row must use unit 1 or
            // adapt it.
            EXPECT_EQ(logs.count("PabPotiSet deviceMaster.0..pab[1, 0] was changed from '300' to '" +
                                 std::to_string(row.poti) + "'"),
                      2u)
                << logs.output();
        }
    }
}

TEST(DeviceMasterOperations, APabPotentiometerWithoutAPathIsNotFound)
{
    Operating test;
    auto& master = test.device.master();
    EXPECT_EQ(master.PabPotiSet(1, 1, "10"), "'pab' not found");
    // Hexadecimal 10 is 16, and the unit has already received it when the search for a matching
    // path fails. An error from PabPotiSet thus doesn't mean that nothing was changed.
    EXPECT_EQ(test.device.log().texts(), std::vector<std::string>{"1 potiPs(1, 16)"});
    auto const read = master.PabPotiGet(1, 1);
    EXPECT_EQ(read.value, 0u);
    EXPECT_EQ(read.errorMessage, "Dev0.unit1.bus1.pab not found");
    test.paths[3]->PabAdd(UnitBusPab{1, 1});
    test.paths[3]->PabPotiSet(PathConfigPab{1, 1, 222});
    // The unit was last given 16, but 222 is returned: the reading comes from the path that holds
    // the PAB and not from the unit.
    EXPECT_EQ(master.PabPotiGet(1, 1).value, 222u);
}

TEST(DeviceMasterOperations, TheSelfTestOnlyLogs)
{
    Operating test;
    // The capture starts after the device is built, because the comparison below covers all lines
    // and would otherwise include those of the construction.
    LogLines logs;
    test.device.master().StartSelfTest();
    EXPECT_EQ(logs.texts(), std::vector<std::string>{"StartSelfTest deviceMaster.0"});
    EXPECT_TRUE(test.device.log().calls().empty());
    EXPECT_TRUE(test.device.master().SwitchesUpdate(2));
}

} // namespace
} // namespace businesslogic::vtx::test
