// The configuration questions of the rest of the business logic: boards of
// a unit, composition of a device, the active pre-amplifier, the default
// path configuration and the texts.

#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "UnitBusModule.h"
#include "config/Config.h"
#include "kit/LogLines.h"
#include "unit/hw/amps/AmpHelper.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::FreqRange;

// One three-unit device of each of the two families that have them, and a
// single unit of shapes D, C1, P1.
constexpr TypeUnit kThreeUnitCde = TypeUnit::VTA930CDE400;
constexpr TypeUnit kThreeUnitDe = TypeUnit::VTL930DE400;
constexpr TypeUnit kSingleC1 = TypeUnit::VTA930CDE100;

// Two kinds of lookup meet the undefined type differently. GetHwUnit and GetUnitTypesOfDevice
// still answer, with empty lists and with a single unit 0 of type undefined, while GetDeviceType
// and both pre-amplifier lookups throw. A caller that can hold an undefined type has to check it
// before calling the latter.
TEST(Config, TheUndefinedTypeHasNoBoardsIsADeviceOfOneUnitAndMakesNoDeviceType)
{
    const Config::Hw hw = Config::GetHwUnit(TypeUnit::undefined);
    EXPECT_TRUE(hw.pds.empty());
    EXPECT_TRUE(hw.amps.empty());
    EXPECT_TRUE(hw.pabs.empty());
    EXPECT_EQ(GetUnitTypesOfDevice(TypeUnit::undefined), (std::map<unsigned, TypeUnit>{{0, TypeUnit::undefined}}));
    EXPECT_THROW(Config::GetDeviceType(TypeUnit::undefined), std::out_of_range);
    EXPECT_THROW(GetUnitOfActivePreAmp(TypeUnit::undefined), std::out_of_range);
    EXPECT_THROW(Config::GetActivePreAmpOfDevice(TypeUnit::undefined), std::out_of_range);
}

TEST(Config, AThreeUnitDeviceHasItsPreAmplifierAndDetectorInUnitTwo)
{
    for (const TypeUnit type : {kThreeUnitCde, kThreeUnitDe}) {
        SCOPED_TRACE(static_cast<unsigned>(type));
        const auto units = GetUnitTypesOfDevice(type);
        // The checks below read the first, the last and the entry at 0 of this map, so the test
        // stops here if the size is wrong.
        ASSERT_EQ(units.size(), 3u);
        EXPECT_EQ(units.begin()->first, 0u);
        // With three distinct keys, a smallest of 0 and a largest of 2 leave no gap: the units are
        // 0, 1 and 2.
        EXPECT_EQ(units.rbegin()->first, 2u);
        EXPECT_EQ(units.at(0), type);
        EXPECT_EQ(GetUnitOfActivePreAmp(type), 2u);

        const auto pre = Config::GetActivePreAmpOfDevice(type);
        // The optional is dereferenced next, so an empty one has to end the test here.
        ASSERT_TRUE(pre);
        // The three numbers are unit, bus and module. The active pre-amplifier is module 1 on bus
        // 0 of unit 2.
        EXPECT_EQ(pre->first, UnitBusModule(2, 0, 1));
        EXPECT_EQ(pre->second, AmpType::preAmpCDE);

        // Two units with four buses each give eight main amplifiers, all at module 0. Unit 2 adds
        // none, so a main amplifier found there would make the sets differ.
        std::set<UnitBusModule> mains;
        for (unsigned unit : {0u, 1u}) {
            for (unsigned bus = 0; bus < 4; ++bus) {
                mains.emplace(unit, bus, 0);
            }
        }
        EXPECT_EQ(Config::GetAmpsOfRole(type, amp::Role::main), mains);
        // Units 0 and 1 carry a pre-amplifier too. The role lookup returns all three, whereas
        // GetActivePreAmpOfDevice picks the one in unit 2.
        EXPECT_EQ(Config::GetAmpsOfRole(type, amp::Role::pre),
                  (std::set<UnitBusModule>{{0, 0, 1}, {1, 0, 1}, {2, 0, 1}}));
        EXPECT_TRUE(Config::GetAmpsOfRole(type, amp::Role::prePre).empty());

        EXPECT_TRUE(Config::GetPdsOfUnit(type, 0).empty());
        EXPECT_TRUE(Config::GetPdsOfUnit(type, 1).empty());
        // These are alternatives for one slot: the default path of the same CDE type gets a single
        // detector in unit 2.
        EXPECT_EQ(Config::GetPdsOfUnit(type, 2).size(), 2u);
        // Units 0 and 1 exist without detectors and give an empty set. Unit 3 does not exist,
        // which is an error and not an empty answer.
        EXPECT_THROW(Config::GetPdsOfUnit(type, 3), std::out_of_range);
    }
}

