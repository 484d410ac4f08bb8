#pragma once

#include <string>

#include "TarvelVop/converter/common/structs/Timestamp.h"

namespace lgb::timestamp {

/// Now: the system clock's count since 1970-01-01 00:00:00 UTC, then the
/// steady clock's count (the time since the system started), both in
/// nanoseconds, and localTimeOffset(). Any thread.
tarvel::vop::common::structs::Timestamp now();

/// The offset of local time from UTC as strftime's "%z" writes it: a sign
/// and four digits, hours and minutes ("+0100", "-0530"). Reads the time
/// zone anew on every call, so a changed zone counts at once. Any thread.
std::string localTimeOffset();

} // namespace lgb::timestamp
