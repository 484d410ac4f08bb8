#pragma once

#include "device/paths/DeviceRfPathBase.h"

namespace businesslogic::vtx {

/// A path of a device in another process, as its device representative
/// holds it: the shared base and the switch positions of the external
/// switch unit, which the switch service reads and writes.
class DeviceRfPathReq : public DeviceRfPathBase
{
public:
    DeviceRfPathReq(std::string const& ownerText, unsigned index);

    SwitchControlSwitchConfigList& SwitchControlSwitchConfigsGet() override { return m_switchControlSwitchConfigs; }
    /// A notification without effect.
    void SwitchControlSwitchConfigsHasChanged(bool changed);

private:
    SwitchControlSwitchConfigList m_switchControlSwitchConfigs;
};

} // namespace businesslogic::vtx
