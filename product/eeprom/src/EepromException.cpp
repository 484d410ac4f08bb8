/*
 * Reports a block with too little data for its record by throwing InvalidEepromException with the
 * id and both lengths.
 */
#include "kxeepromdata2/EepromException.h"

namespace kxeepromdata2::detail {

void throwRecordTooShort(unsigned short id, std::size_t available, std::size_t needed)
{
    throw InvalidEepromException("Block " + std::to_string(id) + " holds " + std::to_string(available) +
                                 " data bytes, its record needs " + std::to_string(needed) + "!");
}

} // namespace kxeepromdata2::detail
