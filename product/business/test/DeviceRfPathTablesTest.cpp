// The amplifier and detector tables of an RF path, their shared functions
// and texts, and the choice of the selected path.

#include "device/paths/DeviceRfPathAmps.h"
#include "device/paths/DeviceRfPathPds.h"
#include "device/paths/RfPaths.h"

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "businesslogic/vtx/StringUtils.h"
#include "device/paths/IDeviceRfPath.h"
#include "kit/LogLines.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/TestDevice.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::AmpRfPathValue;
using tarvel::vop::vtx::enums::AmpType;
using tarvel::vop::vtx::enums::PdRfPathValue;
using tarvel::vop::vtx::enums::PdType;
using tarvel::vop::vtx::enums::TypeUnit;
using tarvel::vop::vtx::structs::PathConfigAmp;
using tarvel::vop::vtx::structs::PathConfigPd;
using Address = tarvel::vop::vtx::structs::UnitBusModule;
using PdAddress = tarvel::vop::vtx::structs::UnitBusModulePd;
using ::testing::HasSubstr;

/// An amplifier table over its own signal, counting the publications.
struct Amps
{
    // Each publication is kept as a full copy of the table, so a test can check both how often and
    // what was published. The connection holds this object's address, so the object must stay
    // where it is.
    Amps()
    {
        signal.connect([this](std::vector<PathConfigAmp> const& configs) {
            published.push_back(configs);
        });
    }

    // Has to come before the table, which is given the signal while the members are built in this
    // order.
    AmpConfigSignal signal;
    DeviceRfPathAmps table{signal};
    std::vector<std::vector<PathConfigAmp>> published;
};

// The same arrangement for the detector table: the signal first, then the table that publishes
// through it.
struct Pds
{
    Pds()
    {
        signal.connect([this](std::vector<PathConfigPd> const& configs) { published.push_back(configs); });
    }

    PdConfigSignal signal;
    DeviceRfPathPds table{signal};
    std::vector<std::vector<PathConfigPd>> published;
};

TEST(DeviceRfPathAmps, FillDefaultTypesEveryModuleAndGivesTheTypesDefaults)
{
    Amps amps;
    // Four modules of different types on unit 2. The mainAmpAB is the odd one: its type is
    // recorded, but there are no default values for it.
    amps.table.fillDefault(2, {{{0, 1}, AmpType::mainAmpCDE}, {{1, 0}, AmpType::mainAmpFG},
                               {{2, 0}, AmpType::preAmpFG}, {{3, 0}, AmpType::mainAmpAB}});
    EXPECT_EQ(amps.table.types().at(UnitBusModule(2, 0, 1)), AmpType::mainAmpCDE);
    EXPECT_EQ(amps.table.get().at(UnitBusModule(2, 0, 1)), (IDeviceRfPathAmps::Values{1023, 173, 0, 1023, 0, 0, 0}));
    EXPECT_EQ(amps.table.get().at(UnitBusModule(2, 1, 0)), (IDeviceRfPathAmps::Values{3617, 2048, 4095, 0, 0, 0, 0}));
    EXPECT_EQ(amps.table.get().at(UnitBusModule(2, 2, 0)), IDeviceRfPathAmps::Values{});
    EXPECT_EQ(amps.table.types().at(UnitBusModule(2, 3, 0)), AmpType::mainAmpAB);
    EXPECT_FALSE(amps.table.get().contains(UnitBusModule(2, 3, 0))) << "typed without values";
    ASSERT_EQ(amps.published.size(), 1u);
    // The whole batch is published once, and only with the three modules that have values.
    EXPECT_EQ(amps.published[0].size(), 3u);
    auto const gate = amps.table.valueGet(Address{2, 0, 1}, AmpRfPathValue::potiCurrGate);
    // Reads the second value of mainAmpCDE's defaults, 173, found through the index that this type
    // has for the setting.
    EXPECT_EQ(gate.value, 173u);
    EXPECT_EQ(gate.errorMessage, "");
    // A unit is needed if the table has entries for it, and here only unit 2 does.
    EXPECT_TRUE(amps.table.needed(2));
    EXPECT_FALSE(amps.table.needed(0));
    // The slots come without the unit's number, and the module without values is left out.
    EXPECT_EQ(amps.table.indexes(2), (std::set<hw::BusModule>{{0, 1}, {1, 0}, {2, 0}}));
}

