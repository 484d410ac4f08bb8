#pragma once

// Process-value records built by hand, for what the model's stream does not
// send.

#include <cstdint>

#include "kxsharedmemory/PvRecords.h"

namespace businesslogic::vtx::hw::test {

/// A record of `Record`'s kind with every channel valid and zero.
template <typename Record>
Record validRecord()
{
    Record record{};
    record.header.maxChNum = static_cast<std::uint16_t>(Record::channelCount);
    for (auto& entry : record.entries) {
        entry.valid = 1;
    }
    return record;
}

/// A switch-port record of port `port` with the two position signals.
kxsharedmemory::gpiopv::AcbxSwitch switchRecord(unsigned port, bool signal1, bool signal2);

} // namespace businesslogic::vtx::hw::test
