/*
 * Gathers each unit's signal record under the unit's own Index(), not its map key, and passes them
 * to InitForChildren().
 */
#include "device/DeviceStates.h"

#include "unit/IUnitBase.h"

namespace businesslogic::vtx {

void DeviceStates::InitWithUnits(DeviceUnits const& units)
{
    std::unordered_map<unsigned, StatesSignals*> children;
    for (auto const& [number, unit] : units) {
        children.emplace(unit.get().Index(), &unit.get().States());
    }
    InitForChildren(std::move(children));
}

} // namespace businesslogic::vtx
