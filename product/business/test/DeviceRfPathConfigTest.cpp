// The RF path's module configuration: the PAB table and its publication,
// a unit's default modules, the stored tables, the active detector and
// pre-amplifier, and the module summary.

#include "device/paths/DeviceRfPath.h"

#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "businesslogic/vtx/StringUtils.h"
#include "config/Config.h"
#include "device/paths/DeviceRfPathSignals.h"
#include "device/paths/IDeviceRfPathAmps.h"
#include "device/paths/IDeviceRfPathPds.h"
#include "kit/LogLines.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/TestDevice.h"
#include "unit/hw/AmpsOld.h"
#include "unit/hw/HwOld.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::FreqRange;
using tarvel::vop::vtx::enums::PabType;
using tarvel::vop::vtx::enums::PdType;
using tarvel::vop::vtx::enums::TypeUnit;
using tarvel::vop::vtx::structs::PathConfigPab;
using tarvel::vop::vtx::structs::UnitBusPab;
using ::testing::HasSubstr;

/// A path of a test device that counts its PAB publications.
struct PathUnderTest
{
    // Casts to the concrete class because the tests need members such as `GetSignals`. Casting to
    // a reference throws if the path is of another type, so no test continues with a wrong one.
    explicit PathUnderTest(TypeUnit type = TypeUnit::VTA930FG50, unsigned extraUnits = 0)
        : device(type, extraUnits), path(dynamic_cast<DeviceRfPath&>(*device.master().PathCreate(0)))
    {
        // The handler captures `this`, so the fixture has to stay at its address while the signal
        // can fire.
        path.GetSignals().pabs.connect(
            [this](std::vector<PathConfigPab> const& pabs) { published.push_back(pabs); });
    }

    TestDevice device;
    DeviceRfPath& path;
    // One entry per publication, each a whole table: the size counts the publications and the last
    // entry is the latest state.
    std::vector<std::vector<PathConfigPab>> published;
};

// Traces the table of one PAB: adding it publishes 0, setting it publishes 300, and adding it
// again publishes 0, which makes three publications. Removing publishes as well, even when nothing
// was removed.
TEST(DeviceRfPathPabs, AddRemoveAndPotentiometersPublishTheWholeTable)
{
    LogLines logs;
    PathUnderTest test;
    auto& path = test.path;
    path.PabAdd(UnitBusPab{1, 0});
    path.PabPotiSet(PathConfigPab{1, 0, 300});
    // A PAB added by unit and bus is stored under module 0.
    EXPECT_EQ(path.Pabs().at(UnitBusModule(1, 0, 0)), 300u);
    path.PabAdd(UnitBusPab{1, 0});
    EXPECT_EQ(path.Pabs().at(UnitBusModule(1, 0, 0)), 0u) << "added again: back to 0";
    ASSERT_EQ(test.published.size(), 3u);
    EXPECT_EQ(test.published.back(), (std::vector<PathConfigPab>{{1, 0, 0}}));
    EXPECT_EQ(logs.count("PabPotiSet rfPath.0\"deviceMaster.0.RfPath0\" .1.0.0 changed from 0 to 300"), 1u)
        << logs.output();

    path.PabRemove(UnitBusPab{1, 1});
    EXPECT_EQ(test.published.size(), 4u) << "a missing PAB still republishes";
    path.PabRemove(UnitBusPab{1, 0});
    EXPECT_TRUE(test.published.back().empty());
}

// Rejected settings leave both the table and the number of publications as they were, and each
// logs one error.
TEST(DeviceRfPathPabs, AMissingPabOrAValueBeyond32BitsChangesAndPublishesNothing)
{
    LogLines logs;
    PathUnderTest test;
    auto& path = test.path;
    path.PabPotiSet(PathConfigPab{0, 1, 5});
    EXPECT_THAT(logs.texts("error"), ::testing::ElementsAre(HasSubstr(" no instance for unitOfDevice: 0 - bus: 1 - poti: 5")));
    path.PabAdd(UnitBusPab{0, 1});
    path.PabPotiSet(PathConfigPab{0, 1, 400});
    // Taken after the successful add and set, so the later comparison covers just the oversized
    // value.
    auto const published = test.published.size();
    logs.clear();

    // The value is 2^32 + 5. Cut to 32 bits it would become 5, so the 400 still found below proves
    // that it was refused and not truncated.
    path.PabPotiSet(PathConfigPab{0, 1, 4294967301ull});
    EXPECT_THAT(logs.texts("error"), ::testing::ElementsAre(HasSubstr("value 4294967301 does not fit 32 bits")));
    EXPECT_EQ(path.Pabs().at(UnitBusModule(0, 1, 0)), 400u);
    EXPECT_EQ(test.published.size(), published);

    // A unit number beyond 32 bits names no PAB (it must not alias unit 0).
    path.PabPotiSet(PathConfigPab{4294967296ull, 1, 7});
    // 4294967296 is 2^32 and would become 0 when cut to 32 bits; the call would then have stored 7
    // here.
    EXPECT_EQ(path.Pabs().at(UnitBusModule(0, 1, 0)), 400u);
}

