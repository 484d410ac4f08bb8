/*
 * Answers questions about a unit type by looking up its family in the product type table. The
 * family predicates all go through one comparison, and the frequency band and the combined
 * predicates build on them. Sibling pairs are worked out from the order of the table's rows, so
 * that order is part of the result.
 */
#include "unit/UnitTypes.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include "businesslogic/vtx/StringUtils.h"
#include "config/ProductTypes.h"
#include "helper/Texts.h"

namespace businesslogic::vtx {

namespace {

using product::Family;

bool inFamily(UnitTypes::TypeUnit type, Family family)
{
    return product::familyOf(type) == family;
}

/// The family's types in ascending enumeration order (the table's order).
std::vector<UnitTypes::TypeUnit> familyTypes(Family family)
{
    std::vector<UnitTypes::TypeUnit> types;
    for (product::UnitTypeRow const& row : product::unitTypes()) {
        if (row.family == family) {
            // Table order is kept because the position in this list later decides which types are
            // paired.
            types.push_back(row.type);
        }
    }
    return types;
}

using Pair = std::pair<UnitTypes::TypeUnit, UnitTypes::TypeUnit>;

// Puts the smaller value first, so that (a, b) and (b, a) become the same set entry.
Pair ordered(UnitTypes::TypeUnit a, UnitTypes::TypeUnit b)
{
    return b < a ? Pair(b, a) : Pair(a, b);
}

/// The n-th type of one family with the n-th of the other, smaller value
/// first.
void addPairs(std::set<Pair>& pairs, Family first, Family second)
{
    std::vector<UnitTypes::TypeUnit> const a = familyTypes(first);
    std::vector<UnitTypes::TypeUnit> const b = familyTypes(second);
    // Stops at the shorter family: with lists of 3 and 2 types, the third type gets no sibling.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        pairs.insert(ordered(a[i], b[i]));
    }
}

} // namespace

bool UnitTypes::isValid(TypeUnit type)
{
    return type != TypeUnit::undefined;
}

bool UnitTypes::isCDE(TypeUnit type)
{
    return inFamily(type, Family::CDE);
}

bool UnitTypes::isDE(TypeUnit type)
{
    return inFamily(type, Family::DE);
}

bool UnitTypes::isAB(TypeUnit type)
{
    return inFamily(type, Family::AB);
}

bool UnitTypes::isF(TypeUnit type)
{
    return inFamily(type, Family::F);
}

bool UnitTypes::isFG(TypeUnit type)
{
    return inFamily(type, Family::FG);
}

bool UnitTypes::isCDEOrDE(TypeUnit type)
{
    return isCDE(type) || isDE(type);
}

bool UnitTypes::isFOrFG(TypeUnit type)
{
    return isF(type) || isFG(type);
}

UnitTypes::FreqRange UnitTypes::getFreqRange(TypeUnit type)
{
    // The families are disjoint, so at most one of these tests holds and their order does not
    // change the answer.
    if (isCDE(type)) {
        return FreqRange::CDE;
    }
    if (isDE(type)) {
        return FreqRange::DE;
    }
    if (isF(type)) {
        return FreqRange::F;
    }
    if (isFG(type)) {
        return FreqRange::FG;
    }
    if (isAB(type)) {
        return FreqRange::AB;
    }
    return FreqRange::undefined;
}

std::string UnitTypes::quoted(TypeUnit type)
{
    return quote(fixedText<TypeUnit, 3>(type));
}

std::string UnitTypes::idTypeStr(unsigned index, TypeUnit type)
{
    return "unit" + dottedNumber(index) + quoted(type);
}

bool UnitTypes::areTypesSiblings(TypeUnit first, TypeUnit second)
{
    std::set<Pair> pairs;
    addPairs(pairs, Family::CDE, Family::DE);
    addPairs(pairs, Family::FG, Family::F);
    // The query is ordered like the stored pairs, so either argument order matches. A type paired
    // with itself is not found, because each stored pair joins two disjoint families.
    return pairs.contains(ordered(first, second));
}

} // namespace businesslogic::vtx
