#include "kxmbsim/MicroBlazeRings.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "tarvel/system/Exception.h"

namespace kxmbsim {

namespace {

// The format, spelled out: the resource table's place and words, and the
// words of a ring header.
constexpr std::uint64_t kTablePhys = 0x3BFFF000u;
constexpr std::uint64_t kTableStatus = 0;
constexpr std::uint64_t kTableCmd = 4;
constexpr std::uint64_t kTableAck = 8;
constexpr std::uint64_t kTableStatusRing = 12;
constexpr std::uint64_t kWriteIndex = 0;
constexpr std::uint64_t kReadIndex = 4;
constexpr std::uint64_t kBufferSize = 8;
constexpr std::uint64_t kCount = 12;
constexpr std::uint64_t kAddressTable = 16;

[[noreturn]] void fail(const std::string& what)
{
    TARVEL_THROW(tarvel::system::RuntimeError, what);
}

[[noreturn]] void failSystem(const std::string& what, int error)
{
    fail(what + ": " + std::strerror(error));
}

} // namespace

const char* ringName(RingId ring)
{
    switch (ring) {
    case RingId::Cmd:
        return "cmd";
    case RingId::Ack:
        return "ack";
    case RingId::Status:
        return "status";
    }
    return "?";
}

std::optional<RingId> ringFromName(std::string_view name)
{
    for (const RingId ring : {RingId::Cmd, RingId::Ack, RingId::Status}) {
        if (name == ringName(ring)) {
            return ring;
        }
    }
    return std::nullopt;
}

MicroBlazeRings::MicroBlazeRings(const std::string& regionFile, std::string irqSocket,
                                 const kxsharedmemory::ShmDevice& device)
    : m_device(device), m_irqSocket(std::move(irqSocket))
{
    if (m_irqSocket.empty() || m_irqSocket.size() >= sizeof(sockaddr_un::sun_path)) {
        fail("Interrupt socket path '" + m_irqSocket + "' must hold 1 to " +
             std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " characters");
    }
    const int fd = ::open(regionFile.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        failSystem("Cannot open the region file " + regionFile, errno);
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(m_device.size)) {
        const off_t size = info.st_size;
        ::close(fd);
        // Touching a mapping beyond the end of its file ends the process.
        fail("The region file " + regionFile + " holds " + std::to_string(size) + " of " +
             std::to_string(m_device.size) + " bytes");
    }
    void* mapping = ::mmap(nullptr, m_device.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int error = errno;
    ::close(fd);
    if (mapping == MAP_FAILED) {
        failSystem("Cannot map the region file " + regionFile, error);
    }
    m_base = static_cast<unsigned char*>(mapping);
    m_socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
        const int socketError = errno;
        ::munmap(m_base, m_device.size);
        failSystem("Cannot create the interrupt socket", socketError);
    }
}

MicroBlazeRings::~MicroBlazeRings()
{
    ::close(m_socket);
    ::munmap(m_base, m_device.size);
}

std::uint32_t MicroBlazeRings::word(std::uint64_t offset) const
{
    // The Linux side writes concurrently: one atomic 32-bit load, ordered
    // (seq_cst) before the buffer copies that follow it.
    return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(m_base + offset)).load(); // aligned word
}

void MicroBlazeRings::setWord(std::uint64_t offset, std::uint32_t value)
{
    // seq_cst: a buffer copied before it is visible before the index.
    std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(m_base + offset)).store(value); // aligned word
}

std::uint64_t MicroBlazeRings::resourceTableOffset() const
{
    return kTablePhys - m_device.phyStartShmAddr;
}

std::uint32_t MicroBlazeRings::linkStatus() const
{
    return word(resourceTableOffset() + kTableStatus);
}

std::uint64_t MicroBlazeRings::_offsetOf(std::uint64_t physAddr, std::uint64_t length) const
{
    // phys - 0x3B000000 + own start: the region's offset, checked against
    // its end so that a broken table cannot make this side touch memory
    // outside the mapping.
    if (physAddr < m_device.phyStartShmAddr || physAddr - m_device.phyStartShmAddr > m_device.size ||
        length > m_device.size - (physAddr - m_device.phyStartShmAddr)) {
        char text[64];
        std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(physAddr));
        fail(std::string("Address ") + text + " (" + std::to_string(length) + " bytes) lies outside the region");
    }
    return physAddr - m_device.phyStartShmAddr;
}

