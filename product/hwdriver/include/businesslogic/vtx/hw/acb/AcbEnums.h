#pragma once

#include <iosfwd>

namespace businesslogic::vtx::hw::enums {

/// One of two: the power supplies, interlock groups, alarm outputs and
/// control-voltage overrides of the ACB come in pairs.
enum class TwoState : unsigned int
{
    One = 0,
    Two = 1,
};

/// The ACB's auxiliary outputs.
enum class OutputAux : unsigned int
{
    Aux1 = 0,
    Aux2 = 1,
    Aux3 = 2,
    Aux4 = 3,
    Aux5 = 4,
    Aux6 = 5,
};

/// The ACB's reset-level outputs.
enum class ResetLevel : unsigned int
{
    ResetLevel0 = 0,
    ResetLevel1 = 1,
    ResetLevel2 = 2,
    ResetLevel3 = 3,
};

/// The four module ports of an amplifier group.
enum class ModulePort : unsigned int
{
    ModulePort0 = 0,
    ModulePort1 = 1,
    ModulePort2 = 2,
    ModulePort3 = 3,
};

/// "One" for 0, "Two" for any other value.
std::ostream& operator<<(std::ostream& os, TwoState value);
/// The enumerator's name ("Aux1", "ResetLevel0", "ModulePort0"); a value
/// outside the enumeration throws std::out_of_range ("_Map_base::at").
std::ostream& operator<<(std::ostream& os, OutputAux value);
std::ostream& operator<<(std::ostream& os, ResetLevel value);
std::ostream& operator<<(std::ostream& os, ModulePort value);

} // namespace businesslogic::vtx::hw::enums
