#pragma once

#include <iosfwd>
#include <string>

namespace businesslogic::vtx {

/// The named maximum temperatures of the CDE amplifiers (degrees Celsius).
enum class LimitTemperatures : unsigned
{
    None = 0,
    MaxPreAmpCDE = 1,
    MaxMainAmpCDE = 2,
};

/// The name ("MaxMainAmpCDE"); "unknown LimitTemperatures" for a value
/// outside the enumeration.
std::string str(LimitTemperatures type);
std::ostream& operator<<(std::ostream& os, LimitTemperatures type);

} // namespace businesslogic::vtx
