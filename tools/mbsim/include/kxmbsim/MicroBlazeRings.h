#pragma once

// The MicroBlaze's side of the shared region: its own mapping of the region
// file, the resource table read to find the three rings, the command ring
// consumed and the ack and status rings produced, and the interrupt raised
// with a datagram to the Linux side's socket.
//
// Written from the region's format alone (offsets spelled out here, not
// taken from the Linux side's classes), so that a format read differently on
// either side shows up as a disagreement in the tests.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kxsharedmemory/ShmDevice.h"

namespace kxmbsim {

/// Where a ring lies, as its header says.
struct RingInfo
{
    /// Byte offset of the header in the region.
    std::uint64_t header = 0;
    std::uint32_t bufferSize = 0;
    /// n, the number of buffers.
    std::uint32_t count = 0;
    /// Byte offset in the region of each buffer, from the address table.
    std::vector<std::uint64_t> buffers;
};

/// The three rings by name: "cmd", "ack", "status".
enum class RingId
{
    Cmd,
    Ack,
    Status,
};
const char* ringName(RingId ring);
/// The ring of a name; nothing for any other text.
std::optional<RingId> ringFromName(std::string_view name);

/// How attach() takes the MicroBlaze's own indexes.
enum class AttachMode
{
    /// As after a reset: the indexes start at 0, and the MicroBlaze's own
    /// header words (command read index, ack and status write indexes) are
    /// written 0.
    Fresh,
    /// As a MicroBlaze that restarted while Linux did not: the indexes are
    /// taken from its own header words, so that nothing is read or written
    /// twice.
    Resume,
};

/// The words of the region that only the Linux side writes while the
/// rings run: where the headers lie, its command write index and its ack and
/// status read indexes.
struct LinuxMarks
{
    std::uint32_t cmdHeader = 0;
    std::uint32_t ackHeader = 0;
    std::uint32_t statusHeader = 0;
    std::uint32_t cmdWriteIndex = 0;
    std::uint32_t ackReadIndex = 0;
    std::uint32_t statusReadIndex = 0;

    /// True when one of the indexes is not 0: the rings were used.
    bool used() const { return cmdWriteIndex != 0 || ackReadIndex != 0 || statusReadIndex != 0; }
    friend bool operator==(const LinuxMarks&, const LinuxMarks&) = default;
};

/// The MicroBlaze's view of the region.
///
/// Threads: one thread at a time (the owner locks); the Linux side writes the
/// region concurrently, so every shared word is read and written as one
/// atomic 32-bit access. Failures are tarvel::system::RuntimeError.
class MicroBlazeRings
{
public:
    /// Maps the region file (device.size bytes) and remembers the interrupt
    /// socket; nothing is read yet. Throws when the file cannot be opened or
    /// mapped, or is shorter than the region, or when the socket path does
    /// not fit into a socket address (1 to 107 bytes).
    MicroBlazeRings(const std::string& regionFile, std::string irqSocket,
                    const kxsharedmemory::ShmDevice& device = kxsharedmemory::kDefaultShmDevice);
    ~MicroBlazeRings();
    MicroBlazeRings(const MicroBlazeRings&) = delete;
    MicroBlazeRings& operator=(const MicroBlazeRings&) = delete;

    /// The 32-bit word at a byte offset of the region (4-aligned, inside).
    std::uint32_t word(std::uint64_t offset) const;
    void setWord(std::uint64_t offset, std::uint32_t value);
    /// Byte offset of the resource table in the region.
    std::uint64_t resourceTableOffset() const;
    /// The resource table's status word: 1 while the Linux side is ready.
    std::uint32_t linkStatus() const;
    bool linkReady() const { return linkStatus() == 1; }

    /// Reads the three header addresses from the resource table and, from
    /// each header, n, the buffer size and every buffer's address. Throws,
    /// leaving the rings detached, when an address or a buffer lies outside
    /// the region, a ring has no buffers or a buffer is empty.
    void attach(AttachMode mode = AttachMode::Fresh);
    /// Forgets the rings: nothing is consumed or produced until attach.
    void detach();
    bool attached() const { return m_attached; }

    const RingInfo& cmdRing() const { return m_cmd.info; }
    const RingInfo& ackRing() const { return m_ack.info; }
    const RingInfo& statusRing() const { return m_status.info; }

