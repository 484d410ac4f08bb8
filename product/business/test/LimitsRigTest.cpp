// The unit's limits over the driver's ACB typeplate on the simulated unit:
// the scenario's stored blocks, a store read back from the simulated
// EEPROM, and an ACB without EEPROM typeplate.

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "businesslogic/vtx/hw/IHardware.h"
#include "businesslogic/vtx/hw/acb/IAcb.h"
#include "kit/LogLines.h"
#include "kxmbsim/Scenario.h"
#include "rig/UnitRig.h"
#include "unit/limits/Limits.h"
#include "unit/limits/LimitsDefaults.h"
#include "unit/limits/old/LimitsOld.h"
#include "unit/limits/old/TemporaryLimitsAdapter.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::FreqRange;
using tarvel::vop::vtx::enums::TypeUnit;
using tarvel::vop::vtx::enums::limits::Currents;
using tarvel::vop::vtx::enums::limits::Temps;
using tarvel::vop::vtx::structs::limits::CurrentWithType;
using tarvel::vop::vtx::structs::limits::TempWithType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(LimitsOnTheSimulator, ReadTheStoredCdeBlockAndCountTheDeBlockUnreadable)
{
    LogLines logs;
    UnitRig rig({.scenarioName = "unit-full"});
    ASSERT_TRUE(rig.start());
    Limits limits(rig.hardware().acb().tp());

    limits.init(TypeUnit::VTA930CDE200);

    auto const block0 = limits.block(0).value();
    ASSERT_TRUE(block0);
    EXPECT_EQ(block0->freqRange, FreqRange::CDE);
    // All six stored currents are 1200, a value found nowhere in the CDE defaults, so they can
    // only come from the scenario's EEPROM. The ten entries after them have no position in the CDE
    // map and stay unused.
    EXPECT_THAT(block0->currents,
                ElementsAre(CurrentWithType{1200, Currents::cdeMainDrvMin}, CurrentWithType{1200, Currents::cdeMainDrvMax},
                            CurrentWithType{1200, Currents::cdeMainPreDrvMin},
                            CurrentWithType{1200, Currents::cdeMainPreDrvMax},
                            CurrentWithType{1200, Currents::cdeMainTransMin},
                            CurrentWithType{1200, Currents::cdeMainTransMax}, CurrentWithType{}, CurrentWithType{},
                            CurrentWithType{}, CurrentWithType{}, CurrentWithType{}, CurrentWithType{},
                            CurrentWithType{}, CurrentWithType{}, CurrentWithType{}, CurrentWithType{}));
    EXPECT_EQ(block0->temps[0], (TempWithType{85, Temps::cdeMainMax}));
    EXPECT_EQ(block0->temps[1], (TempWithType{85, Temps::cdePreMax}));
    EXPECT_EQ(block0->temps[2], TempWithType{});
    // Block 1 is stored with range DE, for which there are no positions. It is left empty, since a
    // default is given to block 0 only.
    EXPECT_FALSE(limits.block(1).value());
    EXPECT_EQ(logs.count("init limits block 1 not used: no limit positions for freqRange=5(DE)"), 1u)
        << logs.output();
    EXPECT_EQ(logs.count("Use default limits for unit type VTA930CDE200"), 0u);
}

TEST(LimitsOnTheSimulator, ASetLimitStoredIsReadBackFromTheEepromByANewReader)
{
    UnitRig rig({.scenarioName = "unit-full"});
    ASSERT_TRUE(rig.start());
    // The same typeplate object serves the writing reader here and the new one below.
    auto& typePlate = rig.hardware().acb().tp();
    {
        // The inner scope ends this reader and its adapter before the EEPROM is read again, so
        // nothing they held can reach the second reader.
        Limits limits(typePlate);
        limits.init(TypeUnit::VTA930CDE200);
        LimitsOld limitsOld;
        TemporaryLimitsAdapter const adapter(limits, limitsOld);
        ASSERT_EQ(limits.currSet({2000, Currents::cdeMainTransMax}), "");
        ASSERT_EQ(limits.tempSet({70, Temps::cdePreMax}), "");
        // The old limits follow each set at once, before anything is stored.
        EXPECT_EQ(limitsOld.GetCurrent(LimitCurrents::TransMaxMainAmpCDE), 2000u);
        EXPECT_EQ(limitsOld.GetTemperature(LimitTemperatures::MaxPreAmpCDE), 70u);

        EXPECT_TRUE(limits.store());
    }
    // Has to come before the new reader's init: it makes the typeplate fetch its content from the
    // EEPROM again, so the checks below do not just see values left over from the store.
    ASSERT_TRUE(typePlate.read()) << "the EEPROM again";

    Limits again(typePlate);
    again.init(TypeUnit::VTA930CDE200);
    EXPECT_EQ(again.currGet(Currents::cdeMainTransMax).value, 2000u);
    EXPECT_EQ(again.tempGet(Temps::cdePreMax).value, 70u);
    // This entry was never set. Its 1200 shows that storing the whole block kept the neighbours of
    // the changed entries.
    EXPECT_EQ(again.currGet(Currents::cdeMainTransMin).value, 1200u);
}

TEST(LimitsOnTheSimulator, WithoutAnEepromTypeplateInitGivesTheDefaultAndStoreAnswersFalse)
{
    // The scenario is changed before the rig is built from it, and only the ACB board loses its
    // EEPROM content.
    auto scenario = std::make_shared<kxmbsim::Scenario>(rigScenario("unit-full"));
    for (auto& board : scenario->boards) {
        if (board.slot == kxmbsim::BoardSlot::acb()) {
            board.eeprom = std::vector<std::uint8_t>(); // erased
        }
    }
    UnitRig rig({.scenario = scenario});
    ASSERT_FALSE(rig.hardware().acb().tp().isInitialized());
    // Starts after the rig is built, because the error lines are compared as a complete list at
    // the end.
    LogLines logs;
    Limits limits(rig.hardware().acb().tp());

    EXPECT_NO_THROW(limits.init(TypeUnit::VTA930CDE200));

    // An unreadable typeplate is treated like an unusable block 0: the unit type alone decides the
    // default.
    EXPECT_EQ(limits.block(0).value(), LimitsDefaults::cde());
    EXPECT_FALSE(limits.block(1).value());
    EXPECT_EQ(logs.count("Use default limits for unit type VTA930CDE200"), 1u) << logs.output();
    // Block 0 holds a default at this point, yet store must report that nothing was saved instead
    // of throwing.
    EXPECT_FALSE(limits.store());
    // One line stands for both blocks, since the typeplate as a whole is missing. Init and store
    // each add their own.
    EXPECT_THAT(logs.texts("error"), ElementsAre("init limits blocks not readable: the ACB typeplate was not read",
                                                 "store limits not stored: the ACB typeplate was not read"));
}

} // namespace
} // namespace businesslogic::vtx::test
