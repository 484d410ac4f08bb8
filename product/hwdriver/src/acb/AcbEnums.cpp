/*
 * Prints the ACB's enumerations as text for streams. TwoState is decided by a comparison, while
 * the other three look their number up in a table through textOf. The lookup comes before the
 * write, so a value outside its table throws and leaves the stream without a partial text.
 */
#include "businesslogic/vtx/hw/acb/AcbEnums.h"

#include <ostream>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace businesslogic::vtx::hw::enums {

namespace {

/// The text of `value`; std::out_of_range "_Map_base::at" for a value
/// outside the table.
template <class E>
const std::string& textOf(const std::unordered_map<unsigned int, std::string>& texts, E value)
{
    const auto found = texts.find(static_cast<unsigned int>(value));
    if (found == texts.end()) {
        // The text callers know, whatever the standard library writes.
        throw std::out_of_range("_Map_base::at");
    }
    return found->second;
}

} // namespace

// Does not throw: every value other than One is printed as "Two".
std::ostream& operator<<(std::ostream& os, TwoState value)
{
    return os << (value == TwoState::One ? "One" : "Two");
}

// The names count from 1 and the values from 0, so value 0 prints "Aux1" and 5 prints "Aux6"; 6
// throws.
std::ostream& operator<<(std::ostream& os, OutputAux value)
{
    static const std::unordered_map<unsigned int, std::string> texts = {{0, "Aux1"}, {1, "Aux2"}, {2, "Aux3"},
                                                                        {3, "Aux4"}, {4, "Aux5"}, {5, "Aux6"}};
    return os << textOf(texts, value);
}

// Here name and value carry the same number, unlike OutputAux: value 3 prints "ResetLevel3" and 4
// throws.
std::ostream& operator<<(std::ostream& os, ResetLevel value)
{
    static const std::unordered_map<unsigned int, std::string> texts = {
        {0, "ResetLevel0"}, {1, "ResetLevel1"}, {2, "ResetLevel2"}, {3, "ResetLevel3"}};
    return os << textOf(texts, value);
}

std::ostream& operator<<(std::ostream& os, ModulePort value)
{
    static const std::unordered_map<unsigned int, std::string> texts = {
        {0, "ModulePort0"}, {1, "ModulePort1"}, {2, "ModulePort2"}, {3, "ModulePort3"}};
    return os << textOf(texts, value);
}

} // namespace businesslogic::vtx::hw::enums
