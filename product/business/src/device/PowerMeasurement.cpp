/*
 * Derives forward power, reflected power and VSWR for the selected RF paths from power detector
 * probes and publishes them as path signals. init() subscribes to probe values, the local unit's
 * RF state and path selection; these events lead to executeAllPaths(), which recomputes under one
 * mutex. For a selected path the route is executePath(), the active detector's unit, dBm readings,
 * plausibility limits, watts and finally setValues(). The slots capture this, so stop() has to
 * drop the connections before the object or its sources go away.
 */
#include "device/PowerMeasurement.h"

#include <cmath>
#include <sstream>
#include <vector>

#include "BusinessLog.h"
#include "UnitBusModule.h"
#include "businesslogic/vtx/StringUtils.h"
#include "device/paths/DeviceRfPathSignals.h"
#include "device/paths/IDeviceRfPath.h"
#include "device/paths/IDeviceRfPathPds.h"
#include "device/paths/IRfPathBaseCollection.h"
#include "helper/Texts.h"
#include "tarvel/system/UnitConverter.h"
#include "unit/IUnit.h"
#include "unit/UnitSignals.h"
#include "unit/hw/pds/IPd.h"
#include "unit/hw/pds/IPds.h"

namespace businesslogic::vtx {

using tarvel::vop::vtx::enums::StateRfOperate;
using tarvel::vop::vtx::structs::PdProbes;

/// A line of this object at `level`: "<name>: <operation> <text>".
#define KX_PM_LOG(level, operation, stream_expr) KX_BL_LOG(level, m_name << ": " << operation << " " << stream_expr)
#define KX_PM_LOG_1MIN(level, operation, stream_expr) \
    KX_BL_LOG_1MIN(level, m_name << ": " << operation << " " << stream_expr)

// The negated comparison also catches NaN. Examples: 0.5 gives "---", 1.5 gives "1.5:1", 2.0 gives
// "2:1", 10.0 gives "10:1" and 10.5 gives "> 10:1".
std::string getVswrStr(double vswr)
{
    if (!(vswr >= 1.0)) {
        return "---";
    }
    if (vswr > 10.0) {
        return "> 10:1";
    }
    std::ostringstream os;
    os << vswr << ":1";
    return os.str();
}

double roundToOneDigit0p5Steps(double value)
{
    // Doubling, rounding and halving snaps to steps of 0.5: 1.7 becomes 3.4, then 3, then 1.5,
    // while 1.2 becomes 2.4, then 2, then 1.0.
    double const rounded = std::round(2.0 * value) * 0.5;
    std::istringstream is(toStringFixed<double, 1, true>(rounded));
    double result = rounded;
    is >> result;
    return result;
}

bool isValidAddress(tarvel::vop::vtx::structs::UnitBusModule const& address)
{
    return address.unit < 32 && address.bus < 2 && address.module < 2;
}

PowerMeasurement::PowerMeasurement(std::string const& deviceName, DeviceUnits const& units,
                                   IDeviceRfPathCollection& paths)
    : m_name(deviceName + ".PwrMsmt"), m_units(units), m_paths(paths)
{
}

PowerMeasurement::~PowerMeasurement() = default;

// Needs the paths, their detector lists and the units in place: connections are made only for what
// exists now, and a path added later would trigger nothing.
void PowerMeasurement::init()
{
    connectProbeXxDbm();
    connectStateRfOperate();
    connectRfPathesSelected();
}

void PowerMeasurement::stop()
{
    m_connections.clear();
}

void PowerMeasurement::onErrorFuncSet(ErrorFunction function)
{
    std::lock_guard lock(m_errorMutex);
    m_errorFunction = std::move(function);
}

void PowerMeasurement::_errorReport(char const* operation, std::string const& text)
{
    KX_PM_LOG(error, operation, text);
    // The function is copied under the lock and called without it, so it may itself call
    // onErrorFuncSet() and a slow one blocks nobody setting it.
    ErrorFunction function;
    {
        std::lock_guard lock(m_errorMutex);
        function = m_errorFunction;
    }
    if (function) {
        function(text);
    }
}

void PowerMeasurement::connectProbeXxDbm()
{
    for (IDeviceRfPath* path : m_paths.getAll()) {
        for (auto const& [key, values] : path->pds().get()) {
            IPd* pd = getPdFromUnit(key);
            if (pd == nullptr) {
                _errorReport("connectProbeXxDbm", createStr("'probe ", key, "' !found"));
                continue;
            }
            m_connections.addConnection(pd->probes().connect([this](std::optional<PdProbes> const& probes) {
                // Without probes nothing is recomputed, so the path signals keep their last
                // values.
                if (!probes) {
                    KX_PM_LOG(warning, "operator()", "Probes are not available!");
                    return;
                }
                executeAllPaths();
            }));
        }
    }
}

void PowerMeasurement::connectStateRfOperate()
{
    IUnit* unit = localUnit();
    if (unit == nullptr) {
        KX_PM_LOG(warning, "connectStateRfOperate", "no unit is found!");
        return;
    }
    KX_PM_LOG(debug, "connectStateRfOperate", unit->IdStr());
    // Recomputing on this change lets executePath() publish zeros once RF is off, without waiting
    // for new probes to arrive.
    m_connections.addConnection(unit->signals().rfOperate.connect([this](StateRfOperate const& state) {
        KX_PM_LOG(debug, "operator()", "rfOperate changed to '" << (fixedText<StateRfOperate, 3>(state)) << "'");
        executeAllPaths();
    }));
}

void PowerMeasurement::connectRfPathesSelected()
{
    auto& paths = m_paths.getAll();
    KX_PM_LOG(debug, "connectRfPathesSelected", "localRfPaths.size=" << paths.size());
    for (IDeviceRfPath* path : paths) {
        KX_PM_LOG(debug, "connectRfPathesSelected", path->IdStr());
        m_connections.addConnection(
            path->GetSignals().selected.connect([this, index = path->Index()](bool const& selected) {
                KX_PM_LOG(debug, "operator()",
                          "'RfPath" << index << ".Selected' has changed to '" << (selected ? 1 : 0) << "'");
                executeAllPaths();
            }));
    }
}

void PowerMeasurement::executeAllPaths()
{
    // Three kinds of signal can call this, possibly on different threads; the lock keeps one run's
    // values for a path from mixing with another's.
    std::lock_guard lock(m_runMutex);
    auto& paths = m_paths.getAll();
    KX_PM_LOG(debug, "executeAllPaths", "paths.size=" << paths.size());
    for (IDeviceRfPath* path : paths) {
        executePath(*path);
    }
}

void PowerMeasurement::executePath(IDeviceRfPath& path)
{
    // These zeros are what gets published while RF is off or when the active detector's address is
    // unusable: 0 W, 0.0 dBm and, as both roots are 0, a VSWR of "---".
    Power forward{0, 0.0};
    Power reflected{0, 0.0};
    IUnit* unit = localUnit();
    if (unit == nullptr) {
        KX_PM_LOG(warning, "executePath", "unit is not found to check operate on!");
        return;
    }
    KX_PM_LOG(debug, "executePath", path.IdStr());
    // A path that is not selected keeps the values it last had; they are not reset here.
    if (!path.Selected()) {
        return;
    }
    if (unit->RfOperateIsOn()) {
        executePathWithPwr(path, forward, reflected);
    }
    setValues(path.GetSignals(), forward, reflected);
}

void PowerMeasurement::executePathWithPwr(IDeviceRfPath& path, Power& forward, Power& reflected)
{
    auto const active = path.GetSignals().activePd.value();
    if (!isValidAddress(active)) {
        _errorReport("executePathWithPwr", createStr("'powerDetector (unit=", active.unit, ", bus=", active.bus,
                                                     ", module=", active.module, ")' for rfPathNo=", path.Index(),
                                                     " is invalid. Execution skipped."));
        return;
    }
    KX_PM_LOG(debug, "executePathWithPwr",
              "active PD: unit: " << active.unit << " - bus: " << active.bus << " - module: " << active.module
                                  << " from path " << path.IdStr());
    auto const found = m_units.find(static_cast<unsigned>(active.unit));
    if (found == m_units.end()) {
        _errorReport("executePathWithPwr", createStr("'unit", active.unit, "' !found"));
        return;
    }
    executeOnUnit(found->second.get(),
                  hw::BusModule{static_cast<unsigned>(active.bus), static_cast<unsigned>(active.module)}, forward,
                  reflected);
}

void PowerMeasurement::executeOnUnit(IUnitBase& unit, hw::BusModule const& address, Power& forward, Power& reflected)
{
    KX_PM_LOG(debug, "executeOnUnit", unit.IdStr());
    forward.dBm = powerForwardDbm(unit, address);
    reflected.dBm = powerReflectedDbm(unit, address);
    // A reading that is not a number counts as too high.
    if (!(forward.dBm <= 80.0) || !(reflected.dBm <= 80.0)) {
        KX_PM_LOG_1MIN(warning, "executeOnUnit",
                       "One of the measured power values (forwardPowerDbm: "
                           << forward.dBm << " dBm, reflectedPowerDbm: " << reflected.dBm
                           << " dBm) was higher than 80.0 dBm. Values will be ignored to avoid sporadic "
                              "measurement errors");
        // Both watt values are still 0 at this point, so vswr() will answer "---" for this
        // reading.
        return;
    }
    if (reflected.dBm > forward.dBm) {
        KX_PM_LOG_1MIN(warning, "executeOnUnit",
                       "reflectedPowerDbm (" << reflected.dBm << " dBm) was limited to forwardPowerDbm value ("
                                             << forward.dBm << " dBm) to avoid measurement inaccuracies");
        // Keeps the root of the reflected power from exceeding that of the forward power: 40 dBm
        // forward and 41 dBm reflected become 40 and 40, for which vswr() gives "---".
        reflected.dBm = forward.dBm;
    }
    // The cast drops any fraction of a watt; 40 dBm is 10 W.
    forward.watt = static_cast<std::uint64_t>(tarvel::unitconverter::dBmToWatt(forward.dBm, 0));
    reflected.watt = static_cast<std::uint64_t>(tarvel::unitconverter::dBmToWatt(reflected.dBm, 0));
}

double PowerMeasurement::powerForwardDbm(IUnitBase& unit, hw::BusModule const& address)
{
    return powerXxxDbm(unit, address, [](PdProbes const& probes) { return probes.vl.dBm; });
}

double PowerMeasurement::powerReflectedDbm(IUnitBase& unit, hw::BusModule const& address)
{
    return powerXxxDbm(unit, address, [](PdProbes const& probes) { return probes.rl.dBm; });
}

// Shared reader for both directions. Each failure is logged and answered with 0.0 dBm, which the
// caller cannot tell from a measured 0.0.
double PowerMeasurement::powerXxxDbm(IUnitBase& unit, hw::BusModule const& address,
                                     std::function<double(PdProbes const&)> const& getValueFunc)
{
    IPd* pd = unit.pds().get(address);
    if (pd == nullptr) {
        _errorReport("powerXxxDbm", createStr("'", unit.Name(), ".pd.", address, "' is NULL"));
        return 0.0;
    }
    auto const probes = pd->probes().value();
    if (!probes) {
        KX_PM_LOG(warning, "powerXxxDbm", "no probe values on pd " << address << " of " << unit.IdStr());
        return 0.0;
    }
    if (!getValueFunc) {
        KX_PM_LOG(warning, "powerXxxDbm", "'getValueFunc' is EMPTY or no probe value");
        return 0.0;
    }
    return getValueFunc(*probes);
}

void PowerMeasurement::setValues(DeviceRfPathSignals& signals, Power const& forward, Power const& reflected)
{
    KX_PM_LOG_1MIN(info, "setValues",
                   "(FWD(watt: " << forward.watt << " - dBm: " << forward.dBm << "dBm, RFL(watt: " << reflected.watt
                                 << " - dBm: " << reflected.dBm << ")");
    signals.forwardPower = forward;
    signals.reflectedPower = reflected;
    signals.vswr = vswr(forward.dBm, static_cast<double>(forward.watt), static_cast<double>(reflected.watt));
}

std::string PowerMeasurement::vswr(double forwardDbm, double forwardWatt, double reflectedWatt) const
{
    double const sf = std::sqrt(forwardWatt);
    double const sr = std::sqrt(reflectedWatt);
    // sf > sr rules out division by zero and a negative ratio. 100 W forward and 4 W reflected
    // give roots 10 and 2, so 12 / 8 = 1.5 and "1.5:1"; with 81 W reflected it is 19 / 1 and ">
    // 10:1". Below 35 dBm forward no ratio is given.
    if (sf > sr && forwardDbm >= 35.0) {
        double value = (sf + sr) / (sf - sr);
        KX_PM_LOG(debug, "vswr", "VSWR (calculated)= " << value);
        value = roundToOneDigit0p5Steps(value);
        KX_PM_LOG(debug, "vswr", "VSWR (rounded)= " << value);
        return getVswrStr(value);
    }
    return "---";
}

IUnit* PowerMeasurement::localUnit()
{
    // Only a found unit is cached; after a null result the next call searches again. Once cached
    // the pointer is not refreshed, so unit 0 must stay in place.
    if (IUnit* cached = m_localUnit) {
        return cached;
    }
    if (m_units.empty()) {
        return nullptr;
    }
    auto const found = m_units.find(0);
    // Null also when unit 0 exists but is not an IUnit, the interface with the signals and
    // RfOperateIsOn() used here.
    IUnit* unit = found == m_units.end() ? nullptr : dynamic_cast<IUnit*>(&found->second.get());
    m_localUnit = unit;
    return unit;
}

IPd* PowerMeasurement::getPdFromUnit(UnitBusModule const& address)
{
    // An unknown unit is reported here, and the null makes connectProbeXxDbm() report the missing
    // probe as well: two error reports for one cause.
    auto const found = m_units.find(address.unit);
    if (found == m_units.end()) {
        _errorReport("getPdFromUnit", createStr("'unit", address.unit, "' !found"));
        return nullptr;
    }
    return found->second.get().pds().get(address.busModule());
}

} // namespace businesslogic::vtx
