/*
 * Turns the switch-port settings of the units and the RF paths into one list of port positions per
 * path number, and drives those ports whenever the path or the RF sample changes. Init joins the
 * two sources: a path's entry counts only if its unit reported a usable type and use for that
 * port. Both SwitchesTryUpdate overloads store one half of the state, the path number or the
 * sample flag, and then run the same walk over the selected path's list. Init has to come first,
 * because a path without a list has nothing to set and its update still reports success.
 */
#include "device/SwitchPortService.h"

#include <algorithm>

#include "BusinessLog.h"
#include "device/DeviceRfPathSwPrtSwCfg.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "helper/Texts.h"
#include "unit/IUnitBase.h"
#include "unit/switchPort/UnitSwPrtCfgBase.h"

namespace businesslogic::vtx {

namespace {

constexpr char const* Prefix = "SwitchPortService: ";

std::string typeUseText(SwitchPortService::SwitchType type, SwitchPortService::SwitchUse use)
{
    return "{" + fixedText<SwitchPortService::SwitchType, 3>(type) + ", " +
           fixedText<SwitchPortService::SwitchUse, 3>(use) + "}";
}

} // namespace

SwitchPortService::SwitchPortService(IDeviceRfPathCollection& rfPaths, DeviceUnits const& units)
    : m_rfPaths(rfPaths), m_units(units)
{
}

SwitchPortService::Associations SwitchPortService::associations() const
{
    std::lock_guard lock(m_mutex);
    return m_associations;
}

bool SwitchPortService::Init()
{
    KX_BL_LOG(info, Prefix << "Init()...");
    bool result = false;
    {
        std::lock_guard lock(m_mutex);
        result = _UpdateAssoziations();
    }
    KX_BL_LOG(info, Prefix << "Init() -> " << result);
    return result;
}

// Runs with m_mutex held by the caller. It rebuilds only the associations: the stored path number
// and sample flag survive a second Init, and no port moves until the next update.
bool SwitchPortService::_UpdateAssoziations()
{
    KX_BL_LOG(info, Prefix << "_UpdateAssoziations()...");
    m_associations.clear();
    PortConfigs portConfigs;
    PathAssociations pathAssociations;
    // Each step runs whatever the one before returned, and the results are joined only at the end.
    // One bad entry therefore makes Init report false while the valid entries remain usable.
    bool const configs = _TryGetSwPortPortCfgs(portConfigs);
    bool const paths = _TryGetSwPortSwAssoziations(portConfigs, pathAssociations);
    bool const associated = _TryAssoziateSwPortSwDrvsToRfPaths(pathAssociations);
    bool const result = configs && paths && associated;
    KX_BL_LOG(info, Prefix << "_UpdateAssoziations() -> " << result);
    return result;
}

bool SwitchPortService::_TryGetSwPortPortCfgs(PortConfigs& portConfigs)
{
    bool result = true;
    for (auto const& [number, unit] : m_units) {
        for (auto const& entry : unit.get().SwPrtCfg().GetAll()) {
            if (!entry.errorMessage.empty()) {
                KX_BL_LOG(error, Prefix << "_TryGetSwPortPortCfgs FAILED - " << entry.errorMessage);
                result = false;
                continue;
            }
            // The position in switchConfig is the port number, so a gap has to be present as an
            // undefined entry; leaving it out would renumber the ports behind it.
            for (unsigned i = 0; i < entry.switchConfig.size(); ++i) {
                auto const& config = entry.switchConfig[i];
                std::string const text = std::string(Prefix) + "SwCfg 'Device" + std::to_string(entry.deviceNo) +
                                         ".Unit" + std::to_string(entry.unitNo) + ".SwPort" + std::to_string(i) +
                                         ".Sw = " + typeUseText(config.switchType, config.switchUse) + "'";
                // A port without type or use is left out without spoiling the result here. It
                // matters only if a path refers to it: the lookup in _TryGetSwPortSwAssoziations
                // then fails and turns Init false.
                if (config.switchType != SwitchType::undefined && config.switchUse != SwitchUse::undefined) {
                    portConfigs[{static_cast<unsigned>(entry.unitNo), i}] = {config.switchType, config.switchUse};
                    KX_BL_LOG(info, text);
                } else {
                    KX_BL_LOG(info, text << " (IGNORED)");
                }
            }
        }
    }
    KX_BL_LOG(info, Prefix << "_TryGetSwPortPortCfgs(" << static_cast<void const*>(&portConfigs) << ") -> "
                           << result);
    return result;
}

bool SwitchPortService::_TryGetSwPortSwAssoziations(PortConfigs const& portConfigs,
                                                     PathAssociations& pathAssociations)
{
    auto const& paths = m_rfPaths.getAll();
    KX_BL_LOG(info, Prefix << "_TryGetSwPortSwAssoziations noOfRfPaths='" << paths.size() << "'");
    bool result = true;
    for (IDeviceRfPath* path : paths) {
        unsigned const pathNo = path->Index();
        auto const entries = path->SwPrtSwCfg().GetAll();
        KX_BL_LOG(info, Prefix << "_TryGetSwPortSwAssoziations noOfSwPrtSwCfgs='" << entries.size() << "'");
        for (auto const& entry : entries) {
            auto const unitNo = static_cast<unsigned>(entry.unitNo);
            auto const portNo = static_cast<unsigned>(entry.switchPortNo);
            auto const position = static_cast<unsigned>(entry.switchPosition);
            auto const position2 = static_cast<unsigned>(entry.switchPosition2);
            std::string text = std::string(Prefix) + "AssCfg 'RfPath" + std::to_string(pathNo) + " --> Unit" +
                               std::to_string(unitNo) + ":SwPrt" + std::to_string(portNo) + " = {" +
                               std::to_string(position) + "(" + std::to_string(position2) + "), ";
            auto const config = portConfigs.find({unitNo, portNo});
            if (config == portConfigs.end()) {
                KX_BL_LOG(warning, text << "{undefined, undefined}}" << " (invalid -> IGNORED)");
                result = false;
                continue;
            }
            auto const& [type, use] = config->second;
            text += typeUseText(type, use) + "}'";
            // try_emplace keeps the first entry for a path and port. If path 0 names unit 1 port 2
            // with position 3 and later with position 4, position 3 stays and the result is false.
            // The same port under another path is a separate key, so paths can share a port.
            auto const [where, added] =
                pathAssociations.try_emplace({pathNo, {unitNo, portNo}}, position, config->second, position2);
            if (!added) {
                KX_BL_LOG(warning, text << " (exist -> IGNORED)");
                result = false;
                continue;
            }
            KX_BL_LOG(info, text);
        }
    }
    KX_BL_LOG(info, Prefix << "_TryGetSwPortSwAssoziations(" << static_cast<void const*>(&portConfigs) << ", "
                           << static_cast<void const*>(&pathAssociations) << ") -> " << result);
    return result;
}

// Regroups the flat map by path number. The map is sorted by path, unit and port, so each list,
// and later the order of the position sets, follows unit and port number. The switch type is
// dropped here, since the update decides by the use alone.
bool SwitchPortService::_TryAssoziateSwPortSwDrvsToRfPaths(PathAssociations const& pathAssociations)
{
    for (auto const& [key, value] : pathAssociations) {
        auto const& [pathNo, unitPort] = key;
        auto const& [position, typeUse, position2] = value;
        auto& list = m_associations[pathNo];
        std::erase_if(list, [&unitPort](Association const& element) { return std::get<0>(element) == unitPort; });
        list.emplace_back(unitPort, std::get<1>(typeUse), position, position2);
    }
    return true;
}

// The argument's type alone selects the overload: unsigned means a path number, bool the sample. A
// plain int would be ambiguous.
bool SwitchPortService::SwitchesTryUpdate(unsigned rfPathNo)
{
    return tryUpdate(std::to_string(rfPathNo), [this, rfPathNo] { m_rfPathNo = rfPathNo; });
}

bool SwitchPortService::SwitchesTryUpdate(bool isReflected)
{
    return tryUpdate(isReflected ? "1" : "0", [this, isReflected] { m_isReflected = isReflected; });
}

// Storing and updating share one lock, so no other update can slip in between and set ports from a
// mixed state. The new value stays stored when the update fails, and the next call builds on it.
// The mutex is not recursive, so nothing called from here may enter the service again on the same
// thread.
bool SwitchPortService::tryUpdate(std::string const& argument, std::function<void()> const& store)
{
    KX_BL_LOG(info, Prefix << "SwitchesTryUpdate(" << argument << ")...");
    bool result = false;
    {
        std::lock_guard lock(m_mutex);
        store();
        result = _SwitchesUpdate();
    }
    KX_BL_LOG(info, Prefix << "SwitchesTryUpdate(" << argument << ") -> " << result);
    return result;
}

bool SwitchPortService::_SwitchesUpdate()
{
    KX_BL_LOG(info, Prefix << "_SwitchesUpdate()...");
    bool result = true;
    // A sample flag set before the first path selection is stored but yields false; the later
    // selection then uses it.
    if (!m_rfPathNo) {
        KX_BL_LOG(warning, Prefix << "_SwitchesUpdate 'rfPathNo_' isn't initialized");
        result = false;
    } else if (auto const list = m_associations.find(*m_rfPathNo); list != m_associations.end()) {
        for (auto const& [unitPort, use, position1, position2] : list->second) {
            auto const& [unitNo, portNo] = unitPort;
            auto const unit = m_units.find(unitNo);
            // A failing port is skipped or logged and the loop goes on, so a false result can mean
            // that some of the path's ports have already moved.
            if (unit == m_units.end()) {
                KX_BL_LOG(error, "SwitchPort: _SwitchesUpdate: FAILED - interface 'unit" << unitNo << "' not found");
                result = false;
                continue;
            }
            IUnitBase& unitBase = unit->second.get();
            unsigned position = position1;
            // Ports used as switcher do not depend on the sample. The others wait until the flag
            // has been set once, because their position cannot be chosen before.
            if (use != SwitchUse::switcher) {
                if (!m_isReflected) {
                    KX_BL_LOG(warning, Prefix << "_SwitchesUpdate " << unitBase.Name() << ".SwPort" << portNo
                                              << " SKIPPED - 'isReflected_' isn't initialized");
                    result = false;
                    continue;
                }
                // With positions 1(2), an rfsps port goes to 1 for forward and 2 for reflected,
                // while a switcher port goes to 1 in both cases.
                if (use == SwitchUse::rfsps && *m_isReflected) {
                    position = position2;
                }
            }
            std::string const error = unitBase.SwPrtCfg().PositionSet(portNo, position);
            if (!error.empty()) {
                KX_BL_LOG(error, "SwitchPort: Setting '" << unitBase.Name() << ".SwPort" << portNo << " to Pos"
                                                         << position << "' FAILED - " << error);
                result = false;
            }
        }
    }
    KX_BL_LOG(info, Prefix << "_SwitchesUpdate() -> " << result);
    return result;
}

} // namespace businesslogic::vtx
