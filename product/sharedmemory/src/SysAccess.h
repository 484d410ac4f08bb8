#pragma once

#include <string>

#include "kxsharedmemory/IPlatform.h"

namespace kxsharedmemory {

/// The kernel's calls, unchanged.
class SysAccess : public ISysAccess
{
public:
    int open(const char* path, int flags) const override;
    int close(int fd) const override;
    void* mmap(void* addr, unsigned int length, int prot, int flags, int fd, long offset) const override;
    ssize_t write(int fd, const void* data, unsigned int length) const override;
    ssize_t read(int fd, void* data, unsigned int length) const override;
    int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, timeval* timeout) const override;
};

/// The UIO device simulated on a PC: the device is a regular file mapped by
/// both sides; the interrupt comes from a UNIX datagram socket bound at
/// `socketPath`, one datagram (a 4-byte count) per interrupt. Writes to the
/// device (the interrupt enable) are accepted and dropped: they must never
/// reach the region file, whose first word is the command ring's write index.
class SimSysAccess : public ISysAccess
{
public:
    /// Binds the socket. Throws std::runtime_error for a path longer than a
    /// socket address holds, a path held by a live socket or by something
    /// that is no socket, or a failed bind. A stale socket file is replaced.
    explicit SimSysAccess(std::string socketPath);
    /// Closes the socket and removes its file.
    ~SimSysAccess() override;
    SimSysAccess(const SimSysAccess&) = delete;
    SimSysAccess& operator=(const SimSysAccess&) = delete;

    int open(const char* path, int flags) const override;
    int close(int fd) const override;
    /// Throws when the region file is shorter than the mapping: touching the
    /// missing part would end the process with SIGBUS.
    void* mmap(void* addr, unsigned int length, int prot, int flags, int fd, long offset) const override;
    ssize_t write(int fd, const void* data, unsigned int length) const override;
    /// On the device: blocks for the next datagram; -1 with EINVAL unless 4
    /// bytes are asked for (as UIO), with EIO for a datagram of another size.
    ssize_t read(int fd, void* data, unsigned int length) const override;
    /// With the device in `readfds`: waits on the socket instead and reports
    /// the device ready when a datagram is there.
    int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, timeval* timeout) const override;

    const std::string& socketPath() const { return m_socketPath; }

private:
    std::string m_socketPath;
    int m_socket = -1;
    // The device's descriptor, from open to close; the caller's single
    // thread at a time (construction, then the receive thread) uses it.
    mutable int m_deviceFd = -1;
};

} // namespace kxsharedmemory
