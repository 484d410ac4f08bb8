/*
 * Converts module addresses between the interface's and the driver's types, and finds the odd one
 * out among interlock states.
 */
#include "helper/Helper.h"

#include <algorithm>

namespace businesslogic::vtx::helper {

hw::BusModule toHw(tarvel::vop::vtx::structs::BusModule const& address)
{
    return {static_cast<unsigned int>(address.bus), static_cast<unsigned int>(address.module)};
}

tarvel::vop::vtx::structs::BusModule toVop(hw::BusModule const& address)
{
    return {address.bus, address.module};
}

int interlockStates(std::unordered_map<unsigned, bool> const& states)
{
    auto const trues = static_cast<std::size_t>(
        std::count_if(states.begin(), states.end(), [](auto const& entry) { return entry.second; }));
    if (trues == 0 || trues == states.size()) {
        return -1;
    }
    // Three true and one false give 3 > 1, so false is sought; one of each gives 1 > 1, which
    // fails, so true is sought.
    bool const odd = !(trues > states.size() - trues);
    for (auto const& [key, state] : states) {
        if (state == odd) {
            return static_cast<int>(key);
        }
    }
    return -1;
}

} // namespace businesslogic::vtx::helper