// The PABs are added with bus 1 first to show that the result depends on their keys and not on the
// order of adding.
TEST(DeviceRfPathPabs, AUnitsPabsAreKeyedByBusAndAUnitWithoutPabsNeedsNone)
{
    PathUnderTest test;
    auto& path = test.path;
    path.PabAdd(UnitBusPab{0, 1});
    path.PabAdd(UnitBusPab{0, 0});
    path.PabPotiSet(PathConfigPab{0, 1, 437});
    // The unit is dropped from the key, which leaves bus and module: bus 0 keeps the initial 0 and
    // bus 1 has the 437 set above.
    EXPECT_EQ(path.Pabs(0), (std::map<hw::BusModule, unsigned>{{{0, 0}, 0}, {{1, 0}, 437}}));
    EXPECT_EQ(path.PabIndexes(0), (std::set<unsigned>{0, 1}));
    EXPECT_TRUE(path.PabNeeded(0, 1));
    EXPECT_TRUE(path.PabIndexes(2).empty());
    EXPECT_FALSE(path.PabNeeded(2, 0));
    EXPECT_FALSE(path.PabNeeded(2, 1));
}

// Gives both units the same old modules and then replaces those of unit 1, so anything lost on
// unit 0 would show. The frequency range has to be set before `SetConfig`, because it decides the
// potentiometer default: 895 for FG, 437 for CDE.
TEST(DeviceRfPathConfig, SetConfigReplacesOnlyTheUnitsModulesWithTheRangesPabDefault)
{
    LogLines logs;
    PathUnderTest test(TypeUnit::VTA930FG50, 1);
    auto& path = test.path;
    path.SetFreqRange({FreqRange::FG, "6-18 GHz ", 6000000, 18000000});
    RfPathModuleConfig old;
    old.pds = {{{1, 0}, PdType::fg}};
    old.amps = {{{2, 0}, AmpType::mainAmpFG}};
    old.pabs = {{{1, 0}, PabType::lambda}};
    path.SetConfig(1, old);
    path.SetConfig(0, old);
    // Puts a potentiometer value of 0 at unit 1, bus 0. The 895 expected there later must
    // therefore come from the new configuration and not from a kept entry.
    path.PabAdd(UnitBusPab{1, 0});

    RfPathModuleConfig config;
    config.pds = {{{0, 0}, PdType::fg}};
    config.amps = {{{3, 0}, AmpType::mainAmpFG}};
    config.pabs = {{{0, 0}, PabType::meanwell4Hu}, {{1, 1}, PabType::rsp20005Hu}};
    // The first `SetConfig` for unit 1 logged a summary with the same beginning; without clearing,
    // the search below would find that one.
    logs.clear();
    path.SetConfig(1, config);

    EXPECT_EQ(path.pds().indexes(1), (std::set<hw::BusModule>{{0, 0}}));
    EXPECT_EQ(path.amps().indexes(1), (std::set<hw::BusModule>{{3, 0}}));
    EXPECT_EQ(path.pds().indexes(0), (std::set<hw::BusModule>{{1, 0}})) << "unit 0 keeps its detector";
    EXPECT_EQ(path.amps().indexes(0), (std::set<hw::BusModule>{{2, 0}}));
    // Unit 0 keeps its old PAB on bus 1. Unit 1 loses its old one at bus 1, module 0, and gets the
    // two configured ones, where bus 1 now appears with module 1.
    EXPECT_EQ(path.Pabs(), (DeviceRfPath::PabTable{{UnitBusModule(0, 1, 0), 895},
                                                   {UnitBusModule(1, 0, 0), 895},
                                                   {UnitBusModule(1, 1, 1), 895}}));
    auto const lines = logs.texts("info");
    auto const summary = std::find_if(lines.begin(), lines.end(), [](std::string const& line) {
        return line.starts_with("SetConfig rfPath.0\"deviceMaster.0.RfPath0\" unit 1: ");
    });
    // The iterator is dereferenced below, so a missing summary has to end the test here.
    ASSERT_NE(summary, lines.end()) << logs.output();
    // The summary follows the hash map's order: compare its pieces.
    EXPECT_THAT(*summary, HasSubstr("pab<0.0, meanwell4Hu> 895(poti) "));
    EXPECT_THAT(*summary, HasSubstr("pab<1.1, rsp20005Hu> 895(poti) "));

    logs.clear();
    // The new range affects the next `SetConfig`. The empty configuration in between removes unit
    // 1's modules, so the PAB is created again with the default of the new range.
    path.SetFreqRange({FreqRange::CDE, "0.38-6GHz", 380000, 6000000});
    path.SetConfig(1, RfPathModuleConfig{});
    EXPECT_EQ(logs.count("SetConfig rfPath.0\"deviceMaster.0.RfPath0\" unit 1: "), 1u) << logs.output();
    EXPECT_TRUE(path.pds().indexes(1).empty());
    path.SetConfig(1, config);
    EXPECT_EQ(path.Pabs().at(UnitBusModule(1, 0, 0)), 437u) << "437 outside F and FG";
}

