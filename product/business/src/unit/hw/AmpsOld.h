#pragma once

// The old-generation amplifier collection. For now it offers the two static
// conversions that the amplifier helper shares with it; the collection
// itself (the map of amplifier objects and its operations) is built on this
// class in place.

#include <map>
#include <vector>

#include "businesslogic/vtx/hw/BusModule.h"

namespace businesslogic::vtx {

class AmpOld;
class IAmpBase;

class AmpsOld
{
public:
    /// The elements that are AmpOld modules, in order; representatives and
    /// null pointers are left out.
    static std::vector<AmpOld*> BaseToVec(std::vector<IAmpBase*> const& amps);
    /// The entries that are AmpOld modules; representatives and null
    /// pointers are left out.
    static std::map<hw::BusModule, AmpOld*> BaseToMap(std::map<hw::BusModule, IAmpBase*> const& amps);
};

} // namespace businesslogic::vtx
