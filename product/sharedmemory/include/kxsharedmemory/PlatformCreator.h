#pragma once

#include "kxsharedmemory/IPlatform.h"
#include "kxsharedmemory/ShmDevice.h"

namespace kxsharedmemory {

/// Environment variable naming the UNIX datagram socket of the simulated
/// interrupt. When it is set, the device is a regular file under the root
/// prefix and each datagram (a 4-byte count) is one interrupt.
inline constexpr const char* kSimIrqEnv = "KxShmSimIrq";

/// Builds the real platform over `device` (kept by reference: it must
/// outlive the creator).
class PlatformCreator : public IPlatformCreator
{
public:
    explicit PlatformCreator(const ShmDevice& device) : m_device(device) {}

    /// Over sysfs GPIO pins.
    std::unique_ptr<IGpioController> createGpioController() const override;
    /// The device through the root prefix, with the simulated system access
    /// when KxShmSimIrq names a socket, the real one otherwise. Refuses
    /// KxRootDir without KxShmSimIrq: the real access would wait on a regular
    /// file, which is always readable.
    std::unique_ptr<IUio> createUio() const override;
    std::unique_ptr<IRawAccess> createRawAccess() const override;
    std::unique_ptr<IPlatform> createPlatform() const override;

private:
    const ShmDevice& m_device;
};

} // namespace kxsharedmemory
