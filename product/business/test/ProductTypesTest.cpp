// The product type table against the structure its users rely on, written
// out here from the product's definition rather than read back from the
// table: family sizes, the device pairs, the nominal powers and the board
// shapes of each kind of unit.

#include <map>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TarvelVop/detail/Enumeration.h"
#include "config/Config.h"
#include "config/ProductTypes.h"

namespace businesslogic::vtx::test {
namespace {

using product::Family;
using tarvel::vop::detail::enumText;

// The numbers 0 to 44 are the unit types: 0 is undefined and the other 44 are the families' 8 + 8
// + 20 + 4 + 4. The loops below run up to this bound, and the bound itself serves as the first
// number past the table.
constexpr unsigned kUnitTypes = 45;

// The cast checks nothing, so a test can also pass kUnitTypes through it to ask about a type that
// does not exist.
TypeUnit unitType(unsigned n)
{
    return static_cast<TypeUnit>(n);
}

// An enumerator without a text gives an empty string, so this can be used in traces for numbers
// outside the enumeration too.
std::string text(TypeUnit type)
{
    return std::string(enumText(type).value_or(""));
}

std::string text(TypeDevice type)
{
    return std::string(enumText(type).value_or(""));
}

/// The band a designation names: VTA930CDE400E1 names CDE.
std::string bandOf(std::string const& designation)
{
    // The whole designation has to match, and the letters stop at the first digit: in
    // VTA930CDE400E1 the group takes CDE, the digits take 400 and the optional tail takes E1. A
    // text of another form gives an empty band. Being static, the pattern is compiled once.
    static const std::regex pattern("VT[AL]930([A-Z]+)[0-9]+(E[12])?");
    std::smatch match;
    return std::regex_match(designation, match, pattern) ? match[1].str() : "";
}

std::string familyText(Family family)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a family is added.
    switch (family) {
    case Family::CDE: return "CDE";
    case Family::DE: return "DE";
    case Family::AB: return "AB";
    case Family::F: return "F";
    case Family::FG: return "FG";
    case Family::none: break;
    }
    return "none";
}

// Asks familyOf about each number in turn, so the result is in ascending order of the enumeration
// and includes undefined when the family is none.
std::vector<TypeUnit> typesOf(Family family)
{
    std::vector<TypeUnit> types;
    for (unsigned n = 0; n < kUnitTypes; ++n) {
        if (product::familyOf(unitType(n)) == family) {
            types.push_back(unitType(n));
        }
    }
    return types;
}

// GetDeviceType reports a type without a device by throwing; this turns that one exception into an
// empty optional so that the tests can branch on it. Other exceptions still fail the test.
std::optional<TypeDevice> deviceOf(TypeUnit type)
{
    try {
        return Config::GetDeviceType(type);
    } catch (std::out_of_range const&) {
        return std::nullopt;
    }
}

// The three units are the base itself and the two extension units that GetUnitType returns for
// positions 1 and 2.
bool isThreeUnitBase(TypeUnit type)
{
    return GetUnitTypesOfDevice(type).size() == 3;
}

TEST(ProductTypes, FamiliesHaveTheirSizesAreDisjointAndEachDesignationNamesItsFamily)
{
    EXPECT_EQ(typesOf(Family::CDE).size(), 8u);
    EXPECT_EQ(typesOf(Family::DE).size(), 8u);
    EXPECT_EQ(typesOf(Family::AB).size(), 20u);
    EXPECT_EQ(typesOf(Family::F).size(), 4u);
    EXPECT_EQ(typesOf(Family::FG).size(), 4u);
    // Comparing the whole list, not its size, pins down that undefined is the one type without a
    // family; the next line asks for the number just past the table.
    EXPECT_EQ(typesOf(Family::none), std::vector<TypeUnit>{TypeUnit::undefined});
    EXPECT_EQ(product::familyOf(unitType(kUnitTypes)), Family::none);

    for (unsigned n = 1; n < kUnitTypes; ++n) {
        SCOPED_TRACE(text(unitType(n)));
        const std::string band = bandOf(text(unitType(n)));
        const std::string family = familyText(product::familyOf(unitType(n)));
        // The combined types name both of their bands, AB first.
        EXPECT_EQ(band.starts_with("AB") ? "AB" : band, family);
    }
}

TEST(ProductTypes, EachFamilyHoldsItsSinglesThreeUnitDevicesAndCombinedTypes)
{
    // The eight types of each family split into five singles, one base and two extensions. The
    // extensions fall through both branches of the loop, since they are no base and have no
    // device; they are collected from their base instead.
    for (const Family family : {Family::CDE, Family::DE}) {
        SCOPED_TRACE(familyText(family));
        std::vector<TypeUnit> bases;
        std::set<TypeUnit> extensions;
        std::size_t singles = 0;
        for (const TypeUnit type : typesOf(family)) {
            if (isThreeUnitBase(type)) {
                bases.push_back(type);
                extensions.insert(GetUnitType(type, 1));
                extensions.insert(GetUnitType(type, 2));
            } else if (deviceOf(type)) {
                ++singles;
            }
        }
        EXPECT_EQ(singles, 5u);
        // Fatal, because bases[0] is read below.
        ASSERT_EQ(bases.size(), 1u);
        ASSERT_EQ(extensions.size(), 2u);
        for (const TypeUnit extension : extensions) {
            EXPECT_EQ(product::familyOf(extension), family) << text(extension);
            EXPECT_FALSE(deviceOf(extension)) << text(extension);
            // An extension's designation begins with the whole designation of its base.
            EXPECT_EQ(text(extension).substr(0, text(bases[0]).size()), text(bases[0]));
        }
    }
    std::size_t combined = 0;
    for (const TypeUnit type : typesOf(Family::AB)) {
        const std::string band = bandOf(text(type));
        // The comparison adds 1 for each type with a second band, so 14 of the 20 are combined and
        // 6 are plain AB.
        combined += band != "AB";
        EXPECT_TRUE(band == "AB" || band == "ABCDE" || band == "ABDE") << text(type);
        // product::unitType looks up the table row, while the local unitType only casts a number.
        EXPECT_EQ(product::unitType(type)->combined, band != "AB") << text(type);
    }
    EXPECT_EQ(combined, 14u);
}

TEST(ProductTypes, TwentyUnitTypesMakeTheDeviceTypeOfTheirDesignation)
{
    // The device types are the unit types without the four extension
    // units, which are 5, 6, 21 and 22.
    std::set<unsigned> extensions;
    std::map<Family, unsigned> pairs;
    for (unsigned n = 0; n < kUnitTypes; ++n) {
        const TypeUnit type = unitType(n);
        SCOPED_TRACE(text(type));
        const auto device = deviceOf(type);
        if (isThreeUnitBase(type)) {
            extensions.insert(static_cast<unsigned>(GetUnitType(type, 1)));
            extensions.insert(static_cast<unsigned>(GetUnitType(type, 2)));
        }
        if (device) {
            ++pairs[product::familyOf(type)];
            // Unit and device types are separate enumerations, so the pair is compared by
            // designation and not by number.
            EXPECT_EQ(text(*device), text(type));
            EXPECT_EQ(product::unitType(type)->device, device);
        } else {
            // This branch is also reached for undefined, so the table needs a row for it as well:
            // the lookup is dereferenced unchecked.
            EXPECT_FALSE(product::unitType(type)->device);
        }
    }
    EXPECT_EQ(extensions, (std::set<unsigned>{5, 6, 21, 22}));
    // 6 + 6 + 4 + 4 makes the twenty pairs. Comparing the whole map also shows that neither AB nor
    // none gained an entry.
    EXPECT_EQ(pairs, (std::map<Family, unsigned>{{Family::CDE, 6}, {Family::DE, 6}, {Family::F, 4}, {Family::FG, 4}}));
    EXPECT_THROW(Config::GetDeviceType(unitType(kUnitTypes)), std::out_of_range);
}

TEST(ProductTypes, TwentySixDeviceTypesHaveANominalPower)
{
    std::map<std::string, unsigned> rows;
    // Without the four extensions 45 - 4 = 41 device types remain, numbered 0 to 40, so 41 is one
    // past the end. Of these 42 numbers 26 have a row; the 16 without are 0, 41 and the 14
    // combined types.
    for (unsigned n = 0; n <= 41; ++n) {
        const auto device = static_cast<TypeDevice>(n);
        const product::NominalPowerRow* row = product::nominalPower(device);
        const std::string band = bandOf(text(device));
        SCOPED_TRACE(text(device));
        if (row == nullptr) {
            EXPECT_TRUE(n == 0 || n == 41 || band == "ABCDE" || band == "ABDE");
            continue;
        }
        ++rows[band];
        // For F and FG this is the sole check on the values; the relation between the two powers
        // is checked for CDE, DE and AB.
        EXPECT_GT(row->vswrModeW, 0u);
        if (band == "CDE" || band == "DE") {
            EXPECT_GT(row->powerModeW, row->vswrModeW);
        } else if (band == "AB") {
            EXPECT_EQ(row->powerModeW, 0u);
        }
    }
    EXPECT_EQ(rows, (std::map<std::string, unsigned>{{"AB", 6}, {"CDE", 6}, {"DE", 6}, {"F", 4}, {"FG", 4}}));
    // The loop counts a device once however many rows it has, so the table's own size is needed to
    // notice a duplicate or a stray row.
    EXPECT_EQ(product::nominalPowers().size(), 26u);
}

// Board tables written out per shape as the product defines them.
using Amps = std::multimap<hw::BusModule, AmpType>;
using Pds = std::multimap<hw::BusModule, PdType>;
using Pabs = std::multimap<hw::BusModule, PabType>;

// The keys are bus and module: the preamplifier sits at 0.1 and the main amplifiers at module 0 of
// consecutive buses. cdeAmps(2) gives 0.0, 0.1 and 1.0, and cdeAmps(0) leaves the preamplifier
// alone.
Amps cdeAmps(unsigned mains)
{
    Amps amps{{{0, 1}, AmpType::preAmpCDE}};
    for (unsigned bus = 0; bus < mains; ++bus) {
        amps.insert({{bus, 0}, AmpType::mainAmpCDE});
    }
    return amps;
}

// One slot may list several board types, hence the multimaps. Their comparison goes entry by entry
// and equal keys keep their insertion order, so the order of types within a slot matters here.
const Pds kD{{{0, 0}, PdType::cdeInternal}, {{0, 0}, PdType::cdeCombiner}};
const Pabs kP1{{{0, 0}, PabType::lambda}, {{0, 0}, PabType::lambda4Hu}, {{0, 0}, PabType::meanwell4Hu}};
const Pabs kP2{{{0, 0}, PabType::lambda}, {{0, 0}, PabType::lambda4Hu}, {{0, 0}, PabType::meanwell4Hu},
               {{1, 0}, PabType::lambda}, {{1, 0}, PabType::lambda4Hu}, {{1, 0}, PabType::meanwell4Hu}};

TEST(ProductTypes, ThreeUnitDevicesCarryFourAndFourMainAmplifiersAndThenThePreAmplifier)
{
    unsigned bases = 0;
    for (unsigned n = 0; n < kUnitTypes; ++n) {
        if (!isThreeUnitBase(unitType(n))) {
            continue;
        }
        ++bases;
        SCOPED_TRACE(text(unitType(n)));
        const auto device = GetHwDevice(unitType(n));
        // Fatal, because the units are read by position up to 2 below.
        ASSERT_EQ(device.size(), 3u);
        EXPECT_EQ(device.at(0).amps, cdeAmps(4));
        EXPECT_EQ(device.at(1).amps, cdeAmps(4));
        EXPECT_EQ(device.at(2).amps, cdeAmps(0));
        EXPECT_EQ(device.at(0).pds, Pds{});
        EXPECT_EQ(device.at(1).pds, Pds{});
        EXPECT_EQ(device.at(2).pds, kD);
        EXPECT_EQ(device.at(0).pabs, kP2);
        EXPECT_EQ(device.at(1).pabs, kP2);
        EXPECT_EQ(device.at(2).pabs, Pabs{});
    }
    EXPECT_EQ(bases, 2u);
}

TEST(ProductTypes, SingleCdeAndDeUnitsCarryTheirMainAmplifiersWithOneOrTwoSupplyBuses)
{
    for (const Family family : {Family::CDE, Family::DE}) {
        for (const TypeUnit type : typesOf(family)) {
            // Leaves out the extension units, which have no device, and the base, whose three
            // boards sets the test above checks.
            if (!deviceOf(type) || isThreeUnitBase(type)) {
                continue;
            }
            SCOPED_TRACE(text(type));
            // The count comes from the product table and the boards from Config, so the test also
            // ties the two to each other.
            const unsigned mains = product::unitType(type)->mainAmps;
            ASSERT_TRUE(mains == 1 || mains == 2 || mains == 4);
            const Config::Hw hw = Config::GetHwUnit(type);
            EXPECT_EQ(hw.amps, cdeAmps(mains));
            EXPECT_EQ(hw.pds, kD);
            // Four main amplifiers need the supplies of buses 0 and 1; one or two get by with bus
            // 0.
            EXPECT_EQ(hw.pabs, mains == 4 ? kP2 : kP1);
        }
    }
}

TEST(ProductTypes, FAndFgUnitsWithOneMainAmplifierUseBusThreeAndTheOthersShareRspSupplies)
{
    std::set<unsigned> mainCounts;
    for (const Family family : {Family::F, Family::FG}) {
        // The families differ in the preamplifier type alone; both use mainAmpFG as main
        // amplifier.
        const AmpType pre = family == Family::F ? AmpType::preAmpF : AmpType::preAmpFG;
        for (const TypeUnit type : typesOf(family)) {
            SCOPED_TRACE(text(type));
            const unsigned mains = product::unitType(type)->mainAmps;
            mainCounts.insert(mains);
            const Config::Hw hw = Config::GetHwUnit(type);
            if (mains == 1) {
                EXPECT_EQ(hw.amps, (Amps{{{3, 0}, AmpType::mainAmpFG}, {{3, 1}, pre}}));
                EXPECT_EQ(hw.pds, (Pds{{{1, 0}, PdType::fg}}));
                EXPECT_EQ(hw.pabs, (Pabs{{{0, 0}, PabType::meanwell4Hu}}));
                continue;
            }
            // The preamplifier is at 0.1 with two main amplifiers and at 1.1 with four. With two
            // the boards are thus 0.0, 0.1 and 1.0.
            Amps amps{{{mains == 2 ? 0u : 1u, 1}, pre}};
            for (unsigned bus = 0; bus < mains; ++bus) {
                amps.insert({{bus, 0}, AmpType::mainAmpFG});
            }
            EXPECT_EQ(hw.amps, amps);
            EXPECT_EQ(hw.pds, (Pds{{{0, 0}, PdType::fg}}));
            EXPECT_EQ(hw.pabs, (Pabs{{{0, 0}, PabType::rsp20005Hu}, {{0, 1}, PabType::rsp20005Hu}}));
        }
    }
    // Confirms that each count occurred, and that two and four were the only ones to reach the
    // code after the continue.
    EXPECT_EQ(mainCounts, (std::set<unsigned>{1, 2, 4}));
}

TEST(ProductTypes, AbAndCombinedTypesHaveNoAmplifiersAndOneDetectorAndSupplySlot)
{
    for (const TypeUnit type : typesOf(Family::AB)) {
        SCOPED_TRACE(text(type));
        const Config::Hw hw = Config::GetHwUnit(type);
        EXPECT_TRUE(hw.amps.empty());
        EXPECT_EQ(hw.pds, kD);
        EXPECT_EQ(hw.pabs, kP1);
        EXPECT_THROW(Config::GetDeviceType(type), std::out_of_range);
        // The combined types report AB as well, although their designation names a second band.
        EXPECT_EQ(product::freqRangeOf(type), tarvel::vop::vtx::enums::FreqRange::AB);
    }
}

} // namespace
} // namespace businesslogic::vtx::test
