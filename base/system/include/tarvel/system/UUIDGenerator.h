#pragma once

#include <string>

namespace tarvel::system {

struct UUIDGenerator
{
    /// "<system clock in ns since the epoch>_<thread id>_<process id>":
    /// unique per process, thread and nanosecond. Not an RFC 4122 UUID.
    static std::string generateUUID();
};

} // namespace tarvel::system
