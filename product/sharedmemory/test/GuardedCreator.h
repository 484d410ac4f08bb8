#pragma once

// The simulated platform with the region mapped between two inaccessible
// pages and every region access checked: a test over it shows that no
// access left the region, whatever the MicroBlaze wrote.

#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "RawAccess.h"
#include "RecordingCreator.h"
#include "SysAccess.h"
#include "Uio.h"

namespace kxsharedmemory::test {

/// Where the platform mapped the region, and every access it tried outside.
class GuardedRegion
{
public:
    void mapped(unsigned char* start, std::size_t size)
    {
        std::lock_guard lock(m_mutex);
        m_start = start;
        m_size = size;
    }

    /// True when [address, address + length) lies in the region; otherwise
    /// notes the access.
    bool check(const char* what, const void* address, std::size_t length)
    {
        std::lock_guard lock(m_mutex);
        const auto* at = static_cast<const unsigned char*>(address);
        if (m_start != nullptr && at >= m_start && length <= m_size &&
            static_cast<std::size_t>(at - m_start) <= m_size - length) {
            return true;
        }
        std::ostringstream text;
        text << what << " of " << length << " bytes at " << address << ", region " << static_cast<void*>(m_start)
             << " + " << m_size;
        m_violations.push_back(text.str());
        return false;
    }

    std::vector<std::string> violations() const
    {
        std::lock_guard lock(m_mutex);
        return m_violations;
    }

private:
    mutable std::mutex m_mutex;
    unsigned char* m_start = nullptr;
    std::size_t m_size = 0;
    std::vector<std::string> m_violations;
};

/// The simulated device, its mapping between two PROT_NONE pages: a slip
/// past either end that bypassed the raw access would end the test with
/// SIGSEGV.
class GuardedSysAccess : public SimSysAccess
{
public:
    GuardedSysAccess(std::string socketPath, GuardedRegion& region)
        : SimSysAccess(std::move(socketPath))
        , m_region(region)
    {
    }
    ~GuardedSysAccess() override
    {
        if (m_reserved != nullptr) {
            ::munmap(m_reserved, m_reservedLength);
        }
    }

    void* mmap(void*, unsigned int length, int prot, int flags, int fd, long offset) const override
    {
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        m_reservedLength = length + 2 * page;
        void* reserved = ::mmap(nullptr, m_reservedLength, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (reserved == MAP_FAILED) {
            return MAP_FAILED;
        }
        m_reserved = reserved;
        auto* start = static_cast<unsigned char*>(reserved) + page;
        if (::mmap(start, length, prot, flags | MAP_FIXED, fd, offset) == MAP_FAILED) {
            return MAP_FAILED;
        }
        m_region.mapped(start, length);
        return start;
    }

private:
    GuardedRegion& m_region;
    mutable void* m_reserved = nullptr;
    mutable std::size_t m_reservedLength = 0;
};

/// RawAccess that refuses, and notes, every access outside the region.
class CheckedRawAccess : public RawAccess
{
public:
    explicit CheckedRawAccess(GuardedRegion& region) : m_region(region) {}

    unsigned char readUChar(const void* address) const override
    {
        return m_region.check("readUChar", address, 1) ? RawAccess::readUChar(address) : 0;
    }
    std::uint32_t readUInt(const void* address) const override
    {
        return m_region.check("readUInt", address, 4) ? RawAccess::readUInt(address) : 0;
    }
    void readBlock(void* destination, const void* source, int length) const override
    {
        if (m_region.check("readBlock", source, static_cast<std::size_t>(length < 0 ? 0 : length))) {
            RawAccess::readBlock(destination, source, length);
        }
    }
    void writeUChar(void* address, unsigned char value) const override
    {
        if (m_region.check("writeUChar", address, 1)) {
            RawAccess::writeUChar(address, value);
        }
    }
    void writeUInt(void* address, std::uint32_t value) const override
    {
        if (m_region.check("writeUInt", address, 4)) {
            RawAccess::writeUInt(address, value);
        }
    }
    void writeBlock(void* destination, const void* source, int length) const override
    {
        if (m_region.check("writeBlock", destination, static_cast<std::size_t>(length < 0 ? 0 : length))) {
            RawAccess::writeBlock(destination, source, length);
        }
    }

private:
    GuardedRegion& m_region;
};

/// The recording platform of RecordingCreator over the guarded mapping and
/// the checked raw access.
class GuardedCreator : public RecordingCreator
{
public:
    GuardedCreator(EventLog& log, std::function<std::uint32_t()> statusWord, GuardedRegion& region)
        : RecordingCreator(log, std::move(statusWord))
        , m_region(region)
    {
    }

    std::unique_ptr<IUio> createUio() const override
    {
        const char* socket = std::getenv(kSimIrqEnv);
        if (socket == nullptr) {
            throw std::runtime_error(std::string(kSimIrqEnv) + " is not set");
        }
        return std::make_unique<Uio>(kDefaultShmDevice, std::make_unique<GuardedSysAccess>(socket, m_region));
    }
    std::unique_ptr<IRawAccess> createRawAccess() const override
    {
        return std::make_unique<CheckedRawAccess>(m_region);
    }

private:
    GuardedRegion& m_region;
};

} // namespace kxsharedmemory::test
