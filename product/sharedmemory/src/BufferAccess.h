#pragma once

#include <cstdint>

#include "kxsharedmemory/MinuteLimiter.h"
#include "kxsharedmemory/ShmLayout.h"

namespace kxsharedmemory {

class IRawAccess;
class PhyVirtConverter;

/// One ring in the region. The constructor writes the ring's header: both
/// indexes 0, bufferSize, n and the physical address of every buffer. Slot
/// addresses are always taken from that table in the region.
///
/// The MicroBlaze can leave any bytes in the header. An index word of its
/// side outside 0..n, or a table entry that is not the address written
/// here, is refused with an error line (at most once a minute, "(1min) " in
/// front, one per episode) and the region is never touched outside the
/// buffers laid out here.
class BufferAccess
{
public:
    /// `rawAccess` and `converter` must outlive the object. n must be at
    /// least 1 (the manager asks for 2). `name` ("cmd", "ack", "status")
    /// names the ring in log lines; it must outlive the object.
    BufferAccess(const IRawAccess& rawAccess, BufferSize size, void* ring, void* buffers,
                 const PhyVirtConverter& converter, const char* name = "shared");
    virtual ~BufferAccess() = default;
    BufferAccess(const BufferAccess&) = delete;
    BufferAccess& operator=(const BufferAccess&) = delete;

    std::uint32_t getBufferSize() const { return m_size.bufferSize; }
    BufferSize size() const { return m_size; }
    /// Physical address of the header.
    std::uintptr_t getPhyStartAddr() const;

protected:
    std::uint32_t _readWord(std::size_t word) const;
    void _writeWord(std::size_t word, std::uint32_t value) const;
    /// Virtual address of buffer `slot`, from the header's table. The entry
    /// is read once and only that copy is used: the other side may change
    /// it meanwhile. Null, with an error line ending in `refusal`, when it
    /// is not the buffer's address written by the constructor.
    void* _slotAddress(std::uint32_t slot, const char* refusal);
    /// True when `index`, an index word of the other side, lies in 0..n;
    /// otherwise an error line naming `which` index and ending in `refusal`.
    bool _indexInside(const char* which, std::uint32_t index, const char* refusal);

    const IRawAccess& m_rawAccess;
    const PhyVirtConverter& m_converter;
    void* m_ringStartAddr;
    BufferSize m_size;
    const char* m_name;

private:
    // Physical address of buffer 0; buffer i lies i x bufferSize behind it.
    std::uintptr_t m_buffersPhys;
    FaultEpisode m_addressFault;
    FaultEpisode m_indexFault;
};

/// The producer side (command ring).
class SendBufferAccess : public BufferAccess
{
public:
    using BufferAccess::BufferAccess;
    /// Copies `length` bytes (at most bufferSize, checked by the caller) into
    /// the next buffer and publishes it; false when the ring is full, when
    /// the consumer's read index lies outside the ring or when the slot's
    /// address entry is not the one written (both logged).
    bool send(const void* data, unsigned int length);
};

/// The consumer side (ack and status rings). Trusts its own read index and
/// takes the producer's write index only as far as it can be sound.
class ReceiveBufferAccess : public BufferAccess
{
public:
    using BufferAccess::BufferAccess;
    /// Copies the next buffer (bufferSize bytes) to `destination`; false when
    /// none is there. Buffers whose address entry is refused are skipped
    /// (the read index passes them). A write index outside the ring delivers
    /// nothing until it is back inside; one that went back (to 0 after
    /// buffers were read, or behind buffers seen but not yet read) is taken
    /// as a restart of the MicroBlaze: a warning, the read index follows it,
    /// and nothing it wrote before is delivered.
    bool receive(void* destination);

    std::uint32_t readIndex() const { return m_readIndex; }
    /// For tests of the index convention.
    void setReadIndex(std::uint32_t index) { m_readIndex = index; }

private:
    /// Buffers between the read index and `writeIndex` (0..n, checked).
    std::uint32_t _pending(std::uint32_t writeIndex) const;

    std::uint32_t m_readIndex = 0;
    // Buffers the last look found written and not yet read: a later write
    // index with fewer went back.
    std::uint32_t m_known = 0;
    MinuteLimiter m_restartLog;
};

} // namespace kxsharedmemory