RingInfo MicroBlazeRings::_ringAt(std::uint32_t physAddr) const
{
    RingInfo ring;
    ring.header = _offsetOf(physAddr, kAddressTable);
    if (ring.header % 4 != 0) {
        fail("Ring header at region offset " + std::to_string(ring.header) + " is not 4-byte aligned");
    }
    ring.bufferSize = word(ring.header + kBufferSize);
    ring.count = word(ring.header + kCount);
    if (ring.count == 0 || ring.bufferSize == 0) {
        fail("Ring at region offset " + std::to_string(ring.header) + " has " + std::to_string(ring.count) +
             " buffers of " + std::to_string(ring.bufferSize) + " bytes");
    }
    _offsetOf(physAddr, kAddressTable + 4ull * ring.count);
    ring.buffers.reserve(ring.count);
    for (std::uint32_t i = 0; i < ring.count; ++i) {
        ring.buffers.push_back(_offsetOf(word(ring.header + kAddressTable + 4ull * i), ring.bufferSize));
    }
    return ring;
}

void MicroBlazeRings::attach(AttachMode mode)
{
    m_attached = false;
    const std::uint64_t table = resourceTableOffset();
    Ring cmd;
    Ring ack;
    Ring status;
    cmd.info = _ringAt(word(table + kTableCmd));
    ack.info = _ringAt(word(table + kTableAck));
    status.info = _ringAt(word(table + kTableStatusRing));
    if (mode == AttachMode::Resume) {
        cmd.index = word(cmd.info.header + kReadIndex);
        ack.index = word(ack.info.header + kWriteIndex);
        status.index = word(status.info.header + kWriteIndex);
        for (const Ring* ring : {&cmd, &ack, &status}) {
            if (ring->index > ring->info.count) {
                fail("Ring at region offset " + std::to_string(ring->info.header) + " holds index " +
                     std::to_string(ring->index) + " beyond its " + std::to_string(ring->info.count) + " buffers");
            }
        }
    } else {
        // The Linux side wrote them 0 with the headers; written again in case
        // this side wrote an index after that, racing the new layout.
        setWord(cmd.info.header + kReadIndex, 0);
        setWord(ack.info.header + kWriteIndex, 0);
        setWord(status.info.header + kWriteIndex, 0);
    }
    m_cmd = std::move(cmd);
    m_ack = std::move(ack);
    m_status = std::move(status);
    m_attached = true;
}

void MicroBlazeRings::detach()
{
    m_attached = false;
    m_cmd = {};
    m_ack = {};
    m_status = {};
}

void MicroBlazeRings::_checkAttached(const char* what) const
{
    if (!m_attached) {
        fail(std::string(what) + ": the rings are not attached");
    }
}

std::optional<std::vector<std::uint8_t>> MicroBlazeRings::peekCommand() const
{
    _checkAttached("peekCommand");
    const RingInfo& ring = m_cmd.info;
    if (word(ring.header + kWriteIndex) == m_cmd.index) {
        return std::nullopt;
    }
    const std::uint64_t buffer = ring.buffers[m_cmd.index % ring.count];
    // The load of the write index above is ordered before this copy.
    return std::vector<std::uint8_t>(m_base + buffer, m_base + buffer + ring.bufferSize);
}

std::optional<std::vector<std::uint8_t>> MicroBlazeRings::takeCommand()
{
    auto command = peekCommand();
    if (command) {
        m_cmd.index = m_cmd.index % m_cmd.info.count + 1;
        // Published after the copy: the Linux side may reuse the buffer then.
        setWord(m_cmd.info.header + kReadIndex, m_cmd.index);
    }
    return command;
}

bool MicroBlazeRings::_hasRoom(const Ring& ring) const
{
    const std::uint32_t w = ring.index;
    const std::uint32_t r = word(ring.info.header + kReadIndex);
    const std::uint32_t n = ring.info.count;
    if (ring.awaitingFollow) {
        // Until the Linux side took the restart, its read index names
        // buffers of the old run: which of them it still reads is unknown.
        return r == 0;
    }
    // Full when the next write would make the write index equal the Linux
    // side's read index (it would see no new data), or when all n buffers
    // are written before it read any.
    return (w % n) + 1 != r && !(r == 0 && w == n);
}

