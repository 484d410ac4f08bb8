#pragma once

#include <memory>

#include "kxsharedmemory/IPlatform.h"
#include "kxsharedmemory/ShmDevice.h"

namespace kxsharedmemory {

/// The UIO device, opened, mapped whole and with its interrupt enabled. The
/// interrupt handshake: read a 4-byte count, write the 32-bit value 1 to
/// enable the next one. Used by one thread at a time.
class Uio : public IUio
{
public:
    /// Opens the device path through the root prefix. Throws
    /// std::runtime_error when it cannot be opened, mapped or its interrupt
    /// enabled (with the system's error text).
    Uio(const ShmDevice& device, std::unique_ptr<ISysAccess> sysAccess);
    /// Closes the device. The mapping stays until the process ends.
    ~Uio() override;
    Uio(const Uio&) = delete;
    Uio& operator=(const Uio&) = delete;

    void waitForNotifyBlocked() override;
    /// A signal during the wait counts as no interrupt.
    bool waitForNotify(unsigned int milliseconds) override;
    void* getVirtStartShmAddr() const override { return m_virtStartShmAddr; }
    std::uintptr_t getPhyStartShm() const override { return m_phyStartShmAddr; }

private:
    void _enableInterrupt();
    void _readInterrupt();

    int m_fd = -1;
    void* m_virtStartShmAddr = nullptr;
    std::uintptr_t m_phyStartShmAddr = 0;
    std::unique_ptr<ISysAccess> m_sysAccess;
};

} // namespace kxsharedmemory
