#include "SystemConfig.h"

#include "BusinessLog.h"

namespace businesslogic::vtx {

void SystemConfig::SlotDevices(std::vector<tarvel::vop::vtx::structs::DeviceConfig> const& list)
{
    KX_BL_LOG(info, "SystemConfig: no. of devices = '" << list.size() << "'");
    if (list.empty()) {
        // The business logic needs one device to run on; kept entries would
        // describe a configuration that no longer exists.
        devices.assign(1, {.enabled = true, .noOfRfPaths = 1, .noOfRfPathGroups = 1});
        KX_BL_LOG(error, "SystemConfig: Dummy-Device added.");
        return;
    }
    devices = list;
    KX_BL_LOG(info, "SystemConfig: Devices updated.");
}

} // namespace businesslogic::vtx
