#pragma once

// The seams of the platform under the shared-memory manager: system calls on
// the UIO device, the mapped device, raw memory access, the GPIO lines and
// the platform that puts them together. Failures are std::runtime_error.

#include <cstdint>
#include <memory>

#include <sys/select.h>
#include <sys/types.h>

#include "kxsharedmemory/ShmLayout.h"

namespace kxsharedmemory {

/// System calls on the UIO device, each returning the call's result with
/// errno set. The real one calls the kernel; the simulated one serves the
/// interrupt from a socket (chosen in PlatformCreator::createUio).
class ISysAccess
{
public:
    virtual ~ISysAccess() = default;
    virtual int open(const char* path, int flags) const = 0;
    virtual int close(int fd) const = 0;
    virtual void* mmap(void* addr, unsigned int length, int prot, int flags, int fd, long offset) const = 0;
    virtual ssize_t write(int fd, const void* data, unsigned int length) const = 0;
    virtual ssize_t read(int fd, void* data, unsigned int length) const = 0;
    virtual int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, timeval* timeout) const = 0;
};

/// The opened and mapped UIO device and its interrupt.
class IUio
{
public:
    virtual ~IUio() = default;
    /// Waits without time-out for the next interrupt.
    virtual void waitForNotifyBlocked() = 0;
    /// True when an interrupt came within `milliseconds`; it is then
    /// acknowledged and enabled again.
    virtual bool waitForNotify(unsigned int milliseconds) = 0;
    virtual void* getVirtStartShmAddr() const = 0;
    virtual std::uintptr_t getPhyStartShm() const = 0;
};

/// The only way the region is touched: every 8/32-bit access between two full
/// fences, blocks copied word-wise where both ends allow it.
class IRawAccess
{
public:
    virtual ~IRawAccess() = default;
    virtual unsigned char readUChar(const void* address) const = 0;
    virtual std::uint32_t readUInt(const void* address) const = 0;
    /// Fence, then the copy. A length of 0 or less copies nothing.
    virtual void readBlock(void* destination, const void* source, int length) const = 0;
    virtual void writeUChar(void* address, unsigned char value) const = 0;
    virtual void writeUInt(void* address, std::uint32_t value) const = 0;
    /// The copy, then a fence.
    virtual void writeBlock(void* destination, const void* source, int length) const = 0;
};

/// The interrupt line and the reset line towards the MicroBlaze.
class IGpioController
{
public:
    virtual ~IGpioController() = default;
    /// Export the pin and make it a low output; false when that failed.
    virtual bool configureGpioIrq(unsigned int gpio) = 0;
    virtual bool configureGpioReset(unsigned int gpio) = 0;
    /// One short high pulse; false when a write failed.
    virtual bool triggerIrq() const = 0;
    virtual bool triggerReset() const = 0;
};

/// The region with its three rings, the resource table and the lines.
/// One sending thread and one receiving thread; no lock.
class IPlatform
{
public:
    virtual ~IPlatform() = default;
    /// Create (or replace) a ring and write its header.
    virtual void createCmdBufferAccess(BufferSize size, void* ring, void* buffers) = 0;
    virtual void createAckBufferAccess(BufferSize size, void* ring, void* buffers) = 0;
    virtual void createStatusBufferAccess(BufferSize size, void* ring, void* buffers) = 0;
    /// Physical header addresses of the existing rings into the resource table.
    virtual void fillRscPhyAddr() = 0;
    virtual void* getVirtShmStartAddress() const = 0;
    virtual std::uintptr_t getPhyShmStartAddress() const = 0;
    /// One buffer of the ring copied to `destination` (bufferSize bytes);
    /// false when the ring does not exist or is empty.
    virtual bool receiveAck(void* destination) = 0;
    virtual bool receiveStatus(void* destination) = 0;
    /// False when the command ring is full; throws for a length above its
    /// bufferSize or when it does not exist.
    virtual bool sendCmd(const void* data, unsigned int length) = 0;
    virtual void waitForNotifyBlocked() = 0;
    virtual bool waitForNotify(unsigned int milliseconds) = 0;
    /// Checks that the three rings exist, then status word 0, a reset pulse,
    /// status word 1.
    virtual void setReady() = 0;
    virtual bool isReady() const = 0;
    /// One pulse on the interrupt line.
    virtual bool notify() const = 0;
};

/// Builds the parts of a platform; derive to substitute one of them.
class IPlatformCreator
{
public:
    virtual ~IPlatformCreator() = default;
    virtual std::unique_ptr<IGpioController> createGpioController() const = 0;
    virtual std::unique_ptr<IUio> createUio() const = 0;
    virtual std::unique_ptr<IRawAccess> createRawAccess() const = 0;
    virtual std::unique_ptr<IPlatform> createPlatform() const = 0;
};

} // namespace kxsharedmemory
