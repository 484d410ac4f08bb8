// RF path groups: their default paths, the paths they hold, and the
// settings they forward to every path.

#include "device/paths/DeviceRfPathGroup.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "businesslogic/vtx/StringUtils.h"
#include "device/paths/DeviceRfPathSignals.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IDeviceRfPathPds.h"
#include "kit/LogLines.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/TestDevice.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::OperatingClass;
using tarvel::vop::vtx::enums::OutputMode;
using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::enums::TypeUnit;

TEST(DeviceRfPathGroup, DefaultPathsAreTheGroupsOwnNumberElsePathZero)
{
    struct Row
    {
        unsigned group;
        unsigned devicePaths;
        DeviceRfPathGroup::PathNumbers expected;
    };
    // The group's number counts only if it is below the number of device paths: 3 of 4 gives path
    // 3, while 5 of 4 falls back to path 0. A device without paths gives an empty list, since even
    // path 0 is missing there.
    for (auto const& row : {Row{2, 4, {2}}, Row{5, 4, {0}}, Row{0, 0, {}}, Row{3, 0, {}}, Row{3, 4, {3}}}) {
        SCOPED_TRACE(std::to_string(row.group) + " of " + std::to_string(row.devicePaths));
        EXPECT_EQ(DeviceRfPathGroup(row.group).DefaultPaths(row.devicePaths), row.expected);
    }
}

TEST(DeviceRfPathGroup, InitRfPathsHoldsTheKnownPathsInTheGivenOrder)
{
    LogLines logs;
    TestDevice device;
    for (unsigned n = 0; n < 4; ++n) {
        device.master().PathCreate(n);
    }
    auto& paths = device.master().Paths().getAll();
    DeviceRfPathGroup group(0);

    // Path 7 does not exist, so it is reported as an error and skipped while path 0 is still
    // taken. The summary line lists the numbers as requested, including the 7.
    group.InitRfPaths(paths, {0, 7});
    EXPECT_EQ(group.Paths(), std::vector<IDeviceRfPath*>{paths[0]});
    EXPECT_EQ(logs.texts("error"), std::vector<std::string>{"InitRfPaths group.0\"\" path 7 not in 4 device paths"});
    EXPECT_EQ(logs.count("InitRfPaths group.0\"\" using [.0 .7] of 4 device paths"), 1u) << logs.output();

    // Each call replaces the paths held before, so an empty list empties the group.
    group.InitRfPaths(paths, {});
    EXPECT_TRUE(group.Paths().empty());
    EXPECT_EQ(logs.count("InitRfPaths group.0\"\" using [] of 4 device paths"), 1u);

    // 4294967298 is 2 to the power of 32 plus 2. Cut to 32 bits it would become 2 and add paths[2]
    // a third time.
    group.InitRfPaths(paths, {2, 2, 4294967298ull});
    EXPECT_EQ(group.Paths(), (std::vector<IDeviceRfPath*>{paths[2], paths[2]}))
        << "twice when given twice; a number beyond 32 bits matches none";
}

TEST(DeviceRfPathGroup, IsNamedAndKeepsEverythingWhenMoved)
{
    TestDevice device;
    device.master().PathCreate(0);
    DeviceRfPathGroup group(1);
    group.Name("X");
    EXPECT_EQ(group.IdStr(), "group.1\"X\"");
    group.InitRfPaths(device.master().Paths().getAll(), {0});
    int raised = 0;
    // Connected before the move, so that the count of 1 at the end proves that the connection went
    // along with the signal.
    group.isDefault.connect([&raised](bool) { ++raised; });
    DeviceRfPathGroup moved(std::move(group));
    EXPECT_EQ(moved.Number(), 1u);
    EXPECT_EQ(moved.IdStr(), "group.1\"X\"");
    EXPECT_EQ(moved.Paths().size(), 1u);
    moved.isDefault(true);
    EXPECT_EQ(raised, 1);
}