TEST(DeviceRfPathAmps, EachTypeHasItsOwnIndexForASetting)
{
    struct Row
    {
        AmpType type;
        AmpRfPathValue name;
        int index; // -1: not supported
    };
    // The same setting may lie elsewhere or be missing in another type: dacVGPre is index 0 for
    // mainAmpFG but not supported for mainAmpCDE or preAmpFG. A table that ignored the type would
    // write into a different setting.
    for (auto const& row : {Row{AmpType::preAmpCDE, AmpRfPathValue::dacThrPwrLim, 5},
                            Row{AmpType::preAmpCDE, AmpRfPathValue::potiThrCntrl, 3},
                            Row{AmpType::preAmpCDE, AmpRfPathValue::potiCurrDrain, -1},
                            Row{AmpType::mainAmpCDE, AmpRfPathValue::potiVoltPreDrv, 2},
                            Row{AmpType::mainAmpCDE, AmpRfPathValue::dacVGPre, -1},
                            Row{AmpType::mainAmpFG, AmpRfPathValue::dacVGPre, 0},
                            Row{AmpType::mainAmpFG, AmpRfPathValue::dacIDMaxOffset, 1},
                            Row{AmpType::mainAmpFG, AmpRfPathValue::dacTempTest, 2},
                            Row{AmpType::preAmpFG, AmpRfPathValue::potiThrCntrl, -1},
                            Row{AmpType::preAmpFG, AmpRfPathValue::dacVGPre, -1}}) {
        SCOPED_TRACE((fixedText<AmpType, 3>(row.type) + " " + fixedText<AmpRfPathValue, 3>(row.name)));
        // A new table for every row, so that the number of publications starts at zero.
        Amps amps;
        amps.table.fillDefault(0, {{{1, 0}, row.type}});
        // Kept to show that a refused setting leaves all the values as they were.
        auto const before = amps.table.get().at(UnitBusModule(0, 1, 0));
        auto const error = amps.table.valueSet(Address{0, 1, 0}, row.name, 77);
        auto const read = amps.table.valueGet(Address{0, 1, 0}, row.name);
        if (row.index < 0) {
            std::string const expected = fixedText<AmpRfPathValue, 3>(row.name) + " is not supported for " +
                                         fixedText<AmpType, 3>(row.type) + " at unit: 0 - bus: 1 - module: 0";
            EXPECT_EQ(error, expected);
            EXPECT_EQ(read.errorMessage, expected);
            EXPECT_EQ(read.value, 0u);
            EXPECT_EQ(amps.table.get().at(UnitBusModule(0, 1, 0)), before);
            // The one publication comes from fillDefault; a refused setting adds none, while an
            // accepted one below makes it two.
            EXPECT_EQ(amps.published.size(), 1u);
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(amps.table.get().at(UnitBusModule(0, 1, 0))[static_cast<std::size_t>(row.index)], 77u);
            EXPECT_EQ(read.value, 77u);
            EXPECT_EQ(amps.published.size(), 2u);
        }
    }
}

TEST(DeviceRfPathAmps, AnUnknownAddressHasNoType)
{
    Amps amps;
    auto const text = "Can not get module type at unit: 0 - bus: 1 - module: 0. Module probably not existing?";
    // Setting and reading report an unknown address through the returned text and do not throw.
    // The lookup by type below is different: it throws for a type without indexes.
    EXPECT_EQ(amps.table.valueSet(Address{0, 1, 0}, AmpRfPathValue::potiCurrGate, 1), text);
    EXPECT_EQ(amps.table.valueGet(Address{0, 1, 0}, AmpRfPathValue::potiCurrGate).errorMessage, text);
    EXPECT_THROW(getIndexesForType(AmpType::mainAmpAB), std::out_of_range);
    try {
        getIndexesForType(AmpType::preAmpFG);
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "preAmpFG is not valid!");
    }
}

