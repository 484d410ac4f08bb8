#pragma once

// The system master's states that start-up never produces, for its tests:
// a group of a device without master, a null device entry; and its
// switch-control service with the test's connections to switch-unit peers.

#include <memory>
#include <utility>
#include <vector>

#include "switchControl/SwitchControlService.h"
#include "switchControl/SwitchControlSwitchDriverFactory.h"
#include "system/SystemMaster.h"

namespace businesslogic::vtx::test {

struct SystemMasterAccess
{
    static void presentGroups(SystemMaster& master, std::vector<SystemMaster::DeviceAndNumber> groups)
    {
        master.m_presentGroups = std::move(groups);
    }
    static void addNullDevice(SystemMaster& master) { master.m_devices.push_back(nullptr); }
    /// The service with the test's connections and waits, over the master's
    /// devices, in place of the production one.
    static SwitchControlService& switchControlService(SystemMaster& master,
                                                      std::unique_ptr<ISwitchControlTelnetClientFactory> telnet,
                                                      SwitchControlDriverOptions options)
    {
        master.m_switchControlService = std::make_unique<SwitchControlService>(
            master.m_devices, std::move(telnet), std::make_unique<SwitchControlSwitchDriverFactory>(),
            std::move(options));
        return *master.m_switchControlService;
    }
    static SwitchControlService& switchControlService(SystemMaster& master) { return *master.m_switchControlService; }
};

} // namespace businesslogic::vtx::test
