#pragma once

// Small helpers of the boards: the header of hardware-access commands, a
// byte copy, and the UTC time text that sets the MicroBlaze's clock.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "kxsharedmemory/HwAccess.h"

namespace businesslogic::vtx::hw::helper {

/// The 37-byte header: major and hardware type in bytes 0 and 1, 1 in byte
/// 34, the body length (total - 37, little-endian) in bytes 35-36; 0 there
/// for a total that has no body. Everything else 0.
SHARED_SHMMSG_HWACCESS_CMD_HEADER createShmCmdHeader(eHWMAJORTYPE major, unsigned int hwType, unsigned int totalSize);

/// A copy of `size` bytes from `data`.
std::vector<unsigned char> toBinData(const void* data, std::size_t size);

/// The wall clock that timeUTC reads and sleeps on; tests install one that
/// steps instead of sleeping.
class IUtcClock
{
public:
    using TimePoint = std::chrono::system_clock::time_point;

    virtual ~IUtcClock() = default;
    virtual TimePoint now() const = 0;
    /// Sleeps `duration` (at most a second here).
    virtual void sleepFor(std::chrono::nanoseconds duration) const = 0;
};

/// Installs `clock` for the whole process (nullptr: the system clock and the
/// monotonic sleep again) and returns the one it replaces (nullptr for the
/// system clock). Not owned: it must outlive every timeUTC call.
IUtcClock* setUtcClock(IUtcClock* clock);

/// Waits for the next change of the UTC second (sleeping, at most about a
/// second) and returns that moment as "dd mm yy HH MM SS". Any thread.
std::string timeUTC();

} // namespace businesslogic::vtx::hw::helper
