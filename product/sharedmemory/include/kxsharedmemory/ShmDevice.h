#pragma once

#include <cstdint>

namespace kxsharedmemory {

/// The UIO device through which the region shared with the MicroBlaze is
/// mapped. Physical addresses are pointer-wide: they are computed with
/// virtual ones, and only their 32-bit form is stored in shared memory.
struct ShmDevice
{
    const char* devicePath;
    std::uint32_t size;
    std::uintptr_t phyStartShmAddr;
};

/// The region of the product: 16 MiB at physical 0x3B000000.
inline constexpr ShmDevice kDefaultShmDevice{"/dev/uio0", 0x1000000u, 0x3B000000u};

/// Sysfs GPIO numbers of the lines towards the MicroBlaze.
inline constexpr unsigned int kIrqGpio = 993;
inline constexpr unsigned int kResetGpio = 994;

} // namespace kxsharedmemory
