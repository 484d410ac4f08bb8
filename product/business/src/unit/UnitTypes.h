#pragma once

#include <string>

#include "TarvelVop/converter/vtx/enums/FreqRange.h"
#include "TarvelVop/converter/vtx/enums/TypeUnit.h"

namespace businesslogic::vtx {

/// Questions about a unit type: its family (CDE, DE, AB, F, FG; disjoint,
/// the undefined type in none), its frequency band, its texts and which
/// types are siblings (the n-th CDE and the n-th DE type, the n-th FG and
/// the n-th F type, each family in ascending enumeration order). Every
/// answer comes from the product type table (config/ProductTypes.h).
/// Stateless; any thread.
class UnitTypes
{
public:
    using TypeUnit = tarvel::vop::vtx::enums::TypeUnit;
    using FreqRange = tarvel::vop::vtx::enums::FreqRange;

    UnitTypes() = delete;

    /// Every type but undefined.
    static bool isValid(TypeUnit type);
    static bool isCDE(TypeUnit type);
    static bool isDE(TypeUnit type);
    static bool isAB(TypeUnit type);
    static bool isF(TypeUnit type);
    static bool isFG(TypeUnit type);
    static bool isCDEOrDE(TypeUnit type);
    static bool isFOrFG(TypeUnit type);

    /// CDE, DE, F, FG or AB by the family (asked in this order); undefined
    /// for none. A and BC are never answered.
    static FreqRange getFreqRange(TypeUnit type);

    /// The type's name in double quotes; "\"\"" outside the enumeration.
    static std::string quoted(TypeUnit type);
    /// "unit", the dotted index and the quoted type: unit.1"VTA930FG50".
    static std::string idTypeStr(unsigned index, TypeUnit type);

    /// The two types are siblings, in either order; never a type with
    /// itself.
    static bool areTypesSiblings(TypeUnit first, TypeUnit second);
};

} // namespace businesslogic::vtx