bool MicroBlazeRings::_produce(Ring& ring, std::span<const std::uint8_t> data)
{
    if (data.size() > ring.info.bufferSize) {
        fail("A message of " + std::to_string(data.size()) + " bytes does not fit into a buffer of " +
             std::to_string(ring.info.bufferSize));
    }
    if (ring.shownIndex) {
        fail("The write index word shows " + std::to_string(*ring.shownIndex) + ": nothing can be produced");
    }
    if (!_hasRoom(ring)) {
        return false;
    }
    ring.awaitingFollow = false;
    const std::uint32_t slot = ring.index % ring.info.count;
    unsigned char* buffer = m_base + ring.info.buffers[slot];
    // Whole buffers: no byte of an older message stays behind the data.
    std::memcpy(buffer, data.data(), data.size());
    std::memset(buffer + data.size(), 0, ring.info.bufferSize - data.size());
    ring.index = slot + 1;
    // seq_cst store: the copy above is visible before the new index.
    setWord(ring.info.header + kWriteIndex, ring.index);
    return true;
}

bool MicroBlazeRings::produceAck(std::span<const std::uint8_t> data)
{
    _checkAttached("produceAck");
    return _produce(m_ack, data);
}

bool MicroBlazeRings::produceStatus(std::span<const std::uint8_t> data)
{
    _checkAttached("produceStatus");
    return _produce(m_status, data);
}

bool MicroBlazeRings::ackHasRoom() const
{
    _checkAttached("ackHasRoom");
    return _hasRoom(m_ack);
}

bool MicroBlazeRings::statusHasRoom() const
{
    _checkAttached("statusHasRoom");
    return _hasRoom(m_status);
}

bool MicroBlazeRings::acksConsumed() const
{
    _checkAttached("acksConsumed");
    const std::uint32_t r = word(m_ack.info.header + kReadIndex);
    // The reader sets its index to the slot it read + 1, as the writer does:
    // equal indexes mean it read everything.
    return r == m_ack.index;
}

std::optional<LinuxMarks> MicroBlazeRings::linuxMarks() const
{
    const std::uint64_t table = resourceTableOffset();
    LinuxMarks marks;
    marks.cmdHeader = word(table + kTableCmd);
    marks.ackHeader = word(table + kTableAck);
    marks.statusHeader = word(table + kTableStatusRing);
    for (const std::uint32_t header : {marks.cmdHeader, marks.ackHeader, marks.statusHeader}) {
        if (header < m_device.phyStartShmAddr || header % 4 != 0 ||
            header - m_device.phyStartShmAddr > m_device.size - kAddressTable) {
            return std::nullopt;
        }
    }
    marks.cmdWriteIndex = word(marks.cmdHeader - m_device.phyStartShmAddr + kWriteIndex);
    marks.ackReadIndex = word(marks.ackHeader - m_device.phyStartShmAddr + kReadIndex);
    marks.statusReadIndex = word(marks.statusHeader - m_device.phyStartShmAddr + kReadIndex);
    return marks;
}

std::uint32_t MicroBlazeRings::_expectedEntry(const Ring& ring, std::uint32_t slot) const
{
    if (const auto changed = ring.changedEntries.find(slot); changed != ring.changedEntries.end()) {
        return changed->second.first;
    }
    return static_cast<std::uint32_t>(ring.info.buffers[slot] + m_device.phyStartShmAddr);
}

bool MicroBlazeRings::_layoutChanged(const Ring& ring) const
{
    const RingInfo& info = ring.info;
    // The first and last address stand for the table: reading all 10,000 of
    // the status ring on every poll would cost more than the poll itself.
    return word(info.header + kBufferSize) != info.bufferSize || word(info.header + kCount) != info.count ||
           word(info.header + kAddressTable) != _expectedEntry(ring, 0) ||
           word(info.header + kAddressTable + 4ull * (info.count - 1)) != _expectedEntry(ring, info.count - 1);
}

bool MicroBlazeRings::headersRewritten() const
{
    if (!m_attached) {
        return false;
    }
    const std::uint64_t table = resourceTableOffset();
    if (word(table + kTableCmd) != m_cmd.info.header + m_device.phyStartShmAddr ||
        word(table + kTableAck) != m_ack.info.header + m_device.phyStartShmAddr ||
        word(table + kTableStatusRing) != m_status.info.header + m_device.phyStartShmAddr) {
        return true;
    }
    // This side's own words change only when the Linux side writes the
    // headers anew; its write index is never 0 again once it wrote a
    // command.
    if (word(m_cmd.info.header + kReadIndex) != m_cmd.index ||
        word(m_ack.info.header + kWriteIndex) != m_ack.shownIndex.value_or(m_ack.index) ||
        word(m_status.info.header + kWriteIndex) != m_status.shownIndex.value_or(m_status.index) ||
        (m_cmd.index != 0 && word(m_cmd.info.header + kWriteIndex) == 0)) {
        return true;
    }
    return _layoutChanged(m_cmd) || _layoutChanged(m_ack) || _layoutChanged(m_status);
}

