#include "unit/hw/AmpsOld.h"

#include "unit/hw/IAmpBase.h"
#include "unit/hw/old/AmpOld.h"

namespace businesslogic::vtx {

std::vector<AmpOld*> AmpsOld::BaseToVec(std::vector<IAmpBase*> const& amps)
{
    std::vector<AmpOld*> result;
    for (IAmpBase* amp : amps) {
        if (auto* module = dynamic_cast<AmpOld*>(amp)) {
            result.push_back(module);
        }
    }
    return result;
}

std::map<hw::BusModule, AmpOld*> AmpsOld::BaseToMap(std::map<hw::BusModule, IAmpBase*> const& amps)
{
    std::map<hw::BusModule, AmpOld*> result;
    for (auto const& [address, amp] : amps) {
        if (auto* module = dynamic_cast<AmpOld*>(amp)) {
            result.emplace(address, module);
        }
    }
    return result;
}

} // namespace businesslogic::vtx
