/*
 * Opens and maps the device, then waits for its interrupts, with every system call going through
 * the ISysAccess it owns. The constructor leaves the interrupt enabled, and both waits enable it
 * again after reading the count, so the next wait can be woken. Failures become exceptions
 * carrying errno.
 */
#include "Uio.h"

#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>

#include "ShmLog.h"
#include "tarvel/system/RootDir.h"

namespace kxsharedmemory {

Uio::Uio(const ShmDevice& device, std::unique_ptr<ISysAccess> sysAccess) : m_sysAccess(std::move(sysAccess))
{
    const std::string path = tarvel::system::rootPath(device.devicePath);
    // Close-on-exec: programs this process starts must not hold the device.
    m_fd = m_sysAccess->open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0) {
        throwSystemError("failed to open device", errno);
    }
    // The destructor does not run for a constructor that throws, so the descriptor is closed here
    // before the exception goes on.
    try {
        void* mapping = m_sysAccess->mmap(nullptr, device.size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
        // mmap reports failure as MAP_FAILED, which is not a null pointer.
        if (mapping == MAP_FAILED) {
            throwSystemError("Failed to mmap SHM-Device", errno);
        }
        m_virtStartShmAddr = mapping;
        m_phyStartShmAddr = device.phyStartShmAddr;
        _enableInterrupt();
    } catch (...) {
        m_sysAccess->close(m_fd);
        throw;
    }
}

Uio::~Uio()
{
    m_sysAccess->close(m_fd);
}

void Uio::_enableInterrupt()
{
    const std::uint32_t enable = 1;
    if (m_sysAccess->write(m_fd, &enable, sizeof(enable)) != static_cast<ssize_t>(sizeof(enable))) {
        throwSystemError("Failed to enable interrupt", errno);
    }
}

void Uio::_readInterrupt()
{
    // The count itself tells nothing we need: the rings are drained anyway.
    std::uint32_t count = 0;
    if (m_sysAccess->read(m_fd, &count, sizeof(count)) < 0) {
        throwSystemError("Failed to read Interrupt", errno);
    }
}

// Enables once more before blocking, so the read does not depend on an earlier call having done
// it.
void Uio::waitForNotifyBlocked()
{
    _enableInterrupt();
    _readInterrupt();
    _enableInterrupt();
}

// Relies on the interrupt already being enabled by the constructor or an earlier wait. A timeout
// reads nothing and leaves it enabled.
bool Uio::waitForNotify(unsigned int milliseconds)
{
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(m_fd, &readSet);
    // Split because the microseconds must stay below one million: 2500 ms become 2 s and 500000
    // us.
    timeval timeout{static_cast<time_t>(milliseconds / 1000), static_cast<suseconds_t>((milliseconds % 1000) * 1000)};
    const int result = m_sysAccess->select(m_fd + 1, &readSet, nullptr, nullptr, &timeout);
    if (result > 0) {
        _readInterrupt();
        _enableInterrupt();
        return true;
    }
    // errno counts only after a negative result; the caller cannot tell a signal from a timeout.
    if (result == 0 || errno == EINTR) {
        return false;
    }
    throwSystemError("ERROR- waitForNotifySelect calling select-function", errno);
}

} // namespace kxsharedmemory
