#pragma once

#include <string>
#include <vector>

#include "TarvelVop/converter/vtx/structs/SwitchPortSwitchConfig.h"
#include "tarvel/system/Signals.h"

namespace businesslogic::vtx {

/// The unit switch ports an RF path needs in which positions. The path's
/// owner assigns the list from the path's stored configuration; readers
/// (the device's function node, the switch-port service) each take a copy.
///
/// Threads: any; the list carries its own lock.
class DeviceRfPathSwPrtSwCfg
{
public:
    using Configs = std::vector<tarvel::vop::vtx::structs::SwitchPortSwitchConfig>;

    /// Named the path's identity text and ".SwPrtSwCfg".
    explicit DeviceRfPathSwPrtSwCfg(std::string const& pathIdStr);

    DeviceRfPathSwPrtSwCfg(DeviceRfPathSwPrtSwCfg const&) = delete;
    DeviceRfPathSwPrtSwCfg& operator=(DeviceRfPathSwPrtSwCfg const&) = delete;

    /// A copy of the list, taken under its lock.
    Configs GetAll() const { return configs.value(); }
    std::string const& name() const { return m_name; }

    /// Signalled on every assignment.
    tarvel::system::signals::Value<Configs, tarvel::system::signals::AssignAlways> configs;

private:
    std::string const m_name;
};

} // namespace businesslogic::vtx
