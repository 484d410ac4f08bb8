/*
 * Writes the ring addresses and the ready flag into a resource table in the mapped region. init
 * turns the table's physical address into a virtual one; the setters then add their word's offset
 * and store through IRawAccess. init must come first, as the setters throw until then.
 */
#include "RscAccess.h"

#include <stdexcept>

#include "ShmLog.h"
#include "kxsharedmemory/IPlatform.h"
#include "kxsharedmemory/ShmLayout.h"

namespace kxsharedmemory {

namespace {

const void* asPointer(std::uintptr_t address)
{
    return reinterpret_cast<const void*>(address); // printed as the stream prints a pointer
}

} // namespace

void RscAccess::init(void* virtStart, std::uintptr_t phyStart)
{
    TARVEL_LOG(debug, kLogTag, "rscAcces: virtStartShmAddr: " << virtStart);
    TARVEL_LOG(debug, kLogTag, "rscAcces: phyStartShmAddr: " << asPointer(phyStart));
    // The table lies as far from the mapping's start as its physical address lies from phyStart: a
    // distance of 0x1000 gives virtStart + 0x1000. The mapping therefore has to reach that far.
    m_rscVirtStartAddr = static_cast<unsigned char*>(virtStart) + (kResourceTablePhysAddr - phyStart);
    TARVEL_LOG(debug, kLogTag, "rscAcces: rscVirtStartAddr_: " << m_rscVirtStartAddr);
}

void* RscAccess::_word(std::size_t offset) const
{
    if (m_rscVirtStartAddr == nullptr) {
        throw std::runtime_error("RscAccess is not initialized");
    }
    return static_cast<unsigned char*>(m_rscVirtStartAddr) + offset;
}

void RscAccess::setCmdAddr(std::uintptr_t phyAddr)
{
    void* word = _word(kRscCmdAddrOffset);
    TARVEL_LOG(debug, kLogTag, "rscAcces: CmdStartAddr_: " << word);
    TARVEL_LOG(debug, kLogTag, "rscAcces: cmdPhyStartAddr: " << asPointer(phyAddr));
    // The table word is 32 bits wide, so only the low 32 bits of the address are stored.
    m_rawAccess.writeUInt(word, static_cast<std::uint32_t>(phyAddr));
}

void RscAccess::setAckAddr(std::uintptr_t phyAddr)
{
    void* word = _word(kRscAckAddrOffset);
    TARVEL_LOG(debug, kLogTag, "rscAcces: AckStartAddr_: " << word);
    TARVEL_LOG(debug, kLogTag, "rscAcces: ackPhyStartAddr: " << asPointer(phyAddr));
    m_rawAccess.writeUInt(word, static_cast<std::uint32_t>(phyAddr));
}

void RscAccess::setStatusAddr(std::uintptr_t phyAddr)
{
    void* word = _word(kRscStatusAddrOffset);
    TARVEL_LOG(debug, kLogTag, "rscAcces: statusStartAddr_: " << word);
    TARVEL_LOG(debug, kLogTag, "rscAcces: statusPhyStartAddr: " << asPointer(phyAddr));
    m_rawAccess.writeUInt(word, static_cast<std::uint32_t>(phyAddr));
}

void RscAccess::setStatusReady(bool ready)
{
    m_rawAccess.writeUInt(_word(kRscStatusOffset), ready ? 1u : 0u);
}

} // namespace kxsharedmemory
