/*
 * Keeps the product data in two compile-time tables, one for unit types and one for the nominal
 * powers of device types, and answers lookups from them. Small constexpr builders derive the board
 * shapes of a row from its family and number of main amplifiers. The unit table is indexed by the
 * type's numeric value and must therefore follow the enumeration order, while the power table is
 * searched and may have any order. Spans and pointers handed out refer to static storage and stay
 * valid; a null pointer means that there is no row.
 */
#include "config/ProductTypes.h"

#include <algorithm>
#include <cstddef>

namespace businesslogic::vtx::product {

namespace {

using U = TypeUnit;
using D = TypeDevice;

// Common frame for the cde and fg rows: one unit, no extensions, neither combined nor high power.
// The values are given by position, so they must follow the member order of UnitTypeRow.
constexpr UnitTypeRow single(U type, Family family, unsigned mainAmps, AmpShape amps, PdShape pds, PabShape pabs,
                             D device)
{
    return {type, family, mainAmps, false, DeviceRole::single, std::nullopt, amps, pds, pabs, device, false};
}

// CDE and DE: the number of main amplifiers decides the boards.
constexpr UnitTypeRow cde(U type, Family family, unsigned mainAmps, D device)
{
    // Any count other than 1 or 2 ends up as C4, so a new count needs its own case here. A count
    // of 2 gives C2 with P1, a count of 4 gives C4 with P2, the shape with a second supply slot.
    const AmpShape amps = mainAmps == 1 ? AmpShape::C1 : mainAmps == 2 ? AmpShape::C2 : AmpShape::C4;
    return single(type, family, mainAmps, amps, PdShape::D, mainAmps == 4 ? PabShape::P2 : PabShape::P1, device);
}

// F and FG: one main amplifier sits on bus 3 with a Meanwell supply, more
// share the RSP supplies.
constexpr UnitTypeRow fg(U type, Family family, unsigned mainAmps, D device)
{
    if (mainAmps == 1) {
        return single(type, family, 1, AmpShape::F1, PdShape::DF1, PabShape::PM, device);
    }
    // Any count other than 1 or 2 becomes F4. VTA930F100 passes 2 and gets F2, VTL930F100 passes 4
    // and gets F4; both share DF0 and PR.
    return single(type, family, mainAmps, mainAmps == 2 ? AmpShape::F2 : AmpShape::F4, PdShape::DF0, PabShape::PR,
                  device);
}

// AB rows name no amplifier boards and no device type. Config::GetDeviceType therefore throws for
// them, although their detector and supply tables are filled.
constexpr UnitTypeRow ab(U type, bool combined, bool highPower = false)
{
    return {type, Family::AB, 0, combined, DeviceRole::single, std::nullopt,
            AmpShape::none, PdShape::D, PabShape::P1, std::nullopt, highPower};
}

// A three-unit device: units 0 and 1 with four main amplifiers each, unit 2
// with the active pre-amplifier and the detector.
constexpr UnitTypeRow base(U type, Family family, U first, U second, D device)
{
    // The order of the two extensions matters: GetUnitTypesOfDevice makes the first one unit 1 and
    // the second one unit 2. No detector is listed here because the D shape belongs to the second
    // extension's row.
    return {type, family, 4, false, DeviceRole::threeUnitBase, std::array<U, 2>{first, second},
            AmpShape::C4, PdShape::none, PabShape::P2, device, false};
}

// Has the same boards as the base unit but no device type, since an extension cannot be the first
// unit of a device.
constexpr UnitTypeRow firstExtension(U type, Family family)
{
    return {type, family, 4, false, DeviceRole::firstExtension, std::nullopt,
            AmpShape::C4, PdShape::none, PabShape::P2, std::nullopt, false};
}

// Carries the CP pre-amplifier and the detector but no supply, so its supply table is empty and a
// supply found there counts as a finding.
constexpr UnitTypeRow secondExtension(U type, Family family)
{
    return {type, family, 0, false, DeviceRole::secondExtension, std::nullopt,
            AmpShape::CP, PdShape::D, PabShape::none, std::nullopt, false};
}

constexpr Family CDE = Family::CDE;
constexpr Family DE = Family::DE;
constexpr Family F = Family::F;
constexpr Family FG = Family::FG;

// A new unit type needs a row at its enumeration position and a larger array size. Missing rows
// would be zero-initialised and fail the order check below. The series differ in which types span
// three units: VTA930CDE400 and VTL930DE400 do, while VTA930DE400 and VTL930CDE400 are single
// units with four main amplifiers.
constexpr std::array<UnitTypeRow, 45> kUnitTypes{{
    {U::undefined, Family::none, 0, false, DeviceRole::single, std::nullopt,
     AmpShape::none, PdShape::none, PabShape::none, std::nullopt, false},
    ab(U::VTA930AB500, false),
    ab(U::VTA930AB1000, false),
    ab(U::VTA930AB2000, false, true),
    cde(U::VTA930DE400, DE, 4, D::VTA930DE400),
    firstExtension(U::VTA930CDE400E1, CDE),
    secondExtension(U::VTA930CDE400E2, CDE),
    cde(U::VTA930CDE100, CDE, 1, D::VTA930CDE100),
    cde(U::VTA930CDE200, CDE, 2, D::VTA930CDE200),
    base(U::VTA930CDE400, CDE, U::VTA930CDE400E1, U::VTA930CDE400E2, D::VTA930CDE400),
    cde(U::VTA930DE100, DE, 1, D::VTA930DE100),
    cde(U::VTA930DE200, DE, 2, D::VTA930DE200),
    fg(U::VTA930F50, F, 1, D::VTA930F50),
    fg(U::VTA930F100, F, 2, D::VTA930F100),
    fg(U::VTA930FG50, FG, 1, D::VTA930FG50),
    fg(U::VTA930FG100, FG, 2, D::VTA930FG100),
    ab(U::VTA930ABCDE250, true),
    ab(U::VTL930AB500, false),
    ab(U::VTL930AB1000, false),
    ab(U::VTL930AB2000, false, true),
    base(U::VTL930DE400, DE, U::VTL930DE400E1, U::VTL930DE400E2, D::VTL930DE400),
    firstExtension(U::VTL930DE400E1, DE),
    secondExtension(U::VTL930DE400E2, DE),
    cde(U::VTL930CDE100, CDE, 1, D::VTL930CDE100),
    cde(U::VTL930CDE200, CDE, 2, D::VTL930CDE200),
    cde(U::VTL930CDE400, CDE, 4, D::VTL930CDE400),
    cde(U::VTL930DE100, DE, 1, D::VTL930DE100),
    cde(U::VTL930DE200, DE, 2, D::VTL930DE200),
    fg(U::VTL930F50, F, 1, D::VTL930F50),
    fg(U::VTL930F100, F, 4, D::VTL930F100),
    fg(U::VTL930FG50, FG, 1, D::VTL930FG50),
    fg(U::VTL930FG100, FG, 4, D::VTL930FG100),
    ab(U::VTL930ABCDE250, true),
    ab(U::VTA930ABCDE500, true),
    ab(U::VTA930ABCDE1000, true),
    ab(U::VTA930ABCDE2000, true, true),
    ab(U::VTA930ABDE500, true),
    ab(U::VTA930ABDE1000, true),
    ab(U::VTA930ABDE2000, true, true),
    ab(U::VTL930ABCDE500, true),
    ab(U::VTL930ABCDE1000, true),
    ab(U::VTL930ABCDE2000, true, true),
    ab(U::VTL930ABDE500, true),
    ab(U::VTL930ABDE1000, true),
    ab(U::VTL930ABDE2000, true, true),
}};

// constexpr so that the static_assert below can run it during compilation.
constexpr bool rowsInEnumerationOrder()
{
    for (std::size_t n = 0; n < kUnitTypes.size(); ++n) {
        if (static_cast<std::size_t>(kUnitTypes[n].type) != n) {
            return false;
        }
    }
    return true;
}
// unitType() indexes without comparing the type, so a swapped row would silently give one type the
// boards of another. An enumerator added after the last row is not caught here; unitType() returns
// null for it.
static_assert(rowsInEnumerationOrder(), "row n of the unit type table is type n");

// CDE and DE: the Power mode allows a quarter more; AB amplifiers have no
// Power mode; F and FG run at their nominal power in both.
constexpr std::array<NominalPowerRow, 26> kNominalPowers{{
    {D::VTA930AB500, 500, 0},
    {D::VTA930AB1000, 1000, 0},
    {D::VTA930AB2000, 2000, 0},
    {D::VTA930DE400, 400, 500},
    {D::VTA930CDE100, 100, 125},
    {D::VTA930CDE200, 200, 250},
    {D::VTA930CDE400, 400, 500},
    {D::VTA930DE100, 100, 125},
    {D::VTA930DE200, 200, 250},
    {D::VTA930F50, 50, 50},
    {D::VTA930F100, 100, 100},
    {D::VTA930FG50, 50, 50},
    {D::VTA930FG100, 100, 100},
    {D::VTL930AB500, 500, 0},
    {D::VTL930AB1000, 1000, 0},
    {D::VTL930AB2000, 2000, 0},
    {D::VTL930DE400, 400, 500},
    {D::VTL930CDE100, 100, 125},
    {D::VTL930CDE200, 200, 250},
    {D::VTL930CDE400, 400, 500},
    {D::VTL930DE100, 100, 125},
    {D::VTL930DE200, 200, 250},
    {D::VTL930F50, 50, 50},
    {D::VTL930F100, 100, 100},
    {D::VTL930FG50, 50, 50},
    {D::VTL930FG100, 100, 100},
}};

} // namespace

std::span<UnitTypeRow const> unitTypes()
{
    return kUnitTypes;
}

UnitTypeRow const* unitType(TypeUnit type)
{
    // A negative value turns into a very large one in this conversion, so the single upper bound
    // check rejects it too.
    const auto n = static_cast<std::size_t>(type);
    return n < kUnitTypes.size() ? &kUnitTypes[n] : nullptr;
}

std::span<NominalPowerRow const> nominalPowers()
{
    return kNominalPowers;
}

NominalPowerRow const* nominalPower(TypeDevice type)
{
    // Device types are not used as an index here, so rows can be added anywhere. A hit such as
    // VTA930CDE200 gives the row with 200 and 250.
    const auto found = std::find_if(kNominalPowers.begin(), kNominalPowers.end(),
                                    [type](NominalPowerRow const& row) { return row.type == type; });
    return found == kNominalPowers.end() ? nullptr : &*found;
}

Family familyOf(TypeUnit type)
{
    const UnitTypeRow* row = unitType(type);
    // Family::none has two sources: the row of the undefined type and a value beyond the table.
    return row != nullptr ? row->family : Family::none;
}

FreqRange freqRangeOf(TypeUnit type)
{
    // The combined ABCDE and ABDE types have family AB in their rows and so report FreqRange::AB.
    // There is no default label, which lets a compiler warn when a new family is not handled; such
    // a value would fall through to undefined.
    switch (familyOf(type)) {
    case Family::CDE: return FreqRange::CDE;
    case Family::DE: return FreqRange::DE;
    case Family::AB: return FreqRange::AB;
    case Family::F: return FreqRange::F;
    case Family::FG: return FreqRange::FG;
    case Family::none: break;
    }
    return FreqRange::undefined;
}

} // namespace businesslogic::vtx::product