TEST(Config, ASingleUnitDeviceHasOnlyUnitZero)
{
    EXPECT_EQ(GetUnitType(kSingleC1, 0), kSingleC1);
    EXPECT_THROW(GetUnitType(kSingleC1, 1), std::out_of_range);
    EXPECT_EQ(GetUnitOfActivePreAmp(kSingleC1), 0u);
    const auto pre = Config::GetActivePreAmpOfDevice(kSingleC1);
    ASSERT_TRUE(pre);
    EXPECT_EQ(pre->first, UnitBusModule(0, 0, 1));
    // The FG and the F unit have their pre-amplifier at the same slot, bus 3 module 1, and differ
    // in its type.
    EXPECT_EQ(HwLocalAmpsConfig::getPres(TypeUnit::VTA930FG50),
              (AmpsConfig{{{3, 1}, AmpType::preAmpFG}}));
    EXPECT_EQ(HwLocalAmpsConfig::getPres(TypeUnit::VTA930F50), (AmpsConfig{{{3, 1}, AmpType::preAmpF}}));
}

TEST(Config, ThePathConfigurationTakesTheFirstAlternativeOfEachSlot)
{
    // A Hw may name several boards for one slot, a path holds one per slot. This type lists
    // cdeInternal and cdeCombiner at 0.0 and three supplies at 0.0, and the path keeps cdeInternal
    // and lambda. Both amplifiers stay because their slots, 0.0 and 0.1, differ. The order of the
    // alternatives in the configuration therefore decides the default.
    const RfPathModuleConfig path = GetConfigPath(Config::GetHwUnit(kSingleC1));
    EXPECT_EQ(path.pds, (std::unordered_map<hw::BusModule, PdType>{{{0, 0}, PdType::cdeInternal}}));
    EXPECT_EQ(path.pabs, (std::unordered_map<hw::BusModule, PabType>{{{0, 0}, PabType::lambda}}));
    EXPECT_EQ(path.amps, (std::unordered_map<hw::BusModule, AmpType>{{{0, 0}, AmpType::mainAmpCDE},
                                                                     {{0, 1}, AmpType::preAmpCDE}}));
}

TEST(Config, TheDefaultPathConfigurationCoversEveryUnitAndLogsItsSizes)
{
    LogLines log;
    const auto paths = Config::GetDefaultConfigPath(kThreeUnitCde);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths.at(2).pds.size(), 1u);
    // The three numbers count detectors, amplifiers and supplies. Unit 0 has no detector, four
    // main amplifiers plus one pre-amplifier, and two supplies: 0 5 2. Unit 2 has one detector,
    // its pre-amplifier and no supply: 1 1 0.
    EXPECT_EQ(log.texts("debug"), (std::vector<std::string>{
                                      "src/config/Config:GetDefaultConfigPath unit.0 pathConfig=0 5 2",
                                      "src/config/Config:GetDefaultConfigPath unit.1 pathConfig=0 5 2",
                                      "src/config/Config:GetDefaultConfigPath unit.2 pathConfig=1 1 0",
                                  }));
}