// Restoring stored values fills the tables and picks the active detector, but unlike `PabAdd` and
// `PabPotiSet` it does not publish the PABs.
TEST(DeviceRfPathConfig, InitConfigRestoresTheTablesWithoutPublishingThePabs)
{
    LogLines logs;
    PathUnderTest test(TypeUnit::VTA930FG50);
    auto& path = test.path;
    // Copies the first detector of unit 0's default configuration, so the test uses a position
    // that exists for this type without spelling it out.
    auto const pd = *Config::GetDefaultConfigPath(TypeUnit::VTA930FG50).at(0).pds.begin();
    // The lists are detectors, amplifiers and PABs. The PAB entry reads unit 0, bus 1,
    // potentiometer 512.
    path.InitConfig({{0, pd.first.bus, pd.first.module, {1, 2, 3, 4, 5, 6}}}, {}, {{0, 1, 512}});
    EXPECT_EQ(path.pds().get().at(UnitBusModule(0, pd.first)), (IDeviceRfPathPds::Values{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(path.Pabs().at(UnitBusModule(0, 1, 0)), 512u);
    EXPECT_TRUE(test.published.empty());
    auto const active = path.GetSignals().activePd.value();
    EXPECT_EQ(UnitBusModule(active), UnitBusModule(0, pd.first));
    EXPECT_EQ(logs.count(createStr("InitConfig rfPath.0\"deviceMaster.0.RfPath0\" 1 pds: {unitOfDevice: 0 - bus: ",
                                   pd.first.bus, " - module: ", pd.first.module, " - values: {1, 2, 3, 4, 5, 6}}")),
              1u)
        << logs.output();

    logs.clear();
    // Empty lists are still logged with a count of 0, and they do not clear what an earlier call
    // restored.
    path.InitConfig({}, {}, {});
    EXPECT_EQ(logs.count("InitConfig rfPath.0\"deviceMaster.0.RfPath0\" 0 pds: {}"), 1u) << logs.output();
    EXPECT_EQ(logs.count("InitConfig rfPath.0\"deviceMaster.0.RfPath0\" 0 amps: {}"), 1u);
    EXPECT_EQ(logs.count("InitConfig rfPath.0\"deviceMaster.0.RfPath0\" 0 pabs: {}"), 1u);
    // The detector restored before stays in the table, so it stays active.
    EXPECT_EQ(UnitBusModule(path.GetSignals().activePd.value()), UnitBusModule(0, pd.first));

    PathUnderTest empty(TypeUnit::VTA930FG50);
    // A recognizable position set beforehand: with no detector in the table, `InitConfig` logs
    // that fact and must leave this value alone.
    empty.path.GetSignals().activePd = tarvel::vop::vtx::structs::UnitBusModule{0, 1, 1};
    logs.clear();
    empty.path.InitConfig({}, {}, {});
    EXPECT_EQ(logs.count("InitActivePd rfPath.0\"deviceMaster.0.RfPath0\" no pds"), 1u) << logs.output();
    EXPECT_EQ(UnitBusModule(empty.path.GetSignals().activePd.value()), UnitBusModule(0, 1, 1));
}

// Each group shows its count and then the positions, as bus.module for detectors and amplifiers:
// the two amplifiers at 0.0 and 1.0 give "2amps(0.0 1.0 )". A unit that was not configured gives
// zero counts instead of an error.
TEST(DeviceRfPathConfig, ConfigStrSummarisesAUnitsModules)
{
    PathUnderTest test;
    auto& path = test.path;
    RfPathModuleConfig config;
    config.pds = {{{0, 0}, PdType::fg}};
    config.amps = {{{0, 0}, AmpType::preAmpFG}, {{1, 0}, AmpType::mainAmpFG}};
    config.pabs = {{{0, 0}, PabType::meanwell4Hu}};
    path.SetConfig(0, config);
    EXPECT_EQ(path.ConfigStr(0), "1pds(0.0 ) 2amps(0.0 1.0 ) 1pabs(.0 )");
    EXPECT_EQ(path.ConfigStr(3), "0pds() 0amps() 0pabs()");
}

// The type alone determines the position .2.0.1, that is unit 2, bus 0, module 1, before an
// amplifier exists there. `activePreAmp` does not serve external units and returns null with a log
// line, while `GetActivePreAmpOld` looks into the unit's own hardware.
TEST(DeviceRfPathActiveModules, AThreeUnitDevicesActivePreAmplifierSitsOnItsThirdUnit)
{
    LogLines logs;
    PathUnderTest test(TypeUnit::VTA930CDE400, 2);
    auto& path = test.path;
    path.InitActivePreAmp(TypeUnit::VTA930CDE400);
    EXPECT_EQ(UnitBusModule(path.GetSignals().activePreAmp.value()).str(), ".2.0.1");

    EXPECT_EQ(path.activePreAmp(), nullptr);
    EXPECT_EQ(logs.count("activePreAmp is not implemented for external units atm!"), 1u) << logs.output();

    // Creates the amplifier at exactly the active position, so the lookup below has something to
    // find.
    test.device.unit(2).GetHw().GetIAmps().CreateAmpReq(UnitBusModule(2, 0, 1), AmpType::preAmpCDE);
    EXPECT_EQ(path.GetActivePreAmpOld(), test.device.unit(2).GetHw().GetAmps().GetAmpBase({0, 1}));
    // Needed beside the equality above, which would also hold if both lookups returned null.
    EXPECT_NE(path.GetActivePreAmpOld(), nullptr);

    // Moves the active position to unit 1, where no amplifier was created: the result is null and
    // the log names the position.
    path.GetSignals().activePreAmp = tarvel::vop::vtx::structs::UnitBusModule{1, 0, 1};
    EXPECT_EQ(path.GetActivePreAmpOld(), nullptr);
    EXPECT_EQ(logs.count("GetActivePreAmpOld amp.1.0.1 unavailable"), 1u) << logs.output();
}

// `InitActivePreAmp` sets just the position, and the amplifier is looked up on each call. The
// first call therefore finds nothing and logs it, and the second succeeds without another
// initialization.
TEST(DeviceRfPathActiveModules, TheNewGenerationsPreAmplifierComesFromTheLocalUnit)
{
    LogLines logs;
    PathUnderTest test(TypeUnit::VTA930FG50);
    auto& path = test.path;
    path.InitActivePreAmp(TypeUnit::VTA930FG50);
    // Read back from the signal, so the test adds the amplifier wherever the type places it.
    auto const active = UnitBusModule(path.GetSignals().activePreAmp.value());
    EXPECT_EQ(path.activePreAmp(), nullptr);
    EXPECT_EQ(logs.count("activePreAmp amp" + active.str() + " unavailable"), 1u) << logs.output();
    auto& preAmp = test.device.parts0.amps.addPre(active.busModule());
    EXPECT_EQ(path.activePreAmp(), &preAmp);
}

} // namespace
} // namespace businesslogic::vtx::test
