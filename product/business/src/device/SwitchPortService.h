#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "TarvelVop/converter/vtx/enums/SwitchType.h"
#include "TarvelVop/converter/vtx/enums/SwitchUse.h"
#include "device/DeviceUnits.h"

namespace businesslogic::vtx {

class IDeviceRfPathCollection;

/// Moves the RF switches on the units' switch ports when the device selects
/// an RF path or changes its RF sample between forward and reflected. Init
/// learns from every unit which switch type and use each of its ports has
/// and from every RF path which ports it needs in which position; an update
/// sets every port of the selected path through its unit's switch-port
/// configuration, local or remote.
///
/// Paths are known by their number (Index()), the number under which the
/// device master selects them.
///
/// Threads: updates come from path selection and RF sample setting; one
/// runs at a time under the service's lock, which covers the selected path,
/// the sample flag and the associations. An update blocks for its position
/// sets (per port up to two switching times). Exceptions of a unit's
/// GetAll or PositionSet pass to the caller.
class SwitchPortService
{
public:
    using SwitchType = tarvel::vop::vtx::enums::SwitchType;
    using SwitchUse = tarvel::vop::vtx::enums::SwitchUse;
    /// (unit number, switch-port number).
    using UnitPort = std::tuple<unsigned, unsigned>;
    /// The port, its use, switchPosition, switchPosition2.
    using Association = std::tuple<UnitPort, SwitchUse, unsigned, unsigned>;
    using Associations = std::map<unsigned, std::vector<Association>>;

    /// `rfPaths` and `units` must outlive the service.
    SwitchPortService(IDeviceRfPathCollection& rfPaths, DeviceUnits const& units);

    SwitchPortService(SwitchPortService const&) = delete;
    SwitchPortService& operator=(SwitchPortService const&) = delete;

    /// Builds the associations; true when everything could be associated.
    bool Init();
    /// Selects path `rfPathNo` and sets its ports; true when every port was set.
    bool SwitchesTryUpdate(unsigned rfPathNo);
    /// Stores the RF sample (true: reflected) and sets the selected path's
    /// ports again; true when every port was set.
    bool SwitchesTryUpdate(bool isReflected);

    /// A copy of the associations, for inspection.
    Associations associations() const;

private:
    using PortConfigs = std::map<UnitPort, std::tuple<SwitchType, SwitchUse>>;
    using PathAssociations =
        std::map<std::tuple<unsigned, UnitPort>, std::tuple<unsigned, std::tuple<SwitchType, SwitchUse>, unsigned>>;

    bool _UpdateAssoziations();
    bool _TryGetSwPortPortCfgs(PortConfigs& portConfigs);
    bool _TryGetSwPortSwAssoziations(PortConfigs const& portConfigs, PathAssociations& pathAssociations);
    bool _TryAssoziateSwPortSwDrvsToRfPaths(PathAssociations const& pathAssociations);
    bool _SwitchesUpdate();
    /// Logs, stores the argument with `store` and updates, under the lock.
    bool tryUpdate(std::string const& argument, std::function<void()> const& store);

    IDeviceRfPathCollection& m_rfPaths;
    DeviceUnits const& m_units;
    mutable std::mutex m_mutex;
    Associations m_associations;
    std::optional<unsigned> m_rfPathNo;
    std::optional<bool> m_isReflected;
};

} // namespace businesslogic::vtx