TEST(DeviceRfPathAmps, FillTakesTypesFromTheUnitTypeAndReportsAStoredModuleWithoutOne)
{
    LogLines logs;
    Amps amps;
    // Taken from the configuration of path 0, so the slot and type are a pair that the unit type
    // really defines.
    auto const defaults = Config::GetDefaultConfigPath(TypeUnit::VTA930FG50).at(0).amps;
    ASSERT_FALSE(defaults.empty());
    auto const [slot, type] = *defaults.begin();
    // A stored entry holds unit, bus, module and seven values but no type. The type has to come
    // from the unit type's defaults, or the values could not be addressed by setting.
    std::vector<PathConfigAmp> configs{{0, slot.bus, slot.module, {1, 2, 3, 4, 5, 6, 7}}};
    EXPECT_TRUE(amps.table.fill(configs, TypeUnit::VTA930FG50));
    EXPECT_EQ(amps.table.get().at(UnitBusModule(0, slot)), (IDeviceRfPathAmps::Values{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(amps.table.types().at(UnitBusModule(0, slot)), type);

    // No type is known for this slot, so the fill reports false. The entry stays in the table all
    // the same, which is why the last publication holds two.
    configs.push_back({3, 3, 3, {}});
    EXPECT_FALSE(amps.table.fill(configs, TypeUnit::VTA930FG50));
    EXPECT_EQ(logs.count("checkForCorrespondingTypesAndValues mismatch of amp rf path config and types for module "
                         ".3.3.3"),
              1u)
        << logs.output();
    EXPECT_EQ(amps.published.size(), 2u) << "published also when the check failed";
    EXPECT_EQ(amps.published.back().size(), 2u);
}

TEST(DeviceRfPathAmps, RemoveDeletesOnceAndAnEmptyTableIsPublished)
{
    Amps amps;
    amps.table.fillDefault(1, {{{0, 0}, AmpType::mainAmpCDE}});
    EXPECT_TRUE(amps.table.remove(Address{1, 0, 0}));
    // The address is gone already, so this returns false and publishes nothing; the two
    // publications are the fill and the first removal.
    EXPECT_FALSE(amps.table.remove(Address{1, 0, 0}));
    ASSERT_EQ(amps.published.size(), 2u);
    EXPECT_TRUE(amps.published.back().empty());
    // The type has to go with the values, or the address would still count as known.
    EXPECT_TRUE(amps.table.types().empty());
}

TEST(DeviceRfPathPds, AddGivesTheDefaultsAndAnExistingAddressIsReset)
{
    Pds pds;
    EXPECT_TRUE(pds.table.add(PdAddress{0, 1, 0}, PdType::cdeCombiner));
    EXPECT_EQ(pds.table.get().at(UnitBusModule(0, 1, 0)), (IDeviceRfPathPds::Values{0, 0, 1023, 1023, 0, 0}));
    // Addressing by setting name finds one of the two values of 1023 in the defaults.
    EXPECT_EQ(pds.table.valueGet(PdAddress{0, 1, 0}, PdRfPathValue::potiRflOffset0).value, 1023u);
    EXPECT_EQ(pds.table.valueSet(PdAddress{0, 1, 0}, PdRfPathValue::potiFwdOffset1, 12), "");
    // Adding an address again succeeds and replaces its values, so the 12 set above is lost. Each
    // of the three calls publishes once.
    EXPECT_TRUE(pds.table.add(PdAddress{0, 1, 0}, PdType::cdeCombiner));
    EXPECT_EQ(pds.table.get().at(UnitBusModule(0, 1, 0)), (IDeviceRfPathPds::Values{0, 0, 1023, 1023, 0, 0}));
    EXPECT_EQ(pds.published.size(), 3u);
}

TEST(DeviceRfPathPds, SettingsFollowTheDetectorFamily)
{
    Pds pds;
    pds.table.add(PdAddress{0, 0, 0}, PdType::cdeInternal);
    pds.table.add(PdAddress{0, 1, 0}, PdType::fg);
    // Detector types differ in their settings too: cdeInternal has none of this name, while fg
    // takes it at index 1, as the values below show.
    EXPECT_EQ(pds.table.valueSet(PdAddress{0, 0, 0}, PdRfPathValue::potiVlPwrC1, 5),
              "potiVlPwrC1 is not supported for cdeInternal at unit: 0 - bus: 0 - module: 0");
    EXPECT_EQ(pds.table.valueSet(PdAddress{0, 1, 0}, PdRfPathValue::potiVlPwrC1, 5), "");
    EXPECT_EQ(pds.table.get().at(UnitBusModule(0, 1, 0)), (IDeviceRfPathPds::Values{0, 5, 1023, 1023, 0, 0}));
}

TEST(DeviceRfPathPds, FillDefaultPublishesOnceAndNotAtAllForAnUnknownType)
{
    LogLines logs;
    Pds two;
    // Two detectors but one publication: the batch holds back those of the single adds and
    // publishes the complete table at the end.
    EXPECT_TRUE(two.table.fillDefault(0, {{{0, 0}, PdType::cdeInternal}, {{1, 0}, PdType::cdeCombiner}}));
    EXPECT_EQ(two.published.size(), 1u);
    EXPECT_EQ(two.published[0].size(), 2u);

    Pds none;
    // An empty batch counts as success and is still published, so that listeners learn of the
    // empty table.
    EXPECT_TRUE(none.table.fillDefault(0, {}));
    EXPECT_EQ(none.published.size(), 1u);

    Pds unknown;
    // One unknown type makes the batch fail and keeps it from being published, but the fg detector
    // after it is entered.
    EXPECT_FALSE(unknown.table.fillDefault(1, {{{0, 0}, PdType::undefined}, {{1, 0}, PdType::fg}}));
    EXPECT_TRUE(unknown.published.empty());
    EXPECT_TRUE(unknown.table.get().contains(UnitBusModule(1, 1, 0))) << "the others are entered";
    // The detector of unknown type was not entered, so its address is reported as one without a
    // type.
    EXPECT_EQ(unknown.table.valueGet(PdAddress{1, 0, 0}, PdRfPathValue::potiFwdOffset0).errorMessage,
              "Can not get module type at unit: 1 - bus: 0 - module: 0. Module probably not existing?");
    EXPECT_EQ(logs.count("add unknown pd type undefined"), 1u);
    // The batch's flag is back: a single add publishes again.
    unknown.table.add(PdAddress{1, 1, 1}, PdType::fg);
    EXPECT_EQ(unknown.published.size(), 1u);
}

TEST(GetSelectedRfPath, TheLowestNumberLeadsWhereverThePathsLie)
{
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        // Some allocations in between, so that the paths' addresses vary.
        std::vector<std::unique_ptr<char[]>> noise;
        // The number and size of the blocks differ with each run: run 3 keeps blocks of 64, 128
        // and 192 bytes. They stay allocated in the vector, so the paths cannot simply reuse that
        // memory.
        for (int i = 0; i < run; ++i) {
            noise.push_back(std::make_unique<char[]>(static_cast<std::size_t>(64 * (i + 1))));
        }
        TestDevice device;
        // Created in the order 3, 1, 2, so that neither the creation nor, across the runs, the
        // addresses can be relied on to give the order by number.
        auto* three = device.master().PathCreate(3);
        noise.push_back(std::make_unique<char[]>(32));
        auto* one = device.master().PathCreate(1);
        auto* two = device.master().PathCreate(2);
        // With nothing selected the result is null, so a caller has to check it before use.
        EXPECT_EQ(GetSelectedRfPath(device.master().Paths().getAll()), nullptr);
        // Path 2 is selected first, yet path 1 must lead: the number decides, not the order of
        // selection.
        two->Select(true);
        one->Select(true);
        EXPECT_EQ(GetSelectedRfPath(device.master().Paths().getAll()), one);
        EXPECT_EQ(GetSelectedRfPaths(device.master().Paths().getAll()), (std::vector<IDeviceRfPath*>{one, two}));
        // The path created first comes last, as it has the highest number.
        three->Select(true);
        EXPECT_EQ(GetSelectedRfPaths(device.master().Paths().getAll()),
                  (std::vector<IDeviceRfPath*>{one, two, three}));
    }
}

TEST(GetSelectedRfPath, NoneSelectedIsLoggedWithTheNumberOfPaths)
{
    LogLines logs;
    TestDevice device;
    device.master().PathCreate(0);
    device.master().PathCreate(1);
    EXPECT_EQ(GetSelectedRfPath(device.master().Paths().getAll()), nullptr);
    EXPECT_EQ(logs.count("src/device/paths/RfPaths:GetSelectedRfPath none of 2"), 1u) << logs.output();
}

} // namespace
} // namespace businesslogic::vtx::test
