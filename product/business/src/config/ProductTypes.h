#pragma once

// The product definition of the unit types: which family each one belongs
// to, how many main amplifiers it has, whether it is a unit of a
// three-unit device, which boards it carries and which device type it
// makes; and the nominal power of each device type. Every question about a
// unit or device type (the board tables, the device composition, the
// frequency band, the nominal power) is answered from these two tables and
// nowhere else. Constant data; any thread.

#include <array>
#include <optional>
#include <span>

#include "TarvelVop/converter/vtx/enums/FreqRange.h"
#include "TarvelVop/converter/vtx/enums/TypeDevice.h"
#include "TarvelVop/converter/vtx/enums/TypeUnit.h"

namespace businesslogic::vtx::product {

using tarvel::vop::vtx::enums::FreqRange;
using tarvel::vop::vtx::enums::TypeDevice;
using tarvel::vop::vtx::enums::TypeUnit;

/// The five disjoint families; `none` only for the undefined type. The AB
/// family holds the pure AB types and the AB types combined with a CDE or
/// DE band.
enum class Family
{
    none,
    CDE,
    DE,
    AB,
    F,
    FG,
};

/// A unit's place in its device.
enum class DeviceRole
{
    /// A device of one unit (also every AB type, whether or not it makes a
    /// device).
    single,
    /// Unit 0 of a three-unit device: the device takes its type.
    threeUnitBase,
    /// Unit 1 of a three-unit device.
    firstExtension,
    /// Unit 2: it carries the device's active pre-amplifier and detector.
    secondExtension,
};

/// Amplifier slots: C* of the CDE and DE families (C1/C2/C4 by the number
/// of main amplifiers, CP a pre-amplifier alone), F* of the F and FG
/// families.
enum class AmpShape
{
    none,
    C1,
    C2,
    C4,
    CP,
    F1,
    F2,
    F4,
};

/// Detector slots: D two alternatives at 0.0, DF0 an FG detector at 0.0,
/// DF1 one at 1.0.
enum class PdShape
{
    none,
    D,
    DF0,
    DF1,
};

/// Supply slots: P1/P2 Lambda or Meanwell on one or two buses, PM a
/// Meanwell at 0.0, PR two RSP supplies.
enum class PabShape
{
    none,
    P1,
    P2,
    PM,
    PR,
};

struct UnitTypeRow
{
    TypeUnit type;
    Family family;
    /// Main amplifiers of this unit alone.
    unsigned mainAmps;
    /// The AB types that also cover a CDE or DE band.
    bool combined;
    DeviceRole role;
    /// For a three-unit base: the types of units 1 and 2.
    std::optional<std::array<TypeUnit, 2>> extensions;
    AmpShape amps;
    PdShape pds;
    PabShape pabs;
    /// The device type this unit makes as unit 0; nothing for the undefined
    /// type, the extensions and the AB family.
    std::optional<TypeDevice> device;
    /// The AB types of the highest power class (2000 W, single or
    /// combined): their main amplifiers take the higher bias maximum.
    bool abHighPower;
};

/// Nominal power of a device type in watts: in VSWR mode, and in Power
/// mode (0: the device has no Power mode).
struct NominalPowerRow
{
    TypeDevice type;
    unsigned vswrModeW;
    unsigned powerModeW;
};

/// Every unit type, in enumeration order (row n is type n).
std::span<UnitTypeRow const> unitTypes();
/// The row of `type`; nullptr for a value outside the enumeration.
UnitTypeRow const* unitType(TypeUnit type);

/// Every device type that has a nominal power.
std::span<NominalPowerRow const> nominalPowers();
/// The row of `type`; nullptr when the type has none.
NominalPowerRow const* nominalPower(TypeDevice type);

/// The family of `type`; none outside the enumeration.
Family familyOf(TypeUnit type);
/// The band of the family: CDE, DE, AB, F or FG; undefined for none. The
/// bands A and BC belong to no unit type.
FreqRange freqRangeOf(TypeUnit type);

} // namespace businesslogic::vtx::product
