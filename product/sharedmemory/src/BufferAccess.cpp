#include "BufferAccess.h"

#include <ios>
#include <vector>

#include "PhyVirtConverter.h"
#include "ShmLog.h"
#include "kxsharedmemory/IPlatform.h"

namespace kxsharedmemory {

BufferAccess::BufferAccess(const IRawAccess& rawAccess, BufferSize size, void* ring, void* buffers,
                           const PhyVirtConverter& converter, const char* name)
    : m_rawAccess(rawAccess)
    , m_converter(converter)
    , m_ringStartAddr(ring)
    , m_size(size)
    , m_name(name)
    , m_buffersPhys(converter.virtToPhyAddr(buffers))
{
    std::vector<std::uint32_t> header(kAddressTableWord + size.ringBufferSize, 0u);
    header[kBufferSizeWord] = size.bufferSize;
    header[kRingBufferSizeWord] = size.ringBufferSize;
    auto* area = static_cast<unsigned char*>(buffers);
    for (std::uint32_t i = 0; i < size.ringBufferSize; ++i) {
        const std::uintptr_t phys = converter.virtToPhyAddr(area + std::uintptr_t{i} * size.bufferSize);
        header[kAddressTableWord + i] = static_cast<std::uint32_t>(phys);
    }
    // Built locally and written in one block: the region sees whole words.
    m_rawAccess.writeBlock(ring, header.data(), static_cast<int>(header.size() * sizeof(std::uint32_t)));
}

std::uintptr_t BufferAccess::getPhyStartAddr() const
{
    return m_converter.virtToPhyAddr(m_ringStartAddr);
}

std::uint32_t BufferAccess::_readWord(std::size_t word) const
{
    return m_rawAccess.readUInt(static_cast<unsigned char*>(m_ringStartAddr) + 4 * word);
}

void BufferAccess::_writeWord(std::size_t word, std::uint32_t value) const
{
    m_rawAccess.writeUInt(static_cast<unsigned char*>(m_ringStartAddr) + 4 * word, value);
}

void* BufferAccess::_slotAddress(std::uint32_t slot, const char* refusal)
{
    const std::uint32_t entry = _readWord(kAddressTableWord + slot);
    // The one address this side wrote for the slot: it lies inside the
    // region with room for the whole buffer, which no other value is sure to.
    const auto expected = static_cast<std::uint32_t>(m_buffersPhys + std::uintptr_t{slot} * m_size.bufferSize);
    if (entry != expected) {
        if (m_addressFault.begins()) {
            TARVEL_LOG(error, kLogTag,
                       "(1min) " << m_name << " ring: address entry of buffer " << slot << " is 0x" << std::hex
                                 << entry << ", not 0x" << expected << std::dec << " as written at start-up: "
                                 << refusal);
        }
        return nullptr;
    }
    if (m_addressFault.ends()) {
        TARVEL_LOG(info, kLogTag, m_name << " ring: address entries are sound again");
    }
    return m_converter.phyToVirtAddr(entry);
}

bool BufferAccess::_indexInside(const char* which, std::uint32_t index, const char* refusal)
{
    if (index > m_size.ringBufferSize) {
        if (m_indexFault.begins()) {
            TARVEL_LOG(error, kLogTag,
                       "(1min) " << m_name << " ring: " << which << " index " << index << " lies outside the ring of "
                                 << m_size.ringBufferSize << " buffers: " << refusal);
        }
        return false;
    }
    if (m_indexFault.ends()) {
        TARVEL_LOG(info, kLogTag, m_name << " ring: " << which << " index " << index << " is inside the ring again");
    }
    return true;
}

bool SendBufferAccess::send(const void* data, unsigned int length)
{
    const std::uint32_t w = _readWord(kNextWriteIndexWord);
    const std::uint32_t r = _readWord(kNextReadIndexWord);
    const std::uint32_t n = m_size.ringBufferSize;
    // Outside the ring the read index tells nothing about which buffers the
    // consumer still reads.
    if (!_indexInside("read", r, "command not sent")) {
        return false;
    }
    // Full when the next slot is the one the consumer reads next, or when a
    // consumer that has not started (r = 0) would be overtaken.
    if ((w % n) + 1 == r || (r == 0 && w == n)) {
        return false;
    }
    const std::uint32_t slot = w % n;
    void* buffer = _slotAddress(slot, "command not sent");
    if (buffer == nullptr) {
        return false;
    }
    // writeBlock fences after the copy, writeUInt before the store: the
    // buffer is complete before the new index is visible.
    m_rawAccess.writeBlock(buffer, data, static_cast<int>(length));
    _writeWord(kNextWriteIndexWord, slot + 1);
    return true;
}

std::uint32_t ReceiveBufferAccess::_pending(std::uint32_t writeIndex) const
{
    if (writeIndex == m_readIndex) {
        return 0;
    }
    const std::uint32_t n = m_size.ringBufferSize;
    const std::uint32_t from = m_readIndex % n;
    const std::uint32_t to = writeIndex % n;
    // Equal slots with different indexes: read index 0 and write index n,
    // all n buffers written before the first was read.
    return to > from ? to - from : to + n - from;
}

bool ReceiveBufferAccess::receive(void* destination)
{
    const std::uint32_t n = m_size.ringBufferSize;
    // One buffer per pass; a skipped buffer lets the next pass take the one
    // behind it, n at most.
    for (std::uint32_t pass = 0; pass < n; ++pass) {
        const std::uint32_t w = _readWord(kNextWriteIndexWord);
        if (!_indexInside("write", w, "nothing is read from it until it is back")) {
            return false;
        }
        const std::uint32_t pending = _pending(w);
        // A producer only moves on: an index that leaves fewer buffers than
        // were seen, or 0 after buffers were read, is a new start of the
        // other side. Reading on from the old index would hand out buffers
        // again and again without ever reaching the write index.
        if (pending < m_known || (w == 0 && m_readIndex != 0)) {
            if (m_restartLog.allow()) {
                TARVEL_LOG(warning, kLogTag,
                           "(1min) " << m_name << " ring: write index went back to " << w << " at read index "
                                     << m_readIndex << " with " << m_known
                                     << " buffers unread: the MicroBlaze restarted; reading on from " << w);
            }
            m_readIndex = w;
            m_known = 0;
            _writeWord(kNextReadIndexWord, m_readIndex);
            return false;
        }
        m_known = pending;
        if (pending == 0) {
            return false;
        }
        const std::uint32_t slot = m_readIndex % n;
        void* source = _slotAddress(slot, "buffer skipped");
        // readBlock fences before the copy: the index read above comes first.
        // The read index is published only once the buffer has been copied
        // out.
        if (source != nullptr) {
            m_rawAccess.readBlock(destination, source, static_cast<int>(m_size.bufferSize));
        }
        m_readIndex = slot + 1;
        --m_known;
        _writeWord(kNextReadIndexWord, m_readIndex);
        if (source != nullptr) {
            return true;
        }
    }
    return false;
}

} // namespace kxsharedmemory
