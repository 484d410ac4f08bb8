/*
 * Makes a switch record from one whose channels are all valid and zero, then fills in the header
 * and the first two entries.
 */
#include "Records.h"

namespace businesslogic::vtx::hw::test {

kxsharedmemory::gpiopv::AcbxSwitch switchRecord(unsigned port, bool signal1, bool signal2)
{
    auto record = validRecord<kxsharedmemory::gpiopv::AcbxSwitch>();
    record.header.hwMajor = 5;
    record.header.hwMinor = 1;
    record.header.port = static_cast<std::uint8_t>(port);
    record.entries[0].value = signal1 ? 1 : 0;
    record.entries[1].value = signal2 ? 1 : 0;
    return record;
}

} // namespace businesslogic::vtx::hw::test
