/*
 * Owns the amplifier modules in a map sorted by slot and finds them by slot or by interface,
 * handing out plain pointers that stay owned by the map.
 */
#include "unit/hw/amps/Amps.h"

#include <utility>

#include "BusinessLog.h"
#include "unit/hw/amps/IAmpMain.h"
#include "unit/hw/amps/IAmpPre.h"

namespace businesslogic::vtx {

Amps::Amps() = default;

Amps::~Amps() = default;

void Amps::add(std::unique_ptr<IAmp> amp)
{
    if (!amp) {
        return;
    }
    // Copied out before the move below, which leaves `amp` null.
    hw::BusModule const address = amp->addr();
    if (m_amps.contains(address)) {
        KX_BL_LOG(error, "add amp" << address << " already contained");
        return;
    }
    KX_BL_LOG(info, "add amp" << address);
    m_amps.emplace(address, std::move(amp));
}

// Asks each module for the interface at run time; the map's order gives the slot order.
template <class Kind>
std::vector<Kind*> Amps::_ofKind() const
{
    std::vector<Kind*> result;
    for (auto const& [address, amp] : m_amps) {
        if (auto* const kind = dynamic_cast<Kind*>(amp.get())) {
            result.push_back(kind);
        }
    }
    return result;
}

// Null has two causes: an empty slot, or a module of another kind.
template <class Kind>
Kind* Amps::_at(hw::BusModule const& address) const
{
    auto const found = m_amps.find(address);
    return found == m_amps.end() ? nullptr : dynamic_cast<Kind*>(found->second.get());
}

std::vector<IAmpPre const*> Amps::getPres() const
{
    auto const pres = _ofKind<IAmpPre>();
    // A vector of pointers does not convert to one of const pointers, so the elements are copied
    // over.
    return {pres.begin(), pres.end()};
}

std::vector<IAmpMain const*> Amps::getMains() const
{
    auto const mains = _ofKind<IAmpMain>();
    return {mains.begin(), mains.end()};
}

std::vector<IAmpPre*> Amps::getPres()
{
    return _ofKind<IAmpPre>();
}

std::vector<IAmpMain*> Amps::getMains()
{
    return _ofKind<IAmpMain>();
}

IAmpPre* Amps::getPre(hw::BusModule const& address) const
{
    return _at<IAmpPre>(address);
}

IAmpMain* Amps::getMain(hw::BusModule const& address) const
{
    return _at<IAmpMain>(address);
}

} // namespace businesslogic::vtx
