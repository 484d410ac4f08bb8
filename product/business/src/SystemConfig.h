#pragma once

#include <cstdint>
#include <vector>

#include "TarvelVop/converter/vtx/structs/DeviceConfig.h"

namespace businesslogic::vtx {

/// The device list of the system configuration and the index of this
/// device, as the business process's adapters receive them from the
/// system-configuration process (they connect the two slots to its values).
/// Readers use the fields directly.
///
/// Threads: no lock of its own; the adapters fill it during start-up,
/// before the masters read it.
class SystemConfig
{
public:
    /// One entry per device, in the configuration's order; empty at start.
    std::vector<tarvel::vop::vtx::structs::DeviceConfig> devices;
    /// 0 at start.
    std::uint32_t ownDeviceIndex = 0;

    /// Replaces `devices` by `list`. An empty list leaves the one default
    /// device {enabled, 1 RF path, 1 RF path group} (and an error line),
    /// also when devices were kept before, so the table never mixes old
    /// devices with the default one.
    void SlotDevices(std::vector<tarvel::vop::vtx::structs::DeviceConfig> const& list);
    void SlotOwnDeviceIndex(unsigned index) { ownDeviceIndex = index; }
};

} // namespace businesslogic::vtx
