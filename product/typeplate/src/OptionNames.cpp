/*
 * Translates a hardware option number into its display name by looking it up in a fixed table.
 */
#include "kxtypeplate/vtx/HwOption.h"

#include <map>

namespace kxtypeplate::vtx::optionlist {

namespace {

// The names of the hardware options by option number. Some options share a
// name (120/123, 121/122): they are variants of the same switch.
const std::map<unsigned int, std::string>& optionNames()
{
    // Built on the first call, which the language makes safe for several threads, and kept until
    // the program ends. It therefore does not depend on the order in which globals are
    // initialised.
    static const std::map<unsigned int, std::string> names{
        {101, "GPIB Remote Control"},
        {102, "PoE Switch"},
        {105, "F.O. Remote Control"},
        {110, "Input Switch 1:2"},
        {116, "Input Switch 1:6"},
        {120, "Output Switch 2:1"},
        {121, "Output Switch 2:2"},
        {122, "Output Switch 2:2"},
        {123, "Output Switch 2:1"},
        {126, "Output Switch 6:1"},
        {132, "DC Block Input"},
        {140, "RF Sample Port"},
        {141, "Detect Sample Port"},
        {142, "Sample Port Switch 2:1"},
        {146, "Sample Port Switch 6:1"},
        {160, "Transparent IO"},
        {200, "System Control Panel"},
        {210, "Frequency Range Extension 4kHz - 400MHz"},
        {211, "Frequency Range Extension 380MHz - 6GHz"},
        {220, "Equalizer"},
    };
    return names;
}

} // namespace

std::string getOptionName(unsigned int optionNr)
{
    const auto& names = optionNames();
    const auto found = names.find(optionNr);
    // A number missing from the table is no error: 102 gives "PoE Switch", 103 gives "unknown".
    return found == names.end() ? "unknown" : found->second;
}

} // namespace kxtypeplate::vtx::optionlist
