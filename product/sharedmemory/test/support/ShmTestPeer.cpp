/*
 * The peer reaches the shared rings as raw byte offsets into one mapping and trades data with the
 * Linux side through atomic index words. Construct it, wait for linkReady, then call attach before
 * taking or producing, because the ring positions come from the table. An index of 0 means that
 * side has not moved yet; after that it runs from 1 to the buffer count, and index modulo count is
 * the next slot. Equal indices mean an empty ring. A buffer is finished before its index moves,
 * and interrupt is a separate call.
 */
#include "ShmTestPeer.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kxsharedmemory::test {

namespace {

// Offsets of the format, spelled out here rather than taken from the
// library, so that the peer checks the Linux side instead of echoing it.
constexpr std::uint64_t kTablePhys = 0x3BFFF000u;
constexpr std::uint64_t kWrite = 0;
constexpr std::uint64_t kRead = 4;
constexpr std::uint64_t kSize = 8;
constexpr std::uint64_t kCount = 12;
constexpr std::uint64_t kTable = 16;

// Reads errno itself, so it must run before another call can change it; sendDatagram puts the
// value back first.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("ShmTestPeer: " + what + ": " + std::strerror(errno));
}

} // namespace

ShmTestPeer::ShmTestPeer(const std::string& regionFile, std::string irqSocket, const ShmDevice& device)
    : m_device(device)
    , m_irqSocket(std::move(irqSocket))
{
    const int fd = ::open(regionFile.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        fail("open " + regionFile);
    }
    // MAP_SHARED makes stores here visible to the other process, and the mapping outlives the
    // descriptor closed next.
    void* mapping = ::mmap(nullptr, m_device.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapping == MAP_FAILED) {
        fail("mmap " + regionFile);
    }
    m_base = static_cast<unsigned char*>(mapping);
}

ShmTestPeer::~ShmTestPeer()
{
    ::munmap(m_base, m_device.size);
}

// Does no range check: the caller must pass a 4-byte aligned offset inside the region.
std::uint32_t ShmTestPeer::word(std::uint64_t offset) const
{
    // The other side writes concurrently: one atomic 32-bit load.
    return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(m_base + offset)).load(); // aligned word
}

void ShmTestPeer::setWord(std::uint64_t offset, std::uint32_t value)
{
    std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(m_base + offset)).store(value); // aligned word
}

bool ShmTestPeer::linkReady() const
{
    return word(kTablePhys - m_device.phyStartShmAddr) == 1;
}

// Turns a physical address into a region offset, provided `length` bytes from there fit. The lower
// bound is tested first because the unsigned subtraction would wrap. An address 0x100 above the
// start with length 16 gives 0x100 if the region has at least 0x110 bytes; ending exactly at the
// region's end is allowed.
std::uint64_t ShmTestPeer::_offsetOf(std::uint32_t physAddr, std::uint64_t length) const
{
    if (physAddr < m_device.phyStartShmAddr || physAddr - m_device.phyStartShmAddr + length > m_device.size) {
        throw std::runtime_error("ShmTestPeer: address " + std::to_string(physAddr) + " outside the region");
    }
    return physAddr - m_device.phyStartShmAddr;
}

ShmTestPeer::Ring ShmTestPeer::_ringAt(std::uint32_t physAddr) const
{
    Ring ring;
    ring.header = _offsetOf(physAddr, kTable);
    ring.bufferSize = word(ring.header + kSize);
    ring.count = word(ring.header + kCount);
    // The count is a divisor when slots are computed, so zero must stop here.
    if (ring.count == 0) {
        throw std::runtime_error("ShmTestPeer: ring without buffers");
    }
    // Called for its exception only: a buffer address outside the region fails at attach rather
    // than at first use.
    for (std::uint32_t i = 0; i < ring.count; ++i) {
        _offsetOf(word(ring.header + kTable + 4 * i), ring.bufferSize);
    }
    return ring;
}

