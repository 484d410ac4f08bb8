/*
 * Picks the leading path among the selected ones and extracts one unit's share of address sets and
 * PAB tables. GetSelectedRfPath builds on GetSelectedRfPaths, whose ordering makes its first
 * element the lowest-numbered path.
 */
#include "device/paths/RfPaths.h"

#include <algorithm>

#include "device/paths/IDeviceRfPath.h"

namespace businesslogic::vtx {

std::set<hw::BusModule> shared::indexes(std::set<UnitBusModule> const& addresses, unsigned unit)
{
    std::set<hw::BusModule> result;
    for (auto const& address : addresses) {
        if (address.unit == unit) {
            result.insert(address.busModule());
        }
    }
    return result;
}

std::vector<IDeviceRfPath*> GetSelectedRfPaths(std::vector<IDeviceRfPath*> const& paths)
{
    std::vector<IDeviceRfPath*> selected;
    // Entries are dereferenced unchecked and must not be null. Only the copied pointers are
    // sorted, so the caller's list keeps its order; selected paths 3 and 1 come back as 1, 3.
    std::copy_if(paths.begin(), paths.end(), std::back_inserter(selected),
                 [](IDeviceRfPath* path) { return path->Selected(); });
    // The lowest number leads, whichever path the allocator put first.
    std::stable_sort(selected.begin(), selected.end(),
                     [](IDeviceRfPath* a, IDeviceRfPath* b) { return a->Index() < b->Index(); });
    return selected;
}

std::vector<tarvel::vop::vtx::structs::BusPotiValue> PabPotiValues(IDeviceRfPath const& path, unsigned unit)
{
    std::vector<tarvel::vop::vtx::structs::BusPotiValue> values;
    for (auto const& [slot, poti] : path.Pabs(unit)) {
        // The map is walked in slot order, and only the bus is passed on because the path keys
        // these PABs with module 0.
        values.push_back({slot.bus, poti});
    }
    return values;
}

IDeviceRfPath* GetSelectedRfPath(std::vector<IDeviceRfPath*> const& paths)
{
    auto const selected = GetSelectedRfPaths(paths);
    if (selected.empty()) {
        KX_BL_LOG(debug, "src/device/paths/RfPaths:GetSelectedRfPath none of " << paths.size());
        return nullptr;
    }
    return selected.front();
}

} // namespace businesslogic::vtx
