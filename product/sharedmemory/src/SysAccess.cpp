/*
 * Provides two implementations of the system calls used to drive the device: SysAccess hands each
 * call to the kernel, SimSysAccess diverts those that concern one descriptor. That descriptor is
 * remembered by open and forgotten by close; in between, read and select on it work on the
 * datagram socket bound in the constructor, and write is swallowed. Calls on other descriptors go
 * to the kernel unchanged.
 */
#include "SysAccess.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "ShmLog.h"

namespace kxsharedmemory {

int SysAccess::open(const char* path, int flags) const
{
    return ::open(path, flags);
}

int SysAccess::close(int fd) const
{
    return ::close(fd);
}

void* SysAccess::mmap(void* addr, unsigned int length, int prot, int flags, int fd, long offset) const
{
    return ::mmap(addr, length, prot, flags, fd, offset);
}

ssize_t SysAccess::write(int fd, const void* data, unsigned int length) const
{
    return ::write(fd, data, length);
}

ssize_t SysAccess::read(int fd, void* data, unsigned int length) const
{
    return ::read(fd, data, length);
}

int SysAccess::select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, timeval* timeout) const
{
    return ::select(nfds, readfds, writefds, exceptfds, timeout);
}

namespace {

sockaddr_un socketAddress(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // On Linux sun_path holds 108 bytes, so 107 characters and the terminator fit. An empty path
    // would leave a leading zero byte, which Linux reads as an abstract name without a file.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        throw std::runtime_error("Interrupt socket path '" + path + "' must hold 1 to " +
                                 std::to_string(sizeof(address.sun_path) - 1) + " characters");
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

/// True when a live socket is bound at `address`.
bool socketAlive(const sockaddr_un& address)
{
    const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        throwSystemError("Failed to create a socket", errno);
    }
    // Connecting a datagram socket sends nothing to the peer; it is refused when the file exists
    // but no socket is bound to it any more.
    const bool alive = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0; // sockaddr API
    ::close(probe);
    return alive;
}

} // namespace

// The checks run before the socket is created, so their exceptions leave nothing to release. The
// old file has to go before bind, which fails on an existing path. lstat does not follow links, so
// a symbolic link counts as something else.
SimSysAccess::SimSysAccess(std::string socketPath) : m_socketPath(std::move(socketPath))
{
    const sockaddr_un address = socketAddress(m_socketPath);
    struct stat info{};
    if (::lstat(m_socketPath.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            throw std::runtime_error("Interrupt socket path '" + m_socketPath + "' is taken by something else");
        }
        if (socketAlive(address)) {
            throw std::runtime_error("Interrupt socket '" + m_socketPath + "' is in use by another process");
        }
        // Left behind by a process that ended without closing it.
        ::unlink(m_socketPath.c_str());
    }
    m_socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
        throwSystemError("Failed to create the interrupt socket", errno);
    }
    if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) { // sockaddr API
        // The destructor does not run when a constructor throws, so the socket is closed here,
        // with errno saved first.
        const int error = errno;
        ::close(m_socket);
        throwSystemError("Failed to bind the interrupt socket '" + m_socketPath + "'", error);
    }
}

SimSysAccess::~SimSysAccess()
{
    ::close(m_socket);
    ::unlink(m_socketPath.c_str());
}

int SimSysAccess::open(const char* path, int flags) const
{
    const int fd = ::open(path, flags);
    if (fd >= 0) {
        // Whatever its path, the latest successful open becomes the device; an earlier descriptor
        // would then be treated as an ordinary one.
        m_deviceFd = fd;
    }
    return fd;
}

int SimSysAccess::close(int fd) const
{
    // Forgotten before the close, because the kernel may give the same number to the next file
    // opened.
    if (fd == m_deviceFd) {
        m_deviceFd = -1;
    }
    return ::close(fd);
}

void* SimSysAccess::mmap(void* addr, unsigned int length, int prot, int flags, int fd, long offset) const
{
    struct stat info{};
    // For example, a 4096-byte file asked for 8192 bytes at offset 0 throws. If fstat fails, the
    // decision is left to mmap.
    if (fd == m_deviceFd && ::fstat(fd, &info) == 0 && info.st_size < offset + static_cast<off_t>(length)) {
        throw std::runtime_error("Failed to mmap SHM-Device: the region file holds " + std::to_string(info.st_size) +
                                 " of " + std::to_string(offset + static_cast<off_t>(length)) + " bytes");
    }
    return ::mmap(addr, length, prot, flags, fd, offset);
}

ssize_t SimSysAccess::write(int fd, const void* data, unsigned int length) const
{
    if (fd != m_deviceFd) {
        return ::write(fd, data, length);
    }
    if (length != 4) {
        errno = EINVAL;
        return -1;
    }
    // Reports all 4 bytes as written, which is what Uio::_enableInterrupt checks for.
    return length;
}

ssize_t SimSysAccess::read(int fd, void* data, unsigned int length) const
{
    if (fd != m_deviceFd) {
        return ::read(fd, data, length);
    }
    if (length != 4) {
        errno = EINVAL;
        return -1;
    }
    unsigned char datagram[4];
    ssize_t received;
    do {
        // MSG_TRUNC makes recv return the datagram's real length: one of 9 bytes yields 9, not 4,
        // and is refused below. A signal restarts the wait.
        received = ::recv(m_socket, datagram, sizeof(datagram), MSG_TRUNC);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        return -1;
    }
    if (received != 4) {
        errno = EIO;
        return -1;
    }
    std::memcpy(data, datagram, 4);
    return 4;
}

int SimSysAccess::select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, timeval* timeout) const
{
    // A regular file is always ready for select, so asking the kernel about the device itself
    // would report interrupts that never came.
    if (readfds == nullptr || m_deviceFd < 0 || !FD_ISSET(m_deviceFd, readfds)) {
        return ::select(nfds, readfds, writefds, exceptfds, timeout);
    }
    fd_set socketSet;
    FD_ZERO(&socketSet);
    FD_SET(m_socket, &socketSet);
    const int result = ::select(m_socket + 1, &socketSet, nullptr, nullptr, timeout);
    // The caller's sets stay untouched and errno stands, so Uio::waitForNotify can still recognise
    // EINTR.
    if (result < 0) {
        return result;
    }
    // As select does, the sets are cut down to what is ready. Other descriptors the caller put in
    // were not watched, so they are cleared too.
    FD_ZERO(readfds);
    if (writefds != nullptr) {
        FD_ZERO(writefds);
    }
    if (exceptfds != nullptr) {
        FD_ZERO(exceptfds);
    }
    if (result == 0) {
        return 0;
    }
    FD_SET(m_deviceFd, readfds);
    return 1;
}

} // namespace kxsharedmemory
