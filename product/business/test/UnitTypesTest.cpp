// Unit types over the product type table: families, bands, texts and
// siblings.

#include "unit/UnitTypes.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "config/ProductTypes.h"

namespace businesslogic::vtx::test {
namespace {

using tarvel::vop::vtx::enums::FreqRange;
using tarvel::vop::vtx::enums::TypeUnit;

// Checks the predicates and texts of UnitTypes against the rows of product::unitTypes(). The
// helper below turns that table into a plain list of types, which the family and sibling tests
// walk in full, so a new row reaches their loops by itself. The expected sizes, bands and pair
// count are written by hand and have to change together with the table. The tests share only
// constant data and can run in any order.
std::vector<TypeUnit> allTypes()
{
    std::vector<TypeUnit> types;
    for (auto const& row : product::unitTypes()) {
        types.push_back(row.type);
    }
    return types;
}

struct FamilyTest
{
    char const* name;
    bool (*test)(TypeUnit);
    // Number of table rows the predicate must accept.
    std::size_t size;
    FreqRange range;
};

// The sizes add up to 44; with the row for undefined that makes the 45 rows the total check below
// demands.
std::vector<FamilyTest> const families{
    {"CDE", &UnitTypes::isCDE, 8, FreqRange::CDE}, {"DE", &UnitTypes::isDE, 8, FreqRange::DE},
    {"AB", &UnitTypes::isAB, 20, FreqRange::AB},   {"F", &UnitTypes::isF, 4, FreqRange::F},
    {"FG", &UnitTypes::isFG, 4, FreqRange::FG},
};

TEST(UnitTypes, FamiliesHaveTheirSizesAreDisjointAndGiveTheirBand)
{
    std::map<TypeUnit, std::string> familyOf;
    for (FamilyTest const& family : families) {
        SCOPED_TRACE(family.name);
        std::size_t members = 0;
        for (TypeUnit const type : allTypes()) {
            if (!family.test(type)) {
                continue;
            }
            ++members;
            // emplace refuses a type that an earlier family claimed, or that the table lists
            // twice, and keeps the first entry, so the message names the earlier family.
            EXPECT_TRUE(familyOf.emplace(type, family.name).second)
                << static_cast<unsigned>(type) << " is also " << familyOf[type];
            EXPECT_EQ(UnitTypes::getFreqRange(type), family.range);
            EXPECT_TRUE(UnitTypes::isValid(type));
        }
        EXPECT_EQ(members, family.size);
    }
    // Sizes and disjointness alone would let a type without a family pass; this total catches it.
    EXPECT_EQ(familyOf.size(), allTypes().size() - 1) << "every type but undefined has a family";
    for (TypeUnit const type : allTypes()) {
        EXPECT_EQ(UnitTypes::isCDEOrDE(type), UnitTypes::isCDE(type) || UnitTypes::isDE(type));
        EXPECT_EQ(UnitTypes::isFOrFG(type), UnitTypes::isF(type) || UnitTypes::isFG(type));
    }
}

TEST(UnitTypes, TheUndefinedTypeIsInNoFamilyAndHasNoBand)
{
    EXPECT_FALSE(UnitTypes::isValid(TypeUnit::undefined));
    for (FamilyTest const& family : families) {
        EXPECT_FALSE(family.test(TypeUnit::undefined)) << family.name;
    }
    EXPECT_FALSE(UnitTypes::isCDEOrDE(TypeUnit::undefined));
    EXPECT_FALSE(UnitTypes::isFOrFG(TypeUnit::undefined));
    EXPECT_EQ(UnitTypes::getFreqRange(TypeUnit::undefined), FreqRange::undefined);
}

TEST(UnitTypes, SiblingsPairTheNthTypesOfCdeAndDeAndOfFgAndFInBothOrders)
{
    std::set<std::pair<TypeUnit, TypeUnit>> pairs;
    for (TypeUnit const a : allTypes()) {
        for (TypeUnit const b : allTypes()) {
            bool const siblings = UnitTypes::areTypesSiblings(a, b);
            EXPECT_EQ(siblings, UnitTypes::areTypesSiblings(b, a));
            if (!siblings) {
                continue;
            }
            EXPECT_FALSE(UnitTypes::isAB(a) || UnitTypes::isAB(b));
            EXPECT_NE(UnitTypes::getFreqRange(a), UnitTypes::getFreqRange(b)) << "never within a family";
            // A pair is met twice, as (a, b) and (b, a). Storing the smaller value first folds
            // both into one entry, so 8 pairs of CDE with DE and 4 of FG with F give 12.
            pairs.insert(a < b ? std::pair(a, b) : std::pair(b, a));
        }
    }
    EXPECT_EQ(pairs.size(), 12u);

    // Written out from the table (CDE 5 6 7 8 9 23 24 25, DE 4 10 11 20 21
    // 22 26 27, F 12 13 28 29, FG 14 15 30 31): the first and the last pair
    // of each.
    EXPECT_TRUE(UnitTypes::areTypesSiblings(TypeUnit::VTA930CDE400E1, TypeUnit::VTA930DE400));
    EXPECT_TRUE(UnitTypes::areTypesSiblings(TypeUnit::VTL930DE200, TypeUnit::VTL930CDE400));
    EXPECT_TRUE(UnitTypes::areTypesSiblings(TypeUnit::VTA930FG50, TypeUnit::VTA930F50));
    EXPECT_TRUE(UnitTypes::areTypesSiblings(TypeUnit::VTL930F100, TypeUnit::VTL930FG100));
    // The position in the family decides, not the number in the name: VTL930CDE400 pairs with
    // VTL930DE200 above, so VTL930DE400 is not its sibling.
    EXPECT_FALSE(UnitTypes::areTypesSiblings(TypeUnit::VTL930CDE400, TypeUnit::VTL930DE400));
    EXPECT_FALSE(UnitTypes::areTypesSiblings(TypeUnit::VTA930FG50, TypeUnit::VTA930FG50));
}

TEST(UnitTypes, TextsQuoteTheTypeName)
{
    EXPECT_EQ(UnitTypes::quoted(TypeUnit::VTA930FG50), "\"VTA930FG50\"");
    EXPECT_EQ(UnitTypes::quoted(TypeUnit::undefined), "\"undefined\"");
    // A value outside the table gives empty quotes, while undefined has a text of its own.
    EXPECT_EQ(UnitTypes::quoted(static_cast<TypeUnit>(999)), "\"\"");
    EXPECT_EQ(UnitTypes::idTypeStr(1, TypeUnit::VTA930FG50), "unit.1\"VTA930FG50\"");
}

} // namespace
} // namespace businesslogic::vtx::test
