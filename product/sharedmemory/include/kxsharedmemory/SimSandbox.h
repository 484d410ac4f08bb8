#pragma once

#include <string>

#include "kxsharedmemory/ShmDevice.h"

namespace kxsharedmemory::sim {

/// Paths of a sandbox laid out by createSandbox.
struct SandboxLayout
{
    /// The region file that both sides map (root + devicePath).
    std::string regionFile;
    /// root + "/sys/class/gpio".
    std::string gpioDir;
    /// A path for the interrupt socket (KxShmSimIrq) inside the sandbox; the
    /// folder exists, the socket is bound by the Linux side.
    std::string irqSocket;
};

/// The paths of the sandbox under `root`, computed only: nothing is created.
SandboxLayout sandboxLayout(const std::string& root, const ShmDevice& device = kDefaultShmDevice);

/// Lays out under `root` the fake devices of the platform: the region file
/// (device.size bytes, all zero, also when it existed before), the sysfs
/// GPIO folder with "export" and "unexport", and the exported pins 993 and
/// 994, each with "value" ("0"), "direction" ("in") and "active_low" ("0").
/// Throws std::runtime_error naming the path that could not be created.
SandboxLayout createSandbox(const std::string& root, const ShmDevice& device = kDefaultShmDevice);

} // namespace kxsharedmemory::sim
