/*
 * Works out how much of a fixed-size record, a header followed by equal entries, can be read from
 * a block that may be shorter. The result is a byte count and the number of whole entries in it; a
 * block too short even for the header is refused with an exception.
 */
#include "kxtypeplate/vtx/ReadConfBlock.h"

#include "TypeplateLog.h"

#include <kxeepromdata2/EepromException.h>

namespace kxtypeplate::vtx::detail {

RecordExtent recordExtent(unsigned short id, std::size_t available, std::size_t recordBytes, std::size_t headerBytes,
                          std::size_t entryBytes)
{
    // An entry size of 0 stands for a record without entries and must not be divided by.
    const std::size_t entriesInRecord = entryBytes == 0 ? 0 : (recordBytes - headerBytes) / entryBytes;
    if (available >= recordBytes) {
        return {recordBytes, entriesInRecord};
    }
    if (available < headerBytes) {
        throw kxeepromdata2::InvalidEepromException("Block " + std::to_string(id) + " holds " +
                                                    std::to_string(available) + " data bytes, less than the " +
                                                    std::to_string(headerBytes) + " its record starts with!");
    }
    // The check above keeps this subtraction from wrapping. With a 4-byte header, 10-byte entries
    // and 37 bytes available, 33 / 10 gives 3 entries and 34 bytes to read.
    const std::size_t entries = entryBytes == 0 ? 0 : (available - headerBytes) / entryBytes;
    if (entryBytes == 0) {
        KXTYPEPLATE_LOG(warning, "block " << id << " holds " << available << " data bytes, less than its "
                                          << recordBytes << "-byte record: only its first " << headerBytes
                                          << " bytes are read");
    } else {
        KXTYPEPLATE_LOG(warning, "block " << id << " holds " << available << " data bytes, less than its "
                                          << recordBytes << "-byte record: only the " << entries
                                          << " entries that lie wholly inside it are read");
    }
    return {headerBytes + entries * entryBytes, entries};
}

} // namespace kxtypeplate::vtx::detail