// Each ring is replaced whole, so the private read index starts again at 0.
void ShmTestPeer::attach()
{
    const std::uint64_t table = kTablePhys - m_device.phyStartShmAddr;
    m_cmd = _ringAt(word(table + 4));
    m_ack = _ringAt(word(table + 8));
    m_status = _ringAt(word(table + 12));
}

std::optional<std::vector<unsigned char>> ShmTestPeer::takeCommand()
{
    Ring& ring = m_cmd;
    if (word(ring.header + kWrite) == ring.readIndex) {
        return std::nullopt;
    }
    const std::uint32_t slot = ring.readIndex % ring.count;
    // The address is read from shared memory again for each command, hence the repeated range
    // check.
    const std::uint64_t buffer = _offsetOf(word(ring.header + kTable + 4 * slot), ring.bufferSize);
    std::vector<unsigned char> data(m_base + buffer, m_base + buffer + ring.bufferSize);
    // With 4 buffers, index 4 selects slot 0 and becomes 1, so it never returns to 0.
    ring.readIndex = slot + 1;
    setWord(ring.header + kRead, ring.readIndex); // seq_cst: after the copy
    return data;
}

bool ShmTestPeer::_produce(Ring& ring, const std::vector<unsigned char>& data)
{
    // Oversized data is a mistake in the test and throws, whereas a full ring is an ordinary
    // false.
    if (data.size() > ring.bufferSize) {
        throw std::runtime_error("ShmTestPeer: data longer than a buffer");
    }
    const std::uint32_t w = word(ring.header + kWrite);
    const std::uint32_t r = word(ring.header + kRead);
    const std::uint32_t n = ring.count;
    // The first test finds the next write index equal to the read index, which would look empty:
    // with 4 buffers, w=4 and r=1 give 0+1 == 1. The second covers a reader that has not started,
    // where w=4 and r=0 mean four unread buffers and another write would overwrite slot 0.
    if ((w % n) + 1 == r || (r == 0 && w == n)) {
        return false;
    }
    const std::uint32_t slot = w % n;
    const std::uint64_t buffer = _offsetOf(word(ring.header + kTable + 4 * slot), ring.bufferSize);
    // Whole buffers, as the firmware writes them: no bytes of an older one.
    std::memcpy(m_base + buffer, data.data(), data.size());
    std::memset(m_base + buffer + data.size(), 0, ring.bufferSize - data.size());
    setWord(ring.header + kWrite, slot + 1); // seq_cst: the copy is visible first
    return true;
}

bool ShmTestPeer::produceAck(const std::vector<unsigned char>& data)
{
    return _produce(m_ack, data);
}

bool ShmTestPeer::produceStatus(const std::vector<unsigned char>& data)
{
    return _produce(m_status, data);
}

std::vector<unsigned char> ShmTestPeer::bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// The count is raised before sending, so the first datagram carries 1, in host byte order.
void ShmTestPeer::interrupt()
{
    ++m_interrupts;
    std::vector<unsigned char> datagram(4);
    std::memcpy(datagram.data(), &m_interrupts, 4);
    sendDatagram(datagram);
}

void ShmTestPeer::sendDatagram(const std::vector<unsigned char>& datagram)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An equal length is refused too, since the terminating zero needs the last byte.
    if (m_irqSocket.size() >= sizeof(address.sun_path)) {
        throw std::runtime_error("ShmTestPeer: socket path too long");
    }
    std::memcpy(address.sun_path, m_irqSocket.c_str(), m_irqSocket.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fail("socket");
    }
    const ssize_t sent = ::sendto(fd, datagram.data(), datagram.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof(address)); // sockaddr API
    // Saved because close may overwrite errno before the failure is reported.
    const int error = errno;
    ::close(fd);
    if (sent != static_cast<ssize_t>(datagram.size())) {
        errno = error;
        fail("send to " + m_irqSocket);
    }
}

} // namespace kxsharedmemory::test