    /// The next command buffer (bufferSize bytes), or nothing. Copies the
    /// buffer, then publishes the read index (word 1 = slot + 1).
    std::optional<std::vector<std::uint8_t>> takeCommand();
    /// The next command buffer without taking it: the read index stays.
    std::optional<std::vector<std::uint8_t>> peekCommand() const;
    /// Copies `data` (at most bufferSize bytes, zeros behind it) into the
    /// next buffer, then publishes the write index (word 0 = slot + 1).
    /// False, with nothing written, when the ring is full by the Linux side's
    /// read index: it never overwrites an unread buffer.
    bool produceAck(std::span<const std::uint8_t> data);
    bool produceStatus(std::span<const std::uint8_t> data);
    /// True when the ring has room for one more buffer.
    bool ackHasRoom() const;
    bool statusHasRoom() const;
    /// True when the Linux side has read every ack buffer produced.
    bool acksConsumed() const;

    /// The Linux side's words as the resource table and the headers show
    /// them now (attached or not); nothing when the table points outside
    /// the region.
    std::optional<LinuxMarks> linuxMarks() const;

    /// True when the headers no longer match what this side knows: one of
    /// its own index words changed under it, the command ring's write index
    /// went back to 0 after commands were taken, or a ring's size or address
    /// table changed. The Linux side then laid the rings out again.
    bool headersRewritten() const;

    /// One interrupt: a datagram holding a 4-byte count. False when no
    /// socket receives it (the Linux side is gone or not started); nothing
    /// waits.
    bool interrupt();
    /// A datagram of any content (a broken MicroBlaze); same result.
    bool sendDatagram(const std::vector<std::uint8_t>& datagram);
    const std::string& irqSocket() const { return m_irqSocket; }

    // A MicroBlaze that writes nonsense into the region. These words are
    // this side's to write, so headersRewritten() takes them for its own
    // and does not mistake them for a new layout of the Linux side.

    /// Shows `value` in the write index word of the ack or status ring in
    /// place of this side's index, which stays as it is. Nothing can be
    /// produced into the ring until restoreWriteIndex().
    void showWriteIndex(RingId ring, std::uint32_t value);
    /// Writes this side's own index back.
    void restoreWriteIndex(RingId ring);
    bool showsWriteIndex(RingId ring) const;
    /// The ack or status ring starts again at write index 0, as after a
    /// restart of the MicroBlaze that left the Linux side running. It has
    /// room again once the Linux side's read index followed to 0.
    void restartWriteIndex(RingId ring);
    /// Writes `value` into the address table entry of buffer `slot` of a
    /// ring; this side keeps using the buffer it found at attach.
    void setAddressEntry(RingId ring, std::uint32_t slot, std::uint32_t value);
    /// Writes every entry changed by setAddressEntry back.
    void restoreAddressEntries();
    /// The physical address of buffer `slot` as found at attach.
    std::uint32_t bufferAddress(RingId ring, std::uint32_t slot) const;
    /// The Linux side's index word of a ring: its write index of the
    /// command ring, its read index of the ack and status rings.
    std::uint32_t linuxIndex(RingId ring) const;

    /// Indexes of this side: the command read index and the ack and status
    /// write indexes (0..n).
    std::uint32_t cmdReadIndex() const { return m_cmd.index; }
    std::uint32_t ackWriteIndex() const { return m_ack.index; }
    std::uint32_t statusWriteIndex() const { return m_status.index; }

private:
    struct Ring
    {
        RingInfo info;
        /// The consumer's read index (command ring) or the producer's write
        /// index (ack and status rings).
        std::uint32_t index = 0;
        /// What the write index word shows instead of `index`.
        std::optional<std::uint32_t> shownIndex;
        /// Restarted at 0: no room until the Linux side's read index is 0.
        bool awaitingFollow = false;
        /// Address table entries written by setAddressEntry: slot to the
        /// value written and the value found at attach.
        std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> changedEntries;
    };

    Ring& _ring(RingId ring);
    const Ring& _ring(RingId ring) const;
    /// The ack or status ring: the ones this side produces into.
    Ring& _producedRing(RingId ring, const char* what);
    /// The address table entry of `slot` as this side expects it.
    std::uint32_t _expectedEntry(const Ring& ring, std::uint32_t slot) const;

    RingInfo _ringAt(std::uint32_t physAddr) const;
    std::uint64_t _offsetOf(std::uint64_t physAddr, std::uint64_t length) const;
    bool _produce(Ring& ring, std::span<const std::uint8_t> data);
    bool _hasRoom(const Ring& ring) const;
    bool _layoutChanged(const Ring& ring) const;
    void _checkAttached(const char* what) const;

    kxsharedmemory::ShmDevice m_device;
    std::string m_irqSocket;
    unsigned char* m_base = nullptr;
    int m_socket = -1;
    std::uint32_t m_interrupts = 0;
    bool m_attached = false;
    Ring m_cmd;
    Ring m_ack;
    Ring m_status;
};

} // namespace kxmbsim
