/*
 * Owns the old-generation supplies in a list and finds them through a map by address; the list
 * keeps a supply alive even when its map entry is replaced.
 */
#include "unit/hw/PabsOld.h"

#include "BusinessLog.h"
#include "businesslogic/vtx/StringUtils.h"

namespace businesslogic::vtx {

PabsOld::PabsOld() = default;

PabsOld::~PabsOld() = default;

PabOld* PabsOld::createPab(hw::BusModule const& address)
{
    KX_BL_LOG(info, "createPab " << address.dotted());
    m_pabs.push_front(std::make_unique<PabOld>(address.bus));
    PabOld* const pab = m_pabs.front().get();
    m_map[address] = pab;
    return pab;
}

std::map<hw::BusModule, PabOld*> const& PabsOld::GetPabs() const
{
    return m_map;
}

void PabsOld::Reset() const
{
    for (auto const& [address, pab] : m_map) {
        pab->Reset();
    }
}

bool PabsOld::PabExists(unsigned int index) const
{
    // The lookup uses module 0: a PAB created at bus 1, module 2 has index 1 but is not found by
    // asking for 1.
    return m_map.contains(hw::BusModule{index, 0});
}

PabOld* PabsOld::GetPab(unsigned int index) const
{
    auto const found = m_map.find(hw::BusModule{index, 0});
    if (found == m_map.end()) {
        KX_BL_LOG(error, "GetPab no pab" << dottedNumber(index));
        return nullptr;
    }
    return found->second;
}

} // namespace businesslogic::vtx
