#pragma once

#include <iosfwd>
#include <string>

namespace businesslogic::vtx {

/// The named current limits of the CDE main amplifier (milliampere).
enum class LimitCurrents : unsigned
{
    None = 0,
    TransMinMainAmpCDE = 1,
    TransMaxMainAmpCDE = 2,
    DrvMinMainAmpCDE = 3,
    DrvMaxMainAmpCDE = 4,
    PreDrvMinMainAmpCDE = 5,
    PreDrvMaxMainAmpCDE = 6,
};

/// The name ("TransMaxMainAmpCDE"); "unknown LimitCurrents" for a value
/// outside the enumeration.
std::string str(LimitCurrents type);
std::ostream& operator<<(std::ostream& os, LimitCurrents type);

} // namespace businesslogic::vtx
