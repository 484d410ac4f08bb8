// The texts of the old generation's limit names.

#include <ostream>
#include <unordered_map>

#include "unit/limits/old/LimitCurrents.h"
#include "unit/limits/old/LimitTemperatures.h"

namespace businesslogic::vtx {

namespace {

// Falls back to the given text when the value has no entry, so a number cast to the enumeration
// still yields a readable name instead of an exception.
template <typename E>
std::string nameIn(std::unordered_map<E, char const*> const& names, E value, char const* unknown)
{
    auto const found = names.find(value);
    return found == names.end() ? unknown : found->second;
}

// An enumerator added to LimitCurrents needs a line here; without it str answers "unknown
// LimitCurrents" for it.
std::unordered_map<LimitCurrents, char const*> const kCurrentNames{
    {LimitCurrents::None, "None"},
    {LimitCurrents::TransMinMainAmpCDE, "TransMinMainAmpCDE"},
    {LimitCurrents::TransMaxMainAmpCDE, "TransMaxMainAmpCDE"},
    {LimitCurrents::DrvMinMainAmpCDE, "DrvMinMainAmpCDE"},
    {LimitCurrents::DrvMaxMainAmpCDE, "DrvMaxMainAmpCDE"},
    {LimitCurrents::PreDrvMinMainAmpCDE, "PreDrvMinMainAmpCDE"},
    {LimitCurrents::PreDrvMaxMainAmpCDE, "PreDrvMaxMainAmpCDE"},
};

std::unordered_map<LimitTemperatures, char const*> const kTemperatureNames{
    {LimitTemperatures::None, "None"},
    {LimitTemperatures::MaxPreAmpCDE, "MaxPreAmpCDE"},
    {LimitTemperatures::MaxMainAmpCDE, "MaxMainAmpCDE"},
};

} // namespace

// None is a named value and gives "None", whereas a number outside the enumeration, such as 7,
// gives the unknown text.
std::string str(LimitCurrents type)
{
    return nameIn(kCurrentNames, type, "unknown LimitCurrents");
}

std::string str(LimitTemperatures type)
{
    return nameIn(kTemperatureNames, type, "unknown LimitTemperatures");
}

// Goes through str, so streamed log lines and built strings show the same name.
std::ostream& operator<<(std::ostream& os, LimitCurrents type)
{
    return os << str(type);
}

std::ostream& operator<<(std::ostream& os, LimitTemperatures type)
{
    return os << str(type);
}

} // namespace businesslogic::vtx
