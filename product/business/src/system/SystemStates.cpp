/*
 * Collects the state records of the device masters by device index and hands them to the base
 * class as the children of the system's summary.
 */
#include "system/SystemStates.h"

#include <unordered_map>
#include <utility>

#include "BusinessLog.h"
#include "device/DeviceMasterBase.h"

namespace businesslogic::vtx {

void SystemStates::InitWithDevices(std::vector<DeviceMasterBase*> const& devices)
{
    KX_BL_LOG(debug, "src/system/SystemStates:InitWithDevices " << devices.size() << " device(s)");
    std::unordered_map<unsigned, StatesSignals*> children;
    for (DeviceMasterBase* device : devices) {
        if (device == nullptr) {
            KX_BL_LOG(warning, "InitWithDevices device skipped (nullptr)");
            continue;
        }
        children[device->Index()] = &device->States();
    }
    // Also called when the list held no usable device; the map is then empty.
    InitForChildren(std::move(children));
}

} // namespace businesslogic::vtx
