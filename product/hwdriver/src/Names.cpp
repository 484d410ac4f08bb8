/*
 * Turns an index into its name from the table, or into its decimal digits when it is not below the
 * bound.
 */
#include "businesslogic/vtx/hw/Names.h"

namespace businesslogic::vtx::hw {

std::string getName(unsigned int index, unsigned int bound, NameTable table)
{
    if (index < bound) {
        return table()[index];
    }
    return std::to_string(index);
}

} // namespace businesslogic::vtx::hw
