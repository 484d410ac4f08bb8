#pragma once

// The system master's states that start-up never produces, for its tests:
// a group of a device without master, a null device entry.

#include <utility>
#include <vector>

#include "system/SystemMaster.h"

namespace businesslogic::vtx::test {

struct SystemMasterAccess
{
    static void presentGroups(SystemMaster& master, std::vector<SystemMaster::DeviceAndNumber> groups)
    {
        master.m_presentGroups = std::move(groups);
    }
    static void addNullDevice(SystemMaster& master) { master.m_devices.push_back(nullptr); }
};

} // namespace businesslogic::vtx::test
