// The device's switch-port service: the associations of its paths' ports
// built at Init, the ports of the selected path set at each update, and
// its use by the device master (path selection, RF sample, switch update).

#include "device/SwitchPortService.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/DeviceRfPathSwPrtSwCfg.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/LogLines.h"
#include "kit/TestDevice.h"
#include "unit/switchPort/UnitSwPrtCfgReq.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::RfSampleTypeSetting;
using tarvel::vop::vtx::enums::SwitchType;
using tarvel::vop::vtx::enums::SwitchUse;
using tarvel::vop::vtx::structs::SwitchConfig;
using tarvel::vop::vtx::structs::SwitchPortSwitchConfig;
using Strings = std::vector<std::string>;
using Configs = std::vector<SwitchPortSwitchConfig>;

/// A device of unit 0 and the representative of unit 1. Unit 0: port 0 an
/// N_Radiall switcher, port 1 an SMA_Drum rfsps; unit 1: port 0 an SMA_Drum
/// switcher, port 1 undefined.
struct Ports
{
    // The paths are created in the order given, so a test can make a path's number differ from its
    // place.
    explicit Ports(std::vector<unsigned> pathNumbers = {0, 1})
    {
        unit0().Configs({SwitchConfig{SwitchType::N_Radiall, SwitchUse::switcher},
                         SwitchConfig{SwitchType::SMA_Drum, SwitchUse::rfsps}});
        unit1().Configs({SwitchConfig{SwitchType::SMA_Drum, SwitchUse::switcher}, SwitchConfig{}});
        for (unsigned n : pathNumbers) {
            device.master().PathCreate(n);
        }
    }

    UnitSwPrtCfg& unit0() { return device.parts(0).swPrtCfg.cfg; }
    UnitSwPrtCfg& unit1() { return device.parts(1).swPrtCfg.cfg; }
    /// The path with number `n`.
    IDeviceRfPath& path(unsigned n)
    {
        // Searches by the path's own number, as the order of the collection may be a different
        // one.
        for (auto* path : device.master().Paths().getAll()) {
            if (path->Index() == n) {
                return *path;
            }
        }
        throw std::out_of_range("no path " + std::to_string(n));
    }
    // Replaces the path's whole list. An entry reads unit, port, position, and the position for a
    // reflected sample; the last is 0 for the switcher ports here.
    void list(unsigned n, Configs configs) { path(n).SwPrtSwCfg().configs = std::move(configs); }
    /// Both units' port records, unit 0's first; then forgotten.
    Strings calls()
    {
        // The result is grouped by unit and not by time, so it shows the order of calls within a
        // unit but not between the two.
        Strings all = device.parts(0).swPrtCfg.ports.calls();
        for (auto const& call : device.parts(1).swPrtCfg.ports.calls()) {
            all.push_back(call);
        }
        // Each reading therefore covers only what happened since the one before, and a bare call
        // serves to discard the records of a setup.
        device.parts(0).swPrtCfg.ports.clearCalls();
        device.parts(1).swPrtCfg.ports.clearCalls();
        return all;
    }

    TestDevice device{tarvel::vop::vtx::enums::TypeUnit::VTA930FG50, 1};
};

// An N_Radiall port is driven by an impulse: the output for Pos1 goes on, and after 15ms both are
// switched off again. An SMA_Drum port instead keeps its output on, after the other one has been
// switched off.
Strings const Unit0Port0To1{"unit0 SwitchPort0.Out0 true", "unit0 SwitchPort0.Out1 false", "unit0 sleep 15ms",
                            "unit0 SwitchPort0.Out0 false", "unit0 SwitchPort0.Out1 false", "unit0 sleep 15ms"};

