// The check of a unit's boards against its type on the simulated FG unit
// (entries, hwConfigValid and the unit's error) and the default
// configuration of a path for a unit type.

#include "config/ConfigUnit.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "BusinessFixture.h"
#include "StatesSignals.h"
#include "config/ConfigPath.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "kit/LogLines.h"
#include "kit/TestDevice.h"
#include "lgb/Entry.h"
#include "lgb/Params.h"
#include "lgb/code/Codes.h"
#include "rig/UnitRig.h"

namespace businesslogic::vtx::test {

namespace {

using tarvel::vop::vtx::enums::FreqRange;
using tarvel::vop::vtx::enums::TypeUnit;
using tarvel::vop::vtx::structs::LogbookEntry;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

using Strings = std::vector<std::string>;

/// The FG scenario without the board at `gone`.
std::shared_ptr<kxmbsim::Scenario> fgUnitWithout(kxmbsim::BoardSlot const& gone)
{
    // The board is erased from a copy of its own, so the other tests still get the complete
    // scenario.
    auto scenario = std::make_shared<kxmbsim::Scenario>(rigScenario("unit-fg"));
    std::erase_if(scenario->boards, [&](kxmbsim::BoardSpec const& board) { return board.slot == gone; });
    return scenario;
}

/// The unit's entries and hwConfigValid's signals around the checks.
struct Checked
{
    // The recorders are attached after the hardware has started, so both lists begin empty and
    // hold what the checks cause. The lambdas capture this, which is why the object has to stay
    // where it was built.
    explicit Checked(BusinessOptions options) : test(std::move(options))
    {
        EXPECT_TRUE(test.startHardware());
        test.unit().SetFuncLogbookOut([this](LogbookEntry const& entry) { entries.push_back(lgb::entryStr(entry)); });
        test.unit().States().hwConfigValid.connect([this](std::optional<bool> const& valid) {
            // An empty value is recorded as false, so this list alone cannot tell unknown from
            // invalid. The tests read hwConfigValid.value() as well for that.
            signalled.push_back(valid.value_or(false));
        });
    }

    BusinessFixture test;
    Strings entries;
    std::vector<bool> signalled;
};

TEST(ConfigUnit, TheExactBoardsOfTheTypeAreValidAndSignalledOnce)
{
    Checked checked({});
    // A new ConfigUnit is built for each check. That the second check below stays silent therefore
    // rests on the value kept in the unit's States and not on anything remembered by the checker.
    ConfigUnit(checked.test.unit()).check();
    EXPECT_THAT(checked.entries, IsEmpty());
    EXPECT_EQ(checked.test.unit().States().hwConfigValid.value(), std::optional<bool>(true));
    EXPECT_THAT(checked.signalled, ElementsAre(true));
    // A valid configuration must not put the unit into error, so the absence of the call matters
    // as much as the empty logbook.
    EXPECT_THAT(checked.test.unit().calls(), Not(Contains("SetError()")));

    ConfigUnit(checked.test.unit()).check();
    EXPECT_THAT(checked.signalled, ElementsAre(true)) << "the same result again signals nothing";
}

TEST(ConfigUnit, AMissingDetectorIsEnteredAndMakesTheConfigurationInvalid)
{
    // The unit keeps its FG type while the detector at 1.0 is gone from the simulated hardware, so
    // the check finds one expected board without a counterpart.
    Checked checked({.scenario = fgUnitWithout(kxmbsim::BoardSlot::pd(1, 0))});
    LogLines logs;
    ConfigUnit(checked.test.unit()).check();
    // The entry at index 0 is read next, so the test ends here if nothing was written.
    ASSERT_EQ(checked.entries.size(), 1u);
    EXPECT_THAT(checked.entries[0], ::testing::StartsWith("E68"));
    EXPECT_THAT(checked.entries[0], ::testing::HasSubstr("pds1.0 missed for unit VTA930FG50"));
    EXPECT_EQ(checked.test.unit().States().hwConfigValid.value(), std::optional<bool>(false));
    EXPECT_THAT(checked.test.unit().calls(), Contains("SetError()"));
    EXPECT_THAT(logs.texts("info"), Contains(::testing::StartsWith("check unit.0\"VTA930FG50\" ")));
}

TEST(ConfigUnit, EveryBoardOfAnUndefinedUnitDoesNotBelongToItDetectorsFirst)
{
    // The boards stay those of the FG unit and only the type changes. As no boards are configured
    // for the undefined type, each board present is one too many and gets its own entry.
    Checked checked({.type = TypeUnit::undefined});
    ConfigUnit(checked.test.unit()).check();
    std::vector<std::string> codes;
    for (auto const& entry : checked.entries) {
        EXPECT_THAT(entry, ::testing::HasSubstr("does not belong to unit undefined"));
        // The code is the text before the first blank: "E68 unit=0 ..." gives "E68". Comparing the
        // codes alone fixes the order of detectors, amplifiers and supply.
        codes.push_back(entry.substr(0, entry.find(' ')));
    }
    // pd 1.0; main and preamplifier 3.0 and 3.1; the supply at 0.
    EXPECT_THAT(codes, ElementsAre("E68", "E67", "E67", "E131"));
    EXPECT_EQ(checked.test.unit().States().hwConfigValid.value(), std::optional<bool>(false));
    EXPECT_THAT(checked.test.unit().calls(), Contains("SetError()"));
}

TEST(ConfigUnit, LgbWriteEntersTheSlotAndTheFindingWithTheUnitsType)
{
    // No hardware is started here. For its text lgbWrite needs the unit's number, its type and a
    // logbook function, and the two calls below supply the last two.
    TestUnit unit;
    unit.InitType(TypeUnit::VTA930FG50);
    Strings entries;
    unit.SetFuncLogbookOut([&](LogbookEntry const& entry) { entries.push_back(lgb::entryStr(entry)); });
    // The text is put together from the board name, the slot, the finding and the unit's type:
    // "amps", 1.0 and "missed for" become "amps1.0 missed for unit VTA930FG50".
    lgbWrite(unit, lgb::code::E67(), hw::BusModule{1, 0}, "amps", "missed for");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0],
              "E67 unit=0 " + lgb::params::createBusModuleAndService(1, 0, "amps1.0 missed for unit VTA930FG50"));
}

TEST(ConfigPath, SetsTheRangeAndTheModulesOfTheType)
{
    TestDevice device;
    IDeviceRfPath& path = *device.master().PathCreate(0);
    EXPECT_TRUE(ConfigPath(path).setDefault(TypeUnit::VTA930AB500));
    EXPECT_EQ(path.GetFreqRange(), FreqRange::AB);
    // The text is kept to show after the failed call that the modules have not changed.
    std::string const config = path.ConfigStr(0);
    EXPECT_THAT(config, ::testing::HasSubstr("0amps")) << config;

    LogLines logs;
    // An undefined type has no frequency range to take a default from. The call returns false and
    // logs an error, and the path keeps both its AB range and its modules, so a caller can carry
    // on with the previous configuration.
    EXPECT_FALSE(ConfigPath(path).setDefault(TypeUnit::undefined));
    EXPECT_THAT(logs.texts("error"), ElementsAre("can not create default path for undefined frequency range!"));
    EXPECT_EQ(path.GetFreqRange(), FreqRange::AB) << "untouched";
    EXPECT_EQ(path.ConfigStr(0), config);
}

} // namespace
} // namespace businesslogic::vtx::test
