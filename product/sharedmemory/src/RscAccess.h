#pragma once

#include <cstdint>

namespace kxsharedmemory {

class IRawAccess;

/// The resource table through which the MicroBlaze finds the rings.
class RscAccess
{
public:
    explicit RscAccess(const IRawAccess& rawAccess) : m_rawAccess(rawAccess) {}

    /// Locates the table at its fixed physical address inside the region
    /// mapped at `virtStart` (physical `phyStart`).
    void init(void* virtStart, std::uintptr_t phyStart);
    /// Each takes a physical address; throws "RscAccess is not initialized"
    /// before init.
    void setCmdAddr(std::uintptr_t phyAddr);
    void setAckAddr(std::uintptr_t phyAddr);
    void setStatusAddr(std::uintptr_t phyAddr);
    void setStatusReady(bool ready);

    void* virtStartAddr() const { return m_rscVirtStartAddr; }

private:
    void* _word(std::size_t offset) const;

    const IRawAccess& m_rawAccess;
    void* m_rscVirtStartAddr = nullptr;
};

} // namespace kxsharedmemory
