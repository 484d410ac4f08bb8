#pragma once

#include <cstdint>

namespace kxsharedmemory {

/// Converts between the virtual addresses of the mapping and the physical
/// addresses stored in the region. Pointer-wide: on a 64-bit machine the
/// mapping lies far above the 32-bit physical region.
class PhyVirtConverter
{
public:
    PhyVirtConverter(const void* virtStart, std::uintptr_t phyStart)
    {
        const auto virt = reinterpret_cast<std::uintptr_t>(virtStart); // address arithmetic only
        m_physAbove = virt < phyStart;
        m_offset = m_physAbove ? phyStart - virt : virt - phyStart;
    }

    std::uintptr_t virtToPhyAddr(const void* virtAddr) const
    {
        const auto virt = reinterpret_cast<std::uintptr_t>(virtAddr); // address arithmetic only
        return m_physAbove ? virt + m_offset : virt - m_offset;
    }

    void* phyToVirtAddr(std::uintptr_t phyAddr) const
    {
        return reinterpret_cast<void*>(m_physAbove ? phyAddr - m_offset : phyAddr + m_offset); // back to the mapping
    }

private:
    std::uintptr_t m_offset = 0;
    bool m_physAbove = false;
};

} // namespace kxsharedmemory
