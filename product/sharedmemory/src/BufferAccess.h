#pragma once

#include <cstdint>

#include "kxsharedmemory/ShmLayout.h"

namespace kxsharedmemory {

class IRawAccess;
class PhyVirtConverter;

/// One ring in the region. The constructor writes the ring's header: both
/// indexes 0, bufferSize, n and the physical address of every buffer. Slot
/// addresses are always taken from that table in the region.
class BufferAccess
{
public:
    /// `rawAccess` and `converter` must outlive the object. n must be at
    /// least 1 (the manager asks for 2).
    BufferAccess(const IRawAccess& rawAccess, BufferSize size, void* ring, void* buffers,
                 const PhyVirtConverter& converter);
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
    /// Virtual address of buffer `slot`, from the header's table.
    void* _slotAddress(std::uint32_t slot) const;

    const IRawAccess& m_rawAccess;
    const PhyVirtConverter& m_converter;
    void* m_ringStartAddr;
    BufferSize m_size;
};

/// The producer side (command ring).
class SendBufferAccess : public BufferAccess
{
public:
    using BufferAccess::BufferAccess;
    /// Copies `length` bytes (at most bufferSize, checked by the caller) into
    /// the next buffer and publishes it; false when the ring is full.
    bool send(const void* data, unsigned int length);
};

/// The consumer side (ack and status rings). Trusts its own read index.
class ReceiveBufferAccess : public BufferAccess
{
public:
    using BufferAccess::BufferAccess;
    /// Copies the next buffer (bufferSize bytes) to `destination`; false when
    /// none is there.
    bool receive(void* destination);

    std::uint32_t readIndex() const { return m_readIndex; }
    /// For tests of the index convention.
    void setReadIndex(std::uint32_t index) { m_readIndex = index; }

private:
    std::uint32_t m_readIndex = 0;
};

} // namespace kxsharedmemory