TEST(SwitchPortService, UpdatesSetThePortsOfTheSelectedPathByTheirUse)
{
    Ports ports;
    // Port 0 goes to position 1 whatever the sample; port 1 goes to 1 for a forward sample and to
    // 2 for a reflected one.
    ports.list(0, Configs{{0, 0, 1, 0}, {0, 1, 1, 2}});
    SwitchPortService service(ports.device.master().Paths(), ports.device.master().Units());
    LogLines logs;
    EXPECT_TRUE(service.Init()) << logs.output();
    EXPECT_EQ(logs.count("SwitchPortService: SwCfg 'Device32.Unit0.SwPort1.Sw = {SMA_Drum, rfsps}'"), 1U);
    EXPECT_EQ(logs.count("SwitchPortService: SwCfg 'Device0.Unit1.SwPort1.Sw = {undefined, undefined}' (IGNORED)"),
              1U)
        << logs.output();
    EXPECT_EQ(logs.count("SwitchPortService: AssCfg 'RfPath0 --> Unit0:SwPrt1 = {1(2), {SMA_Drum, rfsps}}'"), 1U);

    logs.clear();
    // The argument's type picks the update: a bool sets the sample type, an unsigned the path
    // number. That is why path numbers are written 0U in these calls.
    EXPECT_FALSE(service.SwitchesTryUpdate(true)) << "no path yet";
    EXPECT_EQ(logs.texts("warning"), Strings{"SwitchPortService: _SwitchesUpdate 'rfPathNo_' isn't initialized"});
    EXPECT_TRUE(ports.calls().empty());

    // A fresh service: the path known, the sample not yet.
    SwitchPortService fresh(ports.device.master().Paths(), ports.device.master().Units());
    ASSERT_TRUE(fresh.Init());
    logs.clear();
    // The result is false because the rfsps port had to be skipped, yet the switcher port, which
    // needs no sample type, is already set.
    EXPECT_FALSE(fresh.SwitchesTryUpdate(0U));
    EXPECT_EQ(ports.calls(), Unit0Port0To1);
    EXPECT_EQ(logs.texts("warning"),
              Strings{"SwitchPortService: _SwitchesUpdate Unit0.SwPort1 SKIPPED - 'isReflected_' isn't initialized"});
    EXPECT_EQ(logs.count("SwitchPortService: SwitchesTryUpdate(0) -> false"), 1U);

    struct Row
    {
        bool reflected;
        Strings rfsps;
    };
    // The output of the other position goes off before the wanted one goes on, so the two are
    // never on together. Reflected takes position 2 and thus Out1, not reflected takes position 1
    // and Out0.
    for (auto const& row : {Row{true, {"unit0 SwitchPort1.Out0 false", "unit0 SwitchPort1.Out1 true", "unit0 sleep 10ms"}},
                            Row{false, {"unit0 SwitchPort1.Out1 false", "unit0 SwitchPort1.Out0 true", "unit0 sleep 10ms"}}}) {
        SCOPED_TRACE(row.reflected);
        logs.clear();
        EXPECT_TRUE(fresh.SwitchesTryUpdate(row.reflected));
        // A new sample type sets all ports of the path again, so the switcher's impulse is
        // repeated although its position is the same.
        Strings expected = Unit0Port0To1;
        expected.insert(expected.end(), row.rfsps.begin(), row.rfsps.end());
        EXPECT_EQ(ports.calls(), expected);
        EXPECT_EQ(logs.count(std::string("SwitchPortService: SwitchesTryUpdate(") + (row.reflected ? "1" : "0") +
                             ") -> true"),
                  1U)
            << logs.output();
    }

    logs.clear();
    // A path without associations has nothing that could fail, so the update succeeds and moves no
    // port.
    EXPECT_TRUE(fresh.SwitchesTryUpdate(7U)) << "a path without list";
    EXPECT_TRUE(ports.calls().empty());
}