TEST(DeviceRfPathGroup, SettingsReachEveryPathAndAnyRefusalFailsTheGroup)
{
    LogLines logs;
    TestDevice device;
    // Path n gets the detector at unit 0, bus n, module 0, both in its own table and among the
    // unit's parts. So a refusal by one detector concerns one path alone.
    for (unsigned n = 0; n < 3; ++n) {
        auto* path = device.master().PathCreate(n);
        path->pds().add({0, n, 0}, tarvel::vop::vtx::enums::PdType::fg);
        device.parts0.pds.add({n, 0}, tarvel::vop::vtx::enums::PdType::fg);
        path->Select(true);
    }
    // The detector at bus 1 belongs to path 1 and will refuse the change.
    device.parts0.pds.at({1, 0}).setAnswer(false);
    // RF has to be on, because with RF off a mode is stored without asking the detectors and
    // nothing could refuse.
    device.unit0.RfOperateState(StateRfOperate::on);
    auto& paths = device.master().Paths().getAll();
    DeviceRfPathGroup group(0);
    group.InitRfPaths(paths, {0, 1, 2});

    EXPECT_FALSE(group.OutputMode(OutputMode::Power));
    EXPECT_EQ(paths[0]->GetOutputMode(), OutputMode::Power);
    // The refusing path keeps the mode it had before; the paths already changed are not set back.
    EXPECT_EQ(paths[1]->GetOutputMode(), OutputMode::VSWR);
    EXPECT_EQ(paths[2]->GetOutputMode(), OutputMode::Power) << "the third path is still reached";
    EXPECT_EQ(logs.count("OutputMode group.0\"\" High Power"), 1u) << logs.output();

    // With RF off again, the class change does not depend on the amplifier steps that it needs
    // while RF is on.
    device.unit0.RfOperateState(StateRfOperate::off);
    EXPECT_TRUE(group.OperatingClass(OperatingClass::AB));
    for (auto* path : paths) {
        EXPECT_EQ(path->GetOperatingClass(), OperatingClass::AB);
    }

    // This group was given no paths, so there is nothing that could refuse: the setting succeeds
    // and is still logged.
    DeviceRfPathGroup empty(4);
    EXPECT_TRUE(empty.UserGain(3.0));
    EXPECT_EQ(logs.count("UserGain group.4\"\" 3.00dB"), 1u);
}

TEST(DeviceRfPathGroup, EachPresetReachesEveryPath)
{
    TestDevice device;
    device.master().PathCreate(0);
    device.master().PathCreate(1);
    auto& paths = device.master().Paths().getAll();
    DeviceRfPathGroup group(0);
    group.InitRfPaths(paths, {0, 1});
    // One list for both paths and all six signals, so that it also shows the order of the
    // emissions.
    std::vector<std::string> raised;
    for (auto* path : paths) {
        auto& s = path->GetSignals();
        // Captured by value below, because it ends with the loop's pass while the connections live
        // on; the list outlives the loop and is captured by reference.
        auto const n = std::to_string(path->Index());
        s.outputModePreset1.connect([&raised, n](OutputMode const&) { raised.push_back(n + " om1"); });
        s.outputModePreset2.connect([&raised, n](OutputMode const&) { raised.push_back(n + " om2"); });
        s.outputModePreset3.connect([&raised, n](OutputMode const&) { raised.push_back(n + " om3"); });
        s.operatingClassPreset1.connect([&raised, n](OperatingClass const&) { raised.push_back(n + " oc1"); });
        s.operatingClassPreset2.connect([&raised, n](OperatingClass const&) { raised.push_back(n + " oc2"); });
        s.operatingClassPreset3.connect([&raised, n](OperatingClass const&) { raised.push_back(n + " oc3"); });
    }
    group.OutputModePreset1(OutputMode::Power);
    group.OutputModePreset2(OutputMode::VSWR);
    group.OutputModePreset3(OutputMode::increased2);
    group.OperatingClassPreset1(OperatingClass::A);
    group.OperatingClassPreset2(OperatingClass::AB);
    group.OperatingClassPreset3(OperatingClass::step3);
    // Each group call reaches path 0 and then path 1 before the next call starts, which gives six
    // times two entries. A preset forwarded to the wrong signal would show as a wrong suffix.
    EXPECT_EQ(raised, (std::vector<std::string>{"0 om1", "1 om1", "0 om2", "1 om2", "0 om3", "1 om3",
                                                "0 oc1", "1 oc1", "0 oc2", "1 oc2", "0 oc3", "1 oc3"}));
}

} // namespace
} // namespace businesslogic::vtx::test