MicroBlazeRings::Ring& MicroBlazeRings::_ring(RingId ring)
{
    return ring == RingId::Cmd ? m_cmd : ring == RingId::Ack ? m_ack : m_status;
}

const MicroBlazeRings::Ring& MicroBlazeRings::_ring(RingId ring) const
{
    return ring == RingId::Cmd ? m_cmd : ring == RingId::Ack ? m_ack : m_status;
}

MicroBlazeRings::Ring& MicroBlazeRings::_producedRing(RingId ring, const char* what)
{
    _checkAttached(what);
    if (ring == RingId::Cmd) {
        fail(std::string(what) + ": this side does not write the command ring's write index");
    }
    return _ring(ring);
}

void MicroBlazeRings::showWriteIndex(RingId ring, std::uint32_t value)
{
    Ring& r = _producedRing(ring, "showWriteIndex");
    r.shownIndex = value;
    setWord(r.info.header + kWriteIndex, value);
}

void MicroBlazeRings::restoreWriteIndex(RingId ring)
{
    Ring& r = _producedRing(ring, "restoreWriteIndex");
    if (r.shownIndex) {
        r.shownIndex.reset();
        setWord(r.info.header + kWriteIndex, r.index);
    }
}

bool MicroBlazeRings::showsWriteIndex(RingId ring) const
{
    return m_attached && _ring(ring).shownIndex.has_value();
}

void MicroBlazeRings::restartWriteIndex(RingId ring)
{
    Ring& r = _producedRing(ring, "restartWriteIndex");
    r.shownIndex.reset();
    r.index = 0;
    r.awaitingFollow = true;
    setWord(r.info.header + kWriteIndex, 0);
}

void MicroBlazeRings::setAddressEntry(RingId ring, std::uint32_t slot, std::uint32_t value)
{
    _checkAttached("setAddressEntry");
    Ring& r = _ring(ring);
    if (slot >= r.info.count) {
        fail(std::string(ringName(ring)) + " ring has no buffer " + std::to_string(slot) + " (" +
             std::to_string(r.info.count) + " buffers)");
    }
    const std::uint32_t found = bufferAddress(ring, slot);
    r.changedEntries[slot] = {value, found};
    setWord(r.info.header + kAddressTable + 4ull * slot, value);
}

void MicroBlazeRings::restoreAddressEntries()
{
    if (!m_attached) {
        return;
    }
    for (Ring* ring : {&m_cmd, &m_ack, &m_status}) {
        for (const auto& [slot, values] : ring->changedEntries) {
            setWord(ring->info.header + kAddressTable + 4ull * slot, values.second);
        }
        ring->changedEntries.clear();
    }
}

std::uint32_t MicroBlazeRings::bufferAddress(RingId ring, std::uint32_t slot) const
{
    _checkAttached("bufferAddress");
    const Ring& r = _ring(ring);
    return static_cast<std::uint32_t>(r.info.buffers.at(slot) + m_device.phyStartShmAddr);
}

std::uint32_t MicroBlazeRings::linuxIndex(RingId ring) const
{
    _checkAttached("linuxIndex");
    const Ring& r = _ring(ring);
    return word(r.info.header + (ring == RingId::Cmd ? kWriteIndex : kReadIndex));
}

bool MicroBlazeRings::interrupt()
{
    ++m_interrupts;
    std::vector<std::uint8_t> datagram(4);
    std::memcpy(datagram.data(), &m_interrupts, datagram.size()); // the count, little-endian on the PC
    return sendDatagram(datagram);
}

bool MicroBlazeRings::sendDatagram(const std::vector<std::uint8_t>& datagram)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_irqSocket.c_str(), m_irqSocket.size() + 1);
    const ssize_t sent = ::sendto(m_socket, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof(address)); // sockaddr API
    if (sent == static_cast<ssize_t>(datagram.size())) {
        return true;
    }
    // A full queue holds interrupts the Linux side has not taken yet: it
    // will look at the rings anyway.
    return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

} // namespace kxmbsim