TEST(SwitchPortService, InitIgnoresEntriesItCannotAssociate)
{
    Ports ports;
    // Unit 1's port 1 is undefined; unit 0's port 0 twice on path 1.
    ports.list(0, Configs{{1, 1, 1, 0}, {1, 0, 2, 0}});
    // The first entry for a port wins: position 2 stays and the later position 1 is ignored. Unit
    // 3 does not exist, so its entry finds no configuration.
    ports.list(1, Configs{{0, 0, 2, 0}, {0, 0, 1, 0}, {3, 0, 1, 0}});
    SwitchPortService service(ports.device.master().Paths(), ports.device.master().Units());
    LogLines logs;
    // One ignored entry is enough for false, but the valid ones are still associated, as the
    // comparison below shows.
    EXPECT_FALSE(service.Init());
    EXPECT_EQ(logs.texts("warning"),
              (Strings{"SwitchPortService: AssCfg 'RfPath0 --> Unit1:SwPrt1 = {1(0), {undefined, undefined}} "
                       "(invalid -> IGNORED)",
                       "SwitchPortService: AssCfg 'RfPath1 --> Unit0:SwPrt0 = {1(0), {N_Radiall, switcher}}' "
                       "(exist -> IGNORED)",
                       "SwitchPortService: AssCfg 'RfPath1 --> Unit3:SwPrt0 = {1(0), {undefined, undefined}} "
                       "(invalid -> IGNORED)"}));
    using A = SwitchPortService::Association;
    // Each association holds unit and port, the use taken from the unit's configuration, and the
    // two positions of the entry. The ignored entries must leave no trace.
    EXPECT_EQ(service.associations(),
              (SwitchPortService::Associations{{0, {A{{1, 0}, SwitchUse::switcher, 2, 0}}},
                                               {1, {A{{0, 0}, SwitchUse::switcher, 2, 0}}}}));
    EXPECT_EQ(logs.count("SwitchPortService: Init() -> false"), 1U);
}

TEST(SwitchPortService, AUnitThatCannotAnswerLeavesTheOthersAssociated)
{
    Ports ports;
    ports.list(0, Configs{{0, 0, 1, 0}, {1, 0, 2, 0}});
    // Installs an empty function as the source of unit 1's configurations, so the request for them
    // fails.
    ports.device.unit(1).swPrtCfgReq().GetAll(UnitSwPrtCfgReq::GetAllFunction{});
    SwitchPortService service(ports.device.master().Paths(), ports.device.master().Units());
    LogLines logs;
    EXPECT_FALSE(service.Init());
    EXPECT_EQ(logs.count("SwitchPortService: _TryGetSwPortPortCfgs FAILED - DB callback function isn't adapted"), 1U)
        << logs.output();
    using A = SwitchPortService::Association;
    // Unit 1's entry on the same path is dropped, since its port's use can't be learned; unit 0's
    // stays.
    EXPECT_EQ(service.associations(),
              (SwitchPortService::Associations{{0, {A{{0, 0}, SwitchUse::switcher, 1, 0}}}}));
}

TEST(SwitchPortService, AMissingUnitFailsItsPortAndTheOthersAreStillSet)
{
    Ports ports;
    // The unit to be removed comes first in the list, so the test would notice an update that
    // stops at the first failure.
    ports.list(0, Configs{{1, 0, 2, 0}, {0, 0, 1, 0}});
    // A local copy that the service goes on referring to: units removed or added here after Init
    // are seen by its next update. It has to outlive the service.
    DeviceUnits units = ports.device.master().Units();
    SwitchPortService service(ports.device.master().Paths(), units);
    ASSERT_TRUE(service.Init());
    // Only after Init, so the association with unit 1 exists and the failure comes up when the
    // port is to be set.
    units.erase(1);
    LogLines logs;
    EXPECT_FALSE(service.SwitchesTryUpdate(0U));
    EXPECT_EQ(logs.texts("error"), Strings{"SwitchPort: _SwitchesUpdate: FAILED - interface 'unit1' not found"});
    EXPECT_EQ(ports.calls(), Unit0Port0To1);

    // A port whose set fails is reported with its unit and position.
    units.emplace(1, std::ref<IUnitBase>(ports.device.unit(1)));
    ports.device.parts(1).swPrtCfg.ports.answer(0, 1, false);
    // Init is not repeated, so the service still aims for position 2 from its association. What
    // changes is the port's type, now one whose position is read back after the set.
    ports.unit1().Configs({SwitchConfig{SwitchType::N_Radiall, SwitchUse::switcher}, SwitchConfig{}});
    // The port's contacts now don't follow its outputs, so the position read is 0 instead of 2.
    ports.device.parts(1).swPrtCfg.ports.stuck(0, true);
    logs.clear();
    EXPECT_FALSE(service.SwitchesTryUpdate(0U));
    EXPECT_EQ(logs.count("SwitchPort: Setting 'Unit1.SwPort0 to Pos2' FAILED - Current switch position (0) isn't "
                         "equal to '2'"),
              1U)
        << logs.output();
}

