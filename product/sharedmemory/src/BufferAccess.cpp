#include "BufferAccess.h"

#include <vector>

#include "PhyVirtConverter.h"
#include "kxsharedmemory/IPlatform.h"

namespace kxsharedmemory {

BufferAccess::BufferAccess(const IRawAccess& rawAccess, BufferSize size, void* ring, void* buffers,
                           const PhyVirtConverter& converter)
    : m_rawAccess(rawAccess)
    , m_converter(converter)
    , m_ringStartAddr(ring)
    , m_size(size)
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

void* BufferAccess::_slotAddress(std::uint32_t slot) const
{
    return m_converter.phyToVirtAddr(_readWord(kAddressTableWord + slot));
}

bool SendBufferAccess::send(const void* data, unsigned int length)
{
    const std::uint32_t w = _readWord(kNextWriteIndexWord);
    const std::uint32_t r = _readWord(kNextReadIndexWord);
    const std::uint32_t n = m_size.ringBufferSize;
    // Full when the next slot is the one the consumer reads next, or when a
    // consumer that has not started (r = 0) would be overtaken.
    if ((w % n) + 1 == r || (r == 0 && w == n)) {
        return false;
    }
    const std::uint32_t slot = w % n;
    // writeBlock fences after the copy, writeUInt before the store: the
    // buffer is complete before the new index is visible.
    m_rawAccess.writeBlock(_slotAddress(slot), data, static_cast<int>(length));
    _writeWord(kNextWriteIndexWord, slot + 1);
    return true;
}

bool ReceiveBufferAccess::receive(void* destination)
{
    if (_readWord(kNextWriteIndexWord) == m_readIndex) {
        return false;
    }
    const std::uint32_t slot = m_readIndex % m_size.ringBufferSize;
    if (slot == 0) {
        m_readIndex = 0;
    }
    // readBlock fences before the copy: the index read above comes first. The
    // read index is published only once the buffer has been copied out.
    m_rawAccess.readBlock(destination, _slotAddress(slot), static_cast<int>(m_size.bufferSize));
    m_readIndex = slot + 1;
    _writeWord(kNextReadIndexWord, m_readIndex);
    return true;
}

} // namespace kxsharedmemory
