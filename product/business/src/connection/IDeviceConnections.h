#pragma once

#include <set>
#include <vector>

#include "TarvelVop/converter/vtx/structs/DeviceConfig.h"
#include "TarvelVop/converter/vtx/structs/UnitConnection.h"

namespace businesslogic::vtx {

/// Supervision of the links between the local device's business logic and
/// the other units and devices of the system. Findings become logbook
/// entries; errors also trip the owner's error reaction. Called from the
/// framework's callback threads.
class IDeviceConnections
{
public:
    virtual ~IDeviceConnections() = default;

    /// `notConnected`: the units that could not be connected; empty when all
    /// are there.
    virtual void unitsConnected(std::set<unsigned> const& notConnected) = 0;
    virtual void connectionLost(unsigned unit) = 0;
    /// The unit's interlock state (true: open), first the current one, then
    /// every change.
    virtual void interlockState(unsigned unit, bool open) = 0;
    /// False when a unit of the system configuration has an unknown
    /// generation.
    virtual bool systemConfCheckUnits(std::vector<tarvel::vop::vtx::structs::UnitConnection> const& units) = 0;
    /// False when an enabled device has an unknown generation. Throws
    /// std::out_of_range when `devices` is shorter than `units`.
    virtual bool systemConfCheckDevices(std::vector<tarvel::vop::vtx::structs::UnitConnection> const& units,
                                        std::vector<tarvel::vop::vtx::structs::DeviceConfig> const& devices) = 0;
    /// Drops a pending evaluation of the interlock states and waits for a
    /// running one; none runs afterwards. The owner calls it before it
    /// destroys what the error reaction reaches (the unit).
    virtual void stop() = 0;
};

} // namespace businesslogic::vtx