TEST(DeviceMasterSwitchPorts, SelectionSampleTypeAndSwitchUpdateMoveThePorts)
{
    Ports ports;
    ports.list(0, Configs{{0, 0, 1, 0}});
    ports.list(1, Configs{{1, 0, 2, 0}, {0, 1, 1, 2}});
    auto& master = ports.device.master();
    // The group holds path 1 only, so selecting its first entry below means path 1.
    master.RfPathGroupCreate(0).InitRfPaths(master.Paths().getAll(), {1});
    master.Init();
    // Discards what Init may have done to the ports, so that the next reading shows the selection
    // alone.
    ports.calls();

    ASSERT_TRUE(master.SelectRfPathGroup(0, 0));
    EXPECT_EQ(ports.calls(), (Strings{"unit1 SwitchPort0.Out0 false", "unit1 SwitchPort0.Out1 true", "unit1 sleep 10ms"}))
        << "path 1's switcher; its rfsps port waits for the sample";

    master.SetRfSampleType(RfSampleTypeSetting::reflected);
    // Unit 0 stands first only because the records are grouped by unit; path 1 lists unit 1's port
    // first. That port is set again along with the rfsps port.
    EXPECT_EQ(ports.calls(),
              (Strings{"unit0 SwitchPort1.Out0 false", "unit0 SwitchPort1.Out1 true", "unit0 sleep 10ms",
                       "unit1 SwitchPort0.Out0 false", "unit1 SwitchPort0.Out1 true", "unit1 sleep 10ms"}));

    LogLines logs;
    // Names path 0 directly, without a group selection. Its only port is a switcher, so the
    // reflected sample set above has no influence.
    EXPECT_TRUE(master.SwitchesUpdate(0));
    EXPECT_EQ(ports.calls(), Unit0Port0To1);
    EXPECT_EQ(logs.count("deviceMaster.0 SwitchesUpdate(0)..."), 1U) << logs.output();
    EXPECT_EQ(logs.count("deviceMaster.0 SwitchesUpdate(0) -> true"), 1U);
}

TEST(DeviceMasterSwitchPorts, PathsAreKnownByTheirNumberNotTheirPlace)
{
    // Path 1 is created first, so place 1 holds path 0. Taking the group's 1 for a place would
    // move unit 0's port instead of unit 1's.
    Ports ports({1, 0});
    ports.list(1, Configs{{1, 0, 2, 0}});
    ports.list(0, Configs{{0, 0, 1, 0}});
    auto& master = ports.device.master();
    master.RfPathGroupCreate(0).InitRfPaths(master.Paths().getAll(), {1});
    master.Init();
    ports.calls();
    ASSERT_TRUE(master.SelectRfPathGroup(0, 0));
    EXPECT_EQ(ports.calls(), (Strings{"unit1 SwitchPort0.Out0 false", "unit1 SwitchPort0.Out1 true", "unit1 sleep 10ms"}));
}

TEST(DeviceMasterSwitchPorts, ARefusedSelectionMovesNoPort)
{
    Ports ports;
    ports.list(1, Configs{{1, 0, 2, 0}});
    auto& master = ports.device.master();
    master.RfPathGroupCreate(0).InitRfPaths(master.Paths().getAll(), {1});
    master.Init();
    ports.calls();
    // Returning false from this callback refuses the selection.
    master.OnSelectedChangedFunc([](unsigned, unsigned) { return false; });
    master.SelectRfPathGroup(0, 0);
    // The ports may only be set once the selection has been accepted; setting them first would
    // leave them on a path that isn't selected.
    EXPECT_TRUE(ports.calls().empty());
}

} // namespace
} // namespace businesslogic::vtx::test
