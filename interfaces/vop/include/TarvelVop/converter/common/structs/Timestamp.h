#pragma once

#include <cstdint>
#include <string>

namespace tarvel::vop::common::structs {

/// When a logbook entry was made: wall-clock time in ns since 1970-01-01 00:00:00 UTC,
/// steady-clock time in ns since the system started, and the offset of local time from UTC as
/// strftime's "%z" writes it ("+0100"). All zero and empty: no time known.
struct Timestamp
{
    std::uint64_t sinceEpochInNs{};
    std::uint64_t sinceStartUpInNs{};
    std::string localTimeOffset;

    bool operator==(const Timestamp&) const = default;
};

} // namespace tarvel::vop::common::structs