TEST(Config, TextsOfBoardsAndFrequencyRanges)
{
    // The leading counts include the alternatives, so three supplies are counted although all sit
    // at slot 0.0.
    EXPECT_EQ(Config::GetHwUnit(kSingleC1).Str(),
              "2pds(0.0'cdeInternal' 0.0'cdeCombiner' ) 2amps(0.0'mainAmpCDE' 0.1'preAmpCDE' ) "
              "3pabs(0.0'lambda' 0.0'lambda4Hu' 0.0'meanwell4Hu' ) ");
    EXPECT_EQ(Config::Hw{}.Str(), "0pds() 0amps() 0pabs() ");
    // Value 9 has no text. The entry keeps its slot and shows empty quotes, so printing an unknown
    // type does not fail.
    const Config::Hw outside{{{{1, 0}, static_cast<PdType>(9)}}, {}, {}};
    EXPECT_EQ(outside.Str(), "1pds(1.0'' ) 0amps() 0pabs() ");
    EXPECT_EQ(FreqRangeStr(FreqRange::CDE), "freqRange=4(CDE)");
    EXPECT_EQ(FreqRangeStr(static_cast<FreqRange>(12)), "freqRange=12()");
}

TEST(UnitBusModule, OrdersByUnitThenBusThenModuleAndReadsDotted)
{
    // The left side has the larger module and still sorts first, because the unit decides before
    // bus and module are looked at.
    EXPECT_LT(UnitBusModule(1, 0, 3), UnitBusModule(2, 0, 0));
    EXPECT_LT(UnitBusModule(1, 0, 3), UnitBusModule(1, 1, 0));
    EXPECT_LT(UnitBusModule(1, 1, 0), UnitBusModule(1, 1, 2));
    // The leading dot lets the text follow a word directly, as in "unit.2.0.1" below.
    EXPECT_EQ(UnitBusModule(1, 0, 3).str(), ".1.0.3");
    std::ostringstream out;
    out << "unit" << UnitBusModule(2, hw::BusModule{0, 1});
    EXPECT_EQ(out.str(), "unit.2.0.1");
    EXPECT_EQ(UnitBusModule(tarvel::vop::vtx::structs::UnitBusModule{2, 3, 1}), UnitBusModule(2, 3, 1));
}

TEST(AmpHelper, GivesTheRoleOfEachAmplifierType)
{
    // The two BC amplifiers have the role undefined, whatever their names suggest, just as the
    // cast value 11 does. Code that selects amplifiers by role does not find them.
    const std::map<AmpType, amp::Role> roles = {
        {AmpType::undefined, amp::Role::undefined}, {AmpType::preAmpCDE, amp::Role::pre},
        {AmpType::mainAmpCDE, amp::Role::main},     {AmpType::prePreAmpAB, amp::Role::prePre},
        {AmpType::preAmpAB, amp::Role::pre},        {AmpType::mainAmpAB, amp::Role::main},
        {AmpType::preAmpF, amp::Role::pre},         {AmpType::preAmpFG, amp::Role::pre},
        {AmpType::mainAmpFG, amp::Role::main},      {AmpType::preAmpBC, amp::Role::undefined},
        {AmpType::mainAmpBC, amp::Role::undefined}, {static_cast<AmpType>(11), amp::Role::undefined},
    };
    for (const auto& [type, role] : roles) {
        SCOPED_TRACE(static_cast<unsigned>(type));
        EXPECT_EQ(AmpHelper::GetRole(type), role);
        EXPECT_EQ(AmpHelper::IsRolePrePreOrPre(type), role == amp::Role::pre || role == amp::Role::prePre);
    }
    // This overload takes the role itself. An undefined role counts as neither pre nor prePre.
    EXPECT_FALSE(AmpHelper::IsRolePrePreOrPre(amp::Role::undefined));
}

} // namespace
} // namespace businesslogic::vtx::test
